// The share mounted through GNOME's virtual file system, with a place in the file dialogs.
#include "platform/linux/drive_mounter_gio.h"

#include <charconv>

namespace brivanta::platform {
namespace {

// Cuts spaces, tabs and carriage returns from both ends; a line of only those gives an empty view,
// so "  Mount(0): x -> y\r" keeps its text without the padding.
std::string_view trimmed(std::string_view s) {
  const auto first = s.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

// Matches the IPv4 loopback, the bracketed IPv6 one, or "localhost" in any letter case: the size
// check of 9 keeps the index inside "localhost", and only A to Z are lowered before each compare.
bool is_loopback_host(std::string_view host) {
  if (host == "127.0.0.1" || host == "[::1]") return true;
  if (host.size() != 9) return false;
  for (size_t i = 0; i < host.size(); ++i) {
    const char c = host[i];
    if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != "localhost"[i]) return false;
  }
  return true;
}

// The port of "dav://HOST:PORT/{name}" (or ".../{name}/") on a loopback host; none for any
// other address.
std::optional<uint16_t> share_port_of(std::string_view address, std::string_view name) {
  constexpr std::string_view scheme = "dav://";
  if (!address.starts_with(scheme)) return std::nullopt;
  address.remove_prefix(scheme.size());
  const auto slash = address.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const std::string_view authority = address.substr(0, slash);
  std::string_view path = address.substr(slash + 1);
  if (path.ends_with('/')) path.remove_suffix(1);
  if (path != name) return std::nullopt;
  // The last colon splits host from port, so "[::1]:8080" gives host "[::1]" and digits "8080"; an
  // address without a colon or on another host gives none.
  const auto colon = authority.rfind(':');
  if (colon == std::string_view::npos || !is_loopback_host(authority.substr(0, colon))) return std::nullopt;
  const std::string_view digits = authority.substr(colon + 1);
  unsigned port = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
  if (ec != std::errc() || end != digits.data() + digits.size() || digits.empty() || port == 0 || port > 65535)
    return std::nullopt;
  return static_cast<uint16_t>(port);
}

}  // namespace

std::vector<std::string> stale_gio_mounts(std::string_view listing, const DriveShare& share, const ShareProbe& probe) {
  std::vector<std::string> stale;
  if (share.name.empty()) return stale;
  // Takes one line per pass; a last line without a newline ends the walk once it is read.
  while (!listing.empty()) {
    const auto end = listing.find('\n');
    const std::string_view line = trimmed(listing.substr(0, end));
    listing = end == std::string_view::npos ? std::string_view() : listing.substr(end + 1);
    if (!line.starts_with("Mount(")) continue;
    // The address is whatever follows the last " -> ", so a mount name holding that arrow still
    // splits right.
    const auto arrow = line.rfind(" -> ");
    if (arrow == std::string_view::npos) continue;
    const std::string_view address = trimmed(line.substr(arrow + 4));
    const auto port = share_port_of(address, share.name);
    // The current port is never stale, and the probe runs only for matching mounts on other ports.
    if (port && *port != share.port && probe(*port) == ShareServer::Gone) stale.emplace_back(address);
  }
  return stale;
}

std::string gio_mount_address(const DriveShare& share) {
  return "dav://127.0.0.1:" + std::to_string(share.port) + "/" + share.name;
}

std::expected<ProcessResult, std::string> GioDriveMounter::run(const std::vector<std::string>& argv) {
  return runner_.run(argv, time_limit_);
}

std::expected<std::optional<MountedDrive>, std::string> GioDriveMounter::mount(const DriveShare& share,
                                                                               const MountLog& log) {
  const std::string address = gio_mount_address(share);
  // The order matters: old mounts go first, and the unmount's result is ignored because there is
  // usually nothing to unmount.
  remove_stale(share);
  // A mount of this address that we no longer record would make the new one fail.
  (void)run({"gio", "mount", "-u", address});
  auto mounted = run({"gio", "mount", address});
  if (!mounted) return std::unexpected("WebDAV mount error: " + mounted.error());
  if (mounted->timed_out || mounted->exit_code != 0)
    return std::unexpected(mount_failure_text("gio mount failed: ", *mounted, time_limit_));
  if (log) log("[webdav] mounted at " + address);
  // The mount stands without its place in the dialogs; the user can still reach it by its address.
  if (auto place = places_.show(address, share.name); !place && log)
    log("[webdav] the drive is not in file dialogs' sidebars: " + place.error());
  // Always an empty drive, since gio gives no letter.
  return MountedDrive{};
}

// The letter is ignored; the place is hidden before the unmount, whose failure is not reported.
void GioDriveMounter::unmount(const DriveShare& share, std::optional<char>) {
  places_.hide(share.name);
  (void)run({"gio", "mount", "-u", gio_mount_address(share)});
}

void GioDriveMounter::remove_stale(const DriveShare& share) {
  places_.hide(share.name);
  auto listed = run({"gio", "mount", "-l"});
  // If gio cannot list its mounts, nothing is unmounted, though the place has already been hidden.
  if (!listed || listed->timed_out || listed->exit_code != 0) return;
  for (const auto& address : stale_gio_mounts(listed->standard_output, share, probe_))
    (void)run({"gio", "mount", "-u", address});
}

// Built on the first call and shared by every later caller for the rest of the process.
DriveMounter& system_drive_mounter() {
  static GioDriveMounter mounter(system_process_runner(), system_file_dialog_places(), DEFAULT_PROCESS_TIME_LIMIT);
  return mounter;
}

}  // namespace brivanta::platform
