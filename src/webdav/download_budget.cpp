#include "webdav/download_budget.h"

#include <malloc.h>

namespace brivanta::webdav {

namespace {

// A peak from which the memory is handed back once nothing is held: far more than a few
// downloads at once hold, so that the usual one at a time keeps the allocator's reuse (see
// keep_freed_memory_for_reuse in support/runtime.h).
constexpr std::size_t TRIM_AFTER_PEAK = 32 * 1024 * 1024;

}  // namespace

void DownloadBudget::holding(std::size_t bytes) {
  const std::size_t now = held_.fetch_add(bytes, std::memory_order_relaxed) + bytes;
  std::size_t peak = peak_.load(std::memory_order_relaxed);
  while (now > peak && !peak_.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
  }
}

void DownloadBudget::released(std::size_t bytes) {
  if (bytes == 0 || held_.fetch_sub(bytes, std::memory_order_relaxed) != bytes) return;
  if (peak_.exchange(0, std::memory_order_relaxed) >= TRIM_AFTER_PEAK) (void)::malloc_trim(0);
}

bool DownloadBudget::try_take(std::size_t bytes) {
  std::size_t used = used_.load(std::memory_order_relaxed);
  do {
    if (bytes > limit_ || used > limit_ - bytes) return false;
  } while (!used_.compare_exchange_weak(used, used + bytes, std::memory_order_relaxed));
  return true;
}

void DownloadBudget::give_back(std::size_t bytes) {
  used_.fetch_sub(bytes, std::memory_order_relaxed);
}

bool DownloadBudget::fits(std::size_t bytes) const {
  const std::size_t used = used_.load(std::memory_order_relaxed);
  return bytes <= limit_ && used <= limit_ - bytes;
}

}  // namespace brivanta::webdav
