#include "transfers/entry_stats.h"

#include <fcntl.h>
#include <liburing.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

namespace brivanta::transfers {

namespace {

// Stats in flight at once; a folder with more entries goes in several submissions.
constexpr unsigned RING_ENTRIES = 128;

EntryStat from_mode(unsigned mode, uint64_t size) {
  if (S_ISLNK(mode)) return {EntryStat::Unusable, 0};
  if (S_ISDIR(mode)) return {EntryStat::Folder, 0};
  if (S_ISREG(mode)) return {EntryStat::File, size};
  return {EntryStat::Other, 0};
}

EntryStat stat_one(int dirfd, const char* name) {
  struct stat st {};
  if (::fstatat(dirfd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return {};
  return from_mode(st.st_mode, static_cast<uint64_t>(st.st_size));
}

}  // namespace

struct EntryStats::Ring {
  io_uring ring{};
  struct statx answers[RING_ENTRIES] {};
  bool usable = true;  // false once the ring failed: stats go one by one from then on
};

EntryStats::EntryStats(bool batched) {
  if (!batched) return;
  auto r = std::make_unique<Ring>();
  if (io_uring_queue_init(RING_ENTRIES, &r->ring, 0) < 0) return;
  ring_ = std::move(r);
}

EntryStats::~EntryStats() {
  if (ring_) io_uring_queue_exit(&ring_->ring);
}

void EntryStats::look_at(int dirfd, const std::vector<const char*>& names, std::vector<EntryStat>& results) {
  results.assign(names.size(), EntryStat{});
  std::vector<bool> answered;
  for (std::size_t start = 0; start < names.size(); start += RING_ENTRIES) {
    const std::size_t n = std::min<std::size_t>(RING_ENTRIES, names.size() - start);
    answered.assign(n, false);
    unsigned queued = 0;
    if (ring_ && ring_->usable) {
      for (; queued < n; ++queued) {
        io_uring_sqe* sqe = io_uring_get_sqe(&ring_->ring);
        if (!sqe) break;
        io_uring_prep_statx(sqe, dirfd, names[start + queued], AT_SYMLINK_NOFOLLOW | AT_STATX_SYNC_AS_STAT,
                            STATX_TYPE | STATX_SIZE, &ring_->answers[queued]);
        sqe->user_data = queued;
      }
    }
    unsigned submitted = 0;
    while (submitted < queued) {
      const int rc = io_uring_submit(&ring_->ring);
      if (rc > 0) {
        submitted += static_cast<unsigned>(rc);
      } else if (rc != -EINTR && rc != -EAGAIN) {
        break;
      }
    }
    for (unsigned got = 0; got < submitted;) {
      io_uring_cqe* cqe = nullptr;
      const int rc = io_uring_wait_cqe(&ring_->ring, &cqe);
      if (rc == -EINTR) continue;
      if (rc < 0) {
        // Not expected of a working ring; the rest is looked at one by one, now and from now on.
        ring_->usable = false;
        break;
      }
      const auto i = static_cast<std::size_t>(cqe->user_data);
      if (i < n && cqe->res == 0) {
        results[start + i] = from_mode(ring_->answers[i].stx_mode, ring_->answers[i].stx_size);
        answered[i] = true;
      }
      io_uring_cqe_seen(&ring_->ring, cqe);
      ++got;
    }
    if (submitted < queued && ring_) ring_->usable = false;
    // A stat the ring could not do (or one it failed) is done the plain way, which also gives a
    // failed one its usual answer.
    for (std::size_t i = 0; i < n; ++i) {
      if (!answered[i]) results[start + i] = stat_one(dirfd, names[start + i]);
    }
  }
}

}  // namespace brivanta::transfers
