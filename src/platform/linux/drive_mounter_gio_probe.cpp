// Whether a live run of this program serves a loopback port: read from the proc file system (the
// sockets listening on the port, the processes holding them and their executables), without a
// word sent to whoever listens there.
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <fstream>
#include <set>
#include <string>

#include "platform/linux/drive_mounter_gio.h"
#include "support/text.h"

namespace brivanta::platform {
namespace {

namespace fs = std::filesystem;

// A listening socket of the port, as the kernel's socket tables list it.
struct Listener {
  uid_t uid = 0;
  uint64_t inode = 0;
};

template <class T>
bool parse_number(std::string_view text, T& out, int base = 10) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out, base);
  return ec == std::errc() && end == text.data() + text.size() && !text.empty();
}

std::vector<std::string_view> fields_of(std::string_view line) {
  std::vector<std::string_view> fields;
  for (const auto piece : split(line, ' ')) {
    if (!piece.empty()) fields.push_back(piece);
  }
  return fields;
}

// The sockets of "net/tcp" or "net/tcp6" that listen on `port`, whatever their address:
// "sl local_address rem_address st tx:rx tr:when retrnsmt uid timeout inode …", the local
// address "HEX:PORT" (the port in hexadecimal), state 0A for LISTEN. False when the table cannot
// be read (no IPv6 on the machine leaves no "tcp6": that one counts as empty).
bool read_listeners(const fs::path& table, uint16_t port, bool required, std::vector<Listener>& out) {
  std::ifstream in(table);
  if (!in) return !required;
  std::string line;
  std::getline(in, line);  // the heading
  while (std::getline(in, line)) {
    const auto f = fields_of(line);
    if (f.size() < 10 || f[3] != "0A") continue;
    const auto colon = f[1].rfind(':');
    unsigned local_port = 0;
    if (colon == std::string_view::npos || !parse_number(f[1].substr(colon + 1), local_port, 16)) continue;
    if (local_port != port) continue;
    Listener l;
    if (!parse_number(f[7], l.uid) || !parse_number(f[9], l.inode)) return false;
    out.push_back(l);
  }
  return !in.bad();
}

// A path without the " (deleted)" that the kernel adds to the executable of a process whose
// file was replaced since it started (an update installs the program that way).
std::string_view without_deleted(std::string_view path) {
  constexpr std::string_view deleted = " (deleted)";
  if (path.ends_with(deleted)) path.remove_suffix(deleted.size());
  return path;
}

std::string link_of(const fs::path& link) {
  std::error_code ec;
  auto target = fs::read_symlink(link, ec);
  return ec ? std::string() : target.string();
}

// The socket inodes of `wanted` that the process of the folder `process` holds open.
std::set<uint64_t> held_sockets(const fs::path& process, const std::set<uint64_t>& wanted) {
  std::set<uint64_t> held;
  std::error_code ec;
  for (fs::directory_iterator it(process / "fd", ec), end; !ec && it != end; it.increment(ec)) {
    const std::string target = link_of(it->path());
    constexpr std::string_view prefix = "socket:[";
    if (!target.starts_with(prefix) || !target.ends_with(']')) continue;
    uint64_t inode = 0;
    const std::string_view digits = std::string_view(target).substr(prefix.size(), target.size() - prefix.size() - 1);
    if (parse_number(digits, inode) && wanted.contains(inode)) held.insert(inode);
  }
  return held;
}

}  // namespace

ShareServer share_server_at(uint16_t port, const ProcessTable& table) {
  std::vector<Listener> listeners;
  if (!read_listeners(table.root / "net" / "tcp", port, true, listeners) ||
      !read_listeners(table.root / "net" / "tcp6", port, false, listeners)) {
    return ShareServer::Gone;
  }
  if (listeners.empty()) return ShareServer::Gone;
  std::set<uint64_t> unowned;
  for (const auto& l : listeners) {
    if (l.uid != table.user) return ShareServer::Gone;
    unowned.insert(l.inode);
  }
  const std::set<uint64_t> wanted = unowned;
  const std::string_view program = without_deleted(table.program);
  if (program.empty()) return ShareServer::Gone;

  std::error_code ec;
  for (fs::directory_iterator it(table.root, ec), end; !ec && it != end && !unowned.empty(); it.increment(ec)) {
    pid_t pid = 0;
    if (!parse_number(it->path().filename().string(), pid)) continue;
    struct stat st {};
    if (::stat(it->path().c_str(), &st) != 0 || st.st_uid != table.user) continue;
    const auto held = held_sockets(it->path(), wanted);
    if (held.empty()) continue;
    if (without_deleted(link_of(it->path() / "exe")) != program) continue;
    for (const auto inode : held) unowned.erase(inode);
  }
  return unowned.empty() ? ShareServer::Live : ShareServer::Gone;
}

ShareServer share_server_at(uint16_t port) {
  ProcessTable table;
  table.user = ::geteuid();
  table.program = link_of("/proc/self/exe");
  return share_server_at(port, table);
}

}  // namespace brivanta::platform
