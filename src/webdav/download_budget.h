// The memory the drive's downloads hold between Graph and their clients, bounded for the whole
// server, over both protocols. Each download may always hold its first piece (the piece in hand,
// or the one it fills to become it); every further piece it keeps (read-ahead, spares) is taken
// from one budget. A download that finds the budget spent goes on with its first piece alone,
// without read-ahead: it never waits for room another download holds, so clients that read
// slowly and keep their read-ahead full cannot stop the others. Only streamed download bodies
// take from it; answers held whole (listings, OPTIONS, LOCK) never do. Any thread.
#pragma once
#include <atomic>
#include <cstddef>

namespace brivanta::webdav {

// The piece memory a download may hold without the budget: its first piece, as large as the
// largest chunk the transfer lanes hand over at once (the client's 256 KiB reads) and no larger,
// since every download of a crowded server goes on with this piece alone.
inline constexpr std::size_t DOWNLOAD_FIRST_PIECE = 256 * 1024;

class DownloadBudget {
 public:
  explicit DownloadBudget(std::size_t limit) : limit_(limit) {}
  DownloadBudget(const DownloadBudget&) = delete;
  DownloadBudget& operator=(const DownloadBudget&) = delete;

  // Takes `bytes` when they fit within the limit.
  bool try_take(std::size_t bytes);
  void give_back(std::size_t bytes);
  // Whether `bytes` would fit now (a later try_take may still be refused).
  bool fits(std::size_t bytes) const;

  // Every download's pieces together, first pieces included: what the downloads hold. Once the
  // last download of a crowd has let its pieces go, the memory goes back to the system: the
  // allocator would otherwise keep the crowd's peak for good (freed, but not returned).
  void holding(std::size_t bytes);
  void released(std::size_t bytes);

  std::size_t limit() const { return limit_; }
  std::size_t used() const { return used_.load(std::memory_order_relaxed); }
  std::size_t held() const { return held_.load(std::memory_order_relaxed); }

 private:
  const std::size_t limit_;
  std::atomic<std::size_t> used_{0};
  std::atomic<std::size_t> held_{0};
  std::atomic<std::size_t> peak_{0};  // the most held since the downloads last held nothing
};

}  // namespace brivanta::webdav
