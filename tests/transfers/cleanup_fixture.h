// Building folder trees for the clean-up passes at a fixed "now": folders, files with a last
// write at an exact distance from now, and links.
#pragma once
#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "transfers/transfer_fixture.h"

namespace brivanta::transfers::test {

inline constexpr uint64_t NOW_MS = 1'750'000'000'000;

// Sets the last write of `p` (not followed) to now + `offset`.
inline void set_written(const fs::path& p, std::chrono::nanoseconds offset) {
  const int64_t ns = static_cast<int64_t>(NOW_MS) * 1'000'000 + offset.count();
  timespec times[2];
  times[0].tv_sec = times[1].tv_sec = ns / 1'000'000'000;
  times[0].tv_nsec = times[1].tv_nsec = ns % 1'000'000'000;
  ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << p;
}

// One entry of a folder under test, and whether the pass is to remove it.
struct EntryPlan {
  enum Kind { Dir, File, Link } kind;
  std::string name;
  bool removed = false;
  std::optional<std::string> meta;      // Dir: content of its meta.json
  std::chrono::nanoseconds written{0};  // File: last write relative to now
  fs::path link_target;                 // Link
  std::vector<std::string> inside;      // Dir: further (empty) files in it
};

inline void make_entry(const fs::path& parent, const EntryPlan& e) {
  const fs::path p = parent / e.name;
  switch (e.kind) {
    case EntryPlan::Dir:
      fs::create_directories(p);
      if (e.meta) write_file(p / "meta.json", *e.meta);
      for (const auto& f : e.inside) write_file(p / f, "x");
      break;
    case EntryPlan::File:
      write_file(p, "partial");
      set_written(p, e.written);
      break;
    case EntryPlan::Link:
      fs::create_symlink(e.link_target, p);
      break;
  }
}

// What is left in `dir` compared with what the table says; the names that should not be there.
inline void expect_survivors(const fs::path& dir, const std::vector<EntryPlan>& params) {
  for (const auto& e : params) {
    const bool exists = fs::exists(fs::symlink_status(dir / e.name));
    EXPECT_EQ(exists, !e.removed) << e.name << (e.removed ? " should be gone" : " should stay");
  }
}

}  // namespace brivanta::transfers::test
