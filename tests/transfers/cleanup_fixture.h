// Building folder trees for the clean-up passes at a fixed "now": folders, files with a last
// write at an exact distance from now, and links.
#pragma once
#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "transfers/transfer_fixture.h"

namespace brivanta::transfers::test {

inline constexpr uint64_t NOW_MS = 1'750'000'000'000;

inline std::string ms(uint64_t v) {
  return std::to_string(v);
}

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

// How many entries of the table the pass is to remove.
inline uint64_t removed_count(const std::vector<EntryPlan>& params) {
  uint64_t n = 0;
  for (const auto& e : params) n += e.removed ? 1 : 0;
  return n;
}

// What the links of a table point to, outside the folder under test: an old folder and a
// stale ".part" file, which a pass must leave where they are.
struct OutsideTargets {
  fs::path folder;
  fs::path part;
};

inline OutsideTargets make_outside_targets(const fs::path& dir) {
  using namespace std::chrono_literals;
  const OutsideTargets t{dir / "old", dir / "old.part"};
  fs::create_directories(t.folder);
  write_file(t.part, "keep");
  set_written(t.part, -10'000s);
  return t;
}

inline void expect_untouched(const OutsideTargets& t) {
  EXPECT_TRUE(fs::exists(t.folder));
  EXPECT_TRUE(fs::exists(t.part));
}

// `pass(dir, NOW_MS)` over a folder that is not there removes nothing and makes nothing; over a
// file in its place it fails with a text that starts with `error_prefix`.
template <class Pass>
void expect_missing_or_not_a_folder(const fs::path& dir, Pass pass, std::string_view error_prefix) {
  auto none = pass(dir, NOW_MS);
  ASSERT_TRUE(none) << none.error();
  EXPECT_EQ(*none, 0u);
  EXPECT_FALSE(fs::exists(dir));  // nothing created

  write_file(dir, "a file in its place");
  auto file = pass(dir, NOW_MS);
  ASSERT_FALSE(file);
  EXPECT_TRUE(file.error().starts_with(error_prefix)) << file.error();
}

}  // namespace brivanta::transfers::test
