#include "shell/log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/file_manager.h"
#include "platform/folders.h"
#include "support/utf8.h"

namespace brivanta::shell {
namespace fs = std::filesystem;

namespace {

std::string errno_text(int err) {
  return std::error_code(err, std::system_category()).message();
}

// Closes a file descriptor when it goes out of scope.
struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

std::expected<void, std::string> ensure_log_folder(const fs::path& log_path) {
  std::error_code ec;
  fs::create_directories(log_path.parent_path(), ec);
  if (ec) return std::unexpected("Falha ao criar pasta de logs: " + ec.message());
  // create_directories accepts an existing non-folder on some library versions.
  if (!fs::is_directory(log_path.parent_path(), ec))
    return std::unexpected("Falha ao criar pasta de logs: " + errno_text(ENOTDIR));
  return {};
}

std::string path_text(const fs::path& p) {
  return utf8_lossy(p.native());
}

}  // namespace

std::expected<fs::path, std::string> log_file_path() {
  auto base = platform::local_app_data_dir();
  if (!base) return std::unexpected("Não foi possível resolver local_data_dir");
  return *base / "Brivanta" / "logs" / "brivanta.log";
}

std::expected<fs::path, std::string> append_log_line(std::string_view line) {
  auto path = log_file_path();
  if (!path) return path;
  if (auto made = ensure_log_folder(*path); !made) return std::unexpected(made.error());

  Fd file{::open(path->c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666)};
  if (file.fd < 0) return std::unexpected("Falha ao abrir arquivo de log: " + errno_text(errno));

  std::string buffer;
  buffer.reserve(line.size() + 1);
  buffer.append(line).push_back('\n');
  // One write per line keeps the line whole among concurrent appenders; the loop only finishes
  // a short write (a full disk or a signal).
  std::string_view rest = buffer;
  while (!rest.empty()) {
    const ssize_t n = ::write(file.fd, rest.data(), rest.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected("Falha ao escrever log: " + errno_text(errno));
    }
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
  return *path;
}

std::string clean_log_message(std::string_view message) {
  std::string out(message);
  for (char& c : out) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  return out;
}

std::string log_time_stamp(std::chrono::system_clock::time_point now) {
  const auto secs = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
  return "unix:" + std::to_string(secs < 0 ? 0 : secs);
}

std::expected<std::string, std::string> debug_log(std::string_view message) {
  const std::string line = "[" + log_time_stamp(std::chrono::system_clock::now()) + "] " + clean_log_message(message);
  auto path = append_log_line(line);
  if (!path) return std::unexpected(path.error());
  return path_text(*path);
}

std::expected<std::string, std::string> debug_get_log() {
  auto path = log_file_path();
  if (!path) return std::unexpected(path.error());
  struct stat st {};
  if (::stat(path->c_str(), &st) != 0) return std::string();

  Fd file{::open(path->c_str(), O_RDONLY | O_CLOEXEC)};
  if (file.fd < 0) return std::unexpected("Falha ao abrir log: " + errno_text(errno));
  std::string text;
  char chunk[65536];
  for (;;) {
    const ssize_t n = ::read(file.fd, chunk, sizeof chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected("Falha ao ler log: " + errno_text(errno));
    }
    if (n == 0) break;
    text.append(chunk, static_cast<std::size_t>(n));
  }
  if (!is_valid_utf8(text)) return std::unexpected(std::string("Falha ao ler log: invalid UTF-8 data"));
  return text;
}

std::expected<std::string, std::string> debug_open_log(platform::FileManager& files) {
  auto path = log_file_path();
  if (!path) return std::unexpected(path.error());
  if (auto made = ensure_log_folder(*path); !made) return std::unexpected(made.error());
  struct stat st {};
  if (::stat(path->c_str(), &st) != 0) (void)append_log_line("[init] log created");
  if (auto opened = files.open_file(*path); !opened) return std::unexpected("Falha ao abrir log: " + opened.error());
  return path_text(*path);
}

}  // namespace brivanta::shell
