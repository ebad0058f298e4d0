// What the entries of one open folder are (kind and size), looked at many at a time. A walk of a
// large tree spends most of its time on one stat per file, and on a virtual machine most of a
// stat is the system call itself: the batched form hands a whole folder's stats to the kernel
// in one submission of an io_uring (statx), and falls back to one fstatat an entry where the
// ring is not available (an old kernel, io_uring turned off) or a batched stat fails.
//
//   EntryStats stats;                       // one per thread
//   stats.look_at(dirfd, names, results);   // results[i] is what names[i] is
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

namespace brivanta::transfers {

struct EntryStat {
  enum Kind : uint8_t {
    Unusable,  // cannot be looked at, or a link
    Folder,
    File,
    Other,  // FIFOs, sockets, devices
  };
  Kind kind = Unusable;
  uint64_t size = 0;  // File only
};

class EntryStats {
 public:
  // `batched` false: one fstatat an entry (what the batched form falls back to).
  explicit EntryStats(bool batched = true);
  ~EntryStats();
  EntryStats(const EntryStats&) = delete;
  EntryStats& operator=(const EntryStats&) = delete;

  // Looks at `names` (NUL-terminated names inside the folder `dirfd`, links not followed) and
  // puts what each is into `results`, in the same order.
  void look_at(int dirfd, const std::vector<const char*>& names, std::vector<EntryStat>& results);

  // True when the stats go to the kernel in batches.
  bool batched() const { return ring_ != nullptr; }

 private:
  struct Ring;
  std::unique_ptr<Ring> ring_;
};

}  // namespace brivanta::transfers
