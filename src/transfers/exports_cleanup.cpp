#include "transfers/exports_cleanup.h"

#include <system_error>

#include "support/folders.h"
#include "transfers/drag_cleanup.h"
#include "transfers/failure.h"
#include "transfers/file_age.h"
#include "transfers/records.h"
#include "transfers/unique_names.h"
#include "transfers/work_folders.h"

namespace brivanta::transfers {
namespace {

namespace fs = std::filesystem;

// The session's creation time: its "meta.json", else the number its name begins with.
std::optional<uint64_t> session_created_ms(const fs::path& session) {
  if (auto text = read_marker_file(session / "meta.json")) {
    if (auto meta = read_export_meta(*text)) return meta->created_at_ms;
  }
  return leading_stamp_number(session.filename().string());
}

uint64_t clean_day_folder(const fs::path& day, uint64_t now_ms) {
  uint64_t removed = 0;
  std::error_code ec;
  fs::directory_iterator it(day, ec);
  if (ec) return 0;  // skipped
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    std::error_code type_ec;
    const fs::file_status status = it->symlink_status(type_ec);
    if (type_ec || fs::is_symlink(status)) continue;
    const fs::path& path = it->path();
    if (fs::is_regular_file(status)) {
      if (has_part_extension(path.filename().string()) &&
          written_more_than_before(path, now_ms, CACHE_STALE_PART_SECS)) {
        std::error_code rm;
        if (fs::remove(path, rm) && !rm) ++removed;
      }
    } else if (fs::is_directory(status)) {
      const auto created = session_created_ms(path);
      if (!created) continue;
      const uint64_t age = *created > now_ms ? 0 : now_ms - *created;
      if (age >= EXPORT_MAX_AGE_MS) {
        std::error_code rm;
        fs::remove_all(path, rm);
        if (!rm) ++removed;
      }
    }
  }
  // A day folder that is empty now goes, uncounted.
  std::error_code list_ec;
  fs::directory_iterator again(day, list_ec);
  if (!list_ec && again == fs::directory_iterator()) {
    std::error_code rm;
    fs::remove(day, rm);
  }
  return removed;
}

}  // namespace

std::expected<fs::path, std::string> exports_dir() {
  auto base = local_app_data_dir();
  if (!base) return Failure("Não foi possível resolver %LOCALAPPDATA%.");
  return *base / "Brivanta" / "Exports";
}

std::expected<void, std::string> ensure_dir_now(const fs::path& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return Failure("Falha ao criar pasta: " + error_text(ec));
  return {};
}

asio::awaitable<std::expected<void, std::string>> ensure_dir(Runtime& runtime, fs::path folder) {
  co_return co_await runtime.run_blocking([&] { return ensure_dir_now(folder); });
}

std::expected<uint64_t, std::string> cleanup_exports_at(const fs::path& root, uint64_t now_ms) {
  uint64_t removed = 0;
  std::error_code ec;
  fs::directory_iterator it(root, ec);
  if (ec) {
    if (ec == std::errc::no_such_file_or_directory) return 0;
    return Failure("Falha ao listar Exports: " + error_text(ec));
  }
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;  // an unreadable entry ends the pass with what it has done
    std::error_code type_ec;
    const fs::file_status status = it->symlink_status(type_ec);
    if (type_ec || fs::is_symlink(status) || !fs::is_directory(status)) continue;
    removed += clean_day_folder(it->path(), now_ms);
  }
  return removed;
}

asio::awaitable<std::expected<uint64_t, std::string>> cleanup_exports(Runtime& runtime) {
  auto root = exports_dir();
  if (!root) co_return Failure(root.error());
  co_return co_await runtime.run_blocking([&] { return cleanup_exports_at(*root, now_unix_ms()); });
}

asio::awaitable<std::expected<uint64_t, std::string>> clear_exports_now(Runtime& runtime) {
  auto root = exports_dir();
  if (!root) co_return Failure(root.error());
  co_return co_await runtime.run_blocking([&]() -> uint64_t {
    std::error_code ec;
    // remove_all answers success for a missing folder; that counts as not removed. A link in
    // the folder's place is removed itself, never what it points to.
    if (!fs::exists(fs::symlink_status(*root, ec))) return 0;
    fs::remove_all(*root, ec);
    if (ec) return 0;
    (void)ensure_dir_now(*root);
    return 1;
  });
}

}  // namespace brivanta::transfers
