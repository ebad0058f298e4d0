#include "transfers/drag_cleanup.h"

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <system_error>

#include "transfers/drag_cache.h"
#include "transfers/failure.h"
#include "transfers/file_age.h"
#include "transfers/records.h"
#include "transfers/unique_names.h"
#include "transfers/work_folders.h"

namespace brivanta::transfers {
namespace {

namespace fs = std::filesystem;
}  // namespace

std::expected<uint64_t, std::string> purge_drag_cache_dir_at(const fs::path& folder, uint64_t now_ms) {
  uint64_t count = 0;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) {
    if (ec == std::errc::no_such_file_or_directory) return 0;
    return Failure("Falha ao listar cache: " + error_text(ec));
  }
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const fs::directory_entry& entry = *it;
    std::error_code type_ec;
    const fs::file_status status = entry.symlink_status(type_ec);
    if (type_ec) return Failure("Falha ao inspecionar cache: " + error_text(type_ec));
    const fs::path& path = entry.path();

    if (fs::is_symlink(status)) continue;  // links are never touched
    if (fs::is_directory(status)) {
      bool remove = false;
      auto meta = read_marker_file(path / "meta.json");
      auto parsed = meta ? read_drag_cache_meta(*meta) : ReadResult<DragCacheMeta>(std::unexpected(std::string()));
      if (parsed) {
        remove = now_ms >= parsed->expires_at_ms;
      } else if (auto created = leading_stamp_number(path.filename().string())) {
        const uint64_t age = *created > now_ms ? 0 : now_ms - *created;
        remove = age > DRAG_CACHE_MAX_AGE_MS;
      }
      if (remove) {
        std::error_code rm;
        fs::remove_all(path, rm);
        if (!rm) ++count;
      }
    } else if (fs::is_regular_file(status)) {
      if (has_part_extension(path.filename().string()) &&
          written_more_than_before(path, now_ms, CACHE_STALE_PART_SECS)) {
        std::error_code rm;
        if (fs::remove(path, rm) && !rm) ++count;
      }
    }
    ec.clear();
  }
  return count;
}

asio::awaitable<std::expected<uint64_t, std::string>> purge_drag_cache_dir(Runtime& runtime, fs::path folder) {
  co_return co_await runtime.run_blocking([&] { return purge_drag_cache_dir_at(folder, now_unix_ms()); });
}

asio::awaitable<std::expected<uint64_t, std::string>> cleanup_drag_cache(Runtime& runtime) {
  auto dir = drag_cache_dir();
  if (!dir) co_return Failure(dir.error());
  auto pass = co_await purge_drag_cache_dir(runtime, *dir);
  co_return pass ? *pass : 0;
}

asio::awaitable<void> run_drag_cache_cleanup_loop(Runtime& runtime, std::chrono::steady_clock::duration period) {
  asio::steady_timer timer(co_await asio::this_coro::executor);
  // Deadlines follow the start time, not the end of the last pass: a tick missed while the
  // process was stopped is due at once, and so are the ones after it.
  auto next = std::chrono::steady_clock::now();
  while (true) {
    timer.expires_at(next);
    co_await timer.async_wait(asio::use_awaitable);
    next += period;
    try {
      if (auto dir = drag_cache_dir()) (void)co_await purge_drag_cache_dir(runtime, *dir);
    } catch (...) {
      // A failed pass is dropped like its result; the next one comes on schedule.
    }
  }
}

}  // namespace brivanta::transfers
