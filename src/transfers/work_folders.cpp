#include "transfers/work_folders.h"

#include <unistd.h>

#include <chrono>

#include "support/folders.h"

namespace brivanta::transfers {

uint64_t now_unix_ms() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto ms = std::chrono::floor<std::chrono::milliseconds>(since).count();
  return ms < 0 ? 0 : static_cast<uint64_t>(ms);
}

std::string time_pid_stamp() {
  return std::to_string(now_unix_ms()) + "-" + std::to_string(static_cast<uint32_t>(::getpid()));
}

std::expected<std::filesystem::path, std::string> zip_temp_dir() {
  auto base = local_app_data_dir();
  if (!base) return std::unexpected(std::string("Não foi possível resolver %LOCALAPPDATA%."));
  return *base / "Brivanta" / "ZipTemp";
}

}  // namespace brivanta::transfers
