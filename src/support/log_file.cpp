#include "support/log_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "support/fd_io.h"
#include "support/folders.h"
#include "support/text.h"

namespace brivanta {
namespace fs = std::filesystem;

std::expected<void, std::string> ensure_log_folder(const fs::path& log_path) {
  std::error_code ec;
  fs::create_directories(log_path.parent_path(), ec);
  if (ec) return std::unexpected("Falha ao criar pasta de logs: " + ec.message());
  // create_directories accepts an existing non-folder on some library versions.
  if (!fs::is_directory(log_path.parent_path(), ec))
    return std::unexpected("Falha ao criar pasta de logs: " + errno_text(ENOTDIR));
  return {};
}

std::string log_path_text(const fs::path& p) {
  return utf8_lossy(p.native());
}

std::expected<fs::path, std::string> log_file_path() {
  auto base = brivanta::local_app_data_dir();
  if (!base) return std::unexpected("Não foi possível resolver local_data_dir");
  return *base / "Brivanta" / "logs" / "brivanta.log";
}

std::expected<fs::path, std::string> append_log_line(std::string_view line) {
  auto path = log_file_path();
  if (!path) return path;
  if (auto made = ensure_log_folder(*path); !made) return std::unexpected(made.error());

  // The log names the user's files and sites: only its owner reads it. A file an earlier version
  // left readable by others is narrowed (one fstat per line; failures do not stop the line).
  Fd file{::open(path->c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600)};
  if (file.get() < 0) return std::unexpected("Falha ao abrir arquivo de log: " + errno_text(errno));
  struct stat st {};
  if (::fstat(file.get(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 077) != 0 && st.st_uid == ::geteuid())
    (void)::fchmod(file.get(), st.st_mode & 0700);

  std::string buffer;
  buffer.reserve(line.size() + 1);
  buffer.append(line).push_back('\n');
  // One write per line keeps the line whole among concurrent appenders; write_all only finishes
  // a short write (a full disk or a signal).
  if (!write_all(file.get(), buffer)) return std::unexpected("Falha ao escrever log: " + errno_text(errno));
  return *path;
}

std::string clean_log_message(std::string_view message) {
  std::string out(message);
  for (char& c : out) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  return out;
}

std::string without_secrets(std::string line, std::initializer_list<std::string_view> secrets) {
  static constexpr std::string_view HIDDEN = "[hidden]";
  for (const std::string_view secret : secrets) {
    if (secret.empty()) continue;
    for (size_t at = line.find(secret); at != std::string::npos; at = line.find(secret, at + HIDDEN.size())) {
      line.replace(at, secret.size(), HIDDEN);
    }
  }
  return line;
}

std::string log_time_stamp(std::chrono::system_clock::time_point now) {
  const auto secs = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
  return "unix:" + std::to_string(secs < 0 ? 0 : secs);
}

}  // namespace brivanta
