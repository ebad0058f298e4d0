// Keeping the drag cache small: one pass removes expired item folders, item folders that failed
// preparations left without "meta.json" once a day old, and stale ".part" files lying directly
// in the cache folder. Links are never followed or removed.
#pragma once
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

#include "support/runtime.h"

namespace brivanta::transfers {

inline constexpr uint64_t DRAG_CACHE_MAX_AGE_MS = 86'400'000;  // a folder aged by its name goes at 86,400,001
inline constexpr uint64_t CACHE_STALE_PART_SECS = 900;         // a ".part" file goes at 900 s and a bit
inline constexpr std::chrono::seconds DRAG_CACHE_CLEANUP_PERIOD_SECS{600};

// One pass over `folder` at the time `now_ms` (blocking). Answers how many entries it removed;
// "Falha ao listar cache: {}" when the folder cannot be listed (a missing folder is 0, and
// nothing is created), "Falha ao inspecionar cache: {}" when an entry's type cannot be read.
std::expected<uint64_t, std::string> purge_drag_cache_dir_at(const std::filesystem::path& folder, uint64_t now_ms);

// The same on the blocking pool, at the current time.
asio::awaitable<std::expected<uint64_t, std::string>> purge_drag_cache_dir(Runtime& runtime,
                                                                           std::filesystem::path folder);

// Body of `cleanup_drag_cache`: one pass over drag_cache_dir(); a failed pass answers 0. Fails
// only with the text of drag_cache_dir().
asio::awaitable<std::expected<uint64_t, std::string>> cleanup_drag_cache(Runtime& runtime);

// A pass at start-up and then every `period` (600 s), for the life of the process. Ticks missed
// while the process could not run come back to back; a pass's outcome is dropped, and a tick
// whose folder cannot be resolved is skipped.
asio::awaitable<void> run_drag_cache_cleanup_loop(
    Runtime& runtime, std::chrono::steady_clock::duration period = DRAG_CACHE_CLEANUP_PERIOD_SECS);

}  // namespace brivanta::transfers
