#include "support/fd_io.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <sstream>
#include <utility>

#include "shell/temp_dir.h"
#include "support/files.h"

namespace brivanta {
namespace {

using brivanta::testing::entry_count;
using brivanta::testing::mode_of;
using brivanta::testing::read_text;

namespace fs = std::filesystem;

TEST(ReplaceFile, ReplacesTheWholeFilePrivatelyAndLeavesNothingElse) {
  testing::TempDir dir;
  const fs::path target = dir.path() / "state.json";
  std::ofstream(target) << "an older and longer content";
  ::chmod(target.c_str(), 0644);
  ASSERT_TRUE(replace_file(target, "new"));
  EXPECT_EQ(read_text(target), "new");
  EXPECT_EQ(mode_of(target), 0600u);
  EXPECT_EQ(entry_count(dir.path()), 1u);
  ASSERT_TRUE(replace_file(target, ""));
  EXPECT_EQ(read_text(target), "");
}

TEST(ReplaceFile, AFailureKeepsTheOldFileAndRemovesTheTemporaryOne) {
  testing::TempDir dir;
  // A folder where the file should go: the rename fails after the temporary file was written.
  const fs::path target = dir.path() / "in-the-way";
  fs::create_directories(target / "inside");
  auto failed = replace_file(target, "new");
  ASSERT_FALSE(failed);
  EXPECT_NE(failed.error(), 0);
  EXPECT_TRUE(fs::is_directory(target / "inside"));
  EXPECT_EQ(entry_count(dir.path()), 1u);

  // No folder to write in at all.
  failed = replace_file(dir.path() / "missing" / "file", "x");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), ENOENT);
}

TEST(EnsurePrivateFolder, CreatesOrTightensAndRefusesAFile) {
  testing::TempDir dir;
  const fs::path fresh = dir.path() / "a" / "b";
  ASSERT_TRUE(ensure_private_folder(fresh));
  EXPECT_EQ(mode_of(fresh), 0700u);

  const fs::path open_folder = dir.path() / "open";
  fs::create_directories(open_folder);
  ::chmod(open_folder.c_str(), 0755);
  ASSERT_TRUE(ensure_private_folder(open_folder));
  EXPECT_EQ(mode_of(open_folder), 0700u);

  const fs::path file = dir.path() / "file";
  std::ofstream(file) << "x";
  EXPECT_FALSE(ensure_private_folder(file));
}

bool is_open(int fd) {
  return ::fcntl(fd, F_GETFD) != -1;
}

// Each descriptor is closed exactly once: by its last owner, never by one it was moved out of
// or handed over from (a second close could close a descriptor opened since under the same number).
TEST(Fd, ClosesWhatItOwnsOnceAndNothingElse) {
  int a = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  int b = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  {
    Fd first(a);
    Fd second(std::move(first));
    EXPECT_EQ(first.get(), -1);
    EXPECT_EQ(second.get(), a);

    Fd third(b);
    third = std::move(second);  // b closed, a now owned by third
    EXPECT_FALSE(is_open(b));
    EXPECT_TRUE(is_open(a));
    EXPECT_EQ(third.get(), a);

    const int handed = third.release();
    EXPECT_EQ(handed, a);
    EXPECT_EQ(third.get(), -1);
  }
  EXPECT_TRUE(is_open(a));  // released: the caller's to close
  ::close(a);

  int c = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(c, 0);
  {
    Fd owner(c);
    owner.reset(c);  // the same descriptor again stays open
    EXPECT_TRUE(is_open(c));
  }
  EXPECT_FALSE(is_open(c));
}

}  // namespace
}  // namespace brivanta
