#include "shell/log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/file_manager.h"
#include "support/fd_io.h"
#include "support/log_file.h"
#include "support/text.h"

namespace brivanta::shell {
namespace fs = std::filesystem;

std::expected<std::string, std::string> debug_log(std::string_view message) {
  const std::string line = "[" + log_time_stamp(std::chrono::system_clock::now()) + "] " + clean_log_message(message);
  auto path = append_log_line(line);
  if (!path) return std::unexpected(path.error());
  return log_path_text(*path);
}

std::expected<std::string, std::string> debug_get_log() {
  auto path = log_file_path();
  if (!path) return std::unexpected(path.error());
  struct stat st {};
  if (::stat(path->c_str(), &st) != 0) return std::string();

  Fd file{::open(path->c_str(), O_RDONLY | O_CLOEXEC)};
  if (file.get() < 0) return std::unexpected("Falha ao abrir log: " + errno_text(errno));
  auto text = read_all(file.get());
  if (!text) return std::unexpected("Falha ao ler log: " + errno_text(text.error()));
  if (!is_valid_utf8(*text)) return std::unexpected(std::string("Falha ao ler log: invalid UTF-8 data"));
  return std::move(*text);
}

std::expected<std::string, std::string> debug_open_log(platform::FileManager& files) {
  auto path = log_file_path();
  if (!path) return std::unexpected(path.error());
  if (auto made = ensure_log_folder(*path); !made) return std::unexpected(made.error());
  struct stat st {};
  if (::stat(path->c_str(), &st) != 0) (void)append_log_line("[init] log created");
  if (auto opened = files.open_file(*path); !opened) return std::unexpected("Falha ao abrir log: " + opened.error());
  return log_path_text(*path);
}

}  // namespace brivanta::shell
