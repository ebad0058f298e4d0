/*
 * Checks the descriptor and file helpers against real files, folders, symlinks, FIFOs and pipes
 * made in a temporary folder. Results that can fail carry an errno number in error(), compared
 * with a specific code wherever the test can force one. Most tests also verify side effects that a
 * return value would hide: permission bits, leftover entries beside a target, and whether a
 * descriptor number is still open after its owner has gone.
 */
#include "support/fd_io.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/files.h"
#include "testing/temp_dir.h"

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
  // The old content is longer than "new", so reading back exactly "new" shows the whole file was
  // replaced, and its 0644 mode becoming 0600 shows the default mode is private.
  ASSERT_TRUE(replace_file(target, "new"));
  EXPECT_EQ(read_text(target), "new");
  EXPECT_EQ(mode_of(target), 0600u);
  // A single entry means no temporary file was left beside the target.
  EXPECT_EQ(entry_count(dir.path()), 1u);
  // Empty content is accepted and yields an empty file.
  ASSERT_TRUE(replace_file(target, ""));
  EXPECT_EQ(read_text(target), "");

  // Another mode, whatever the umask.
  const mode_t umask_before = ::umask(077);
  // Under umask 077 the group and other bits would be stripped from a plain create, so getting
  // 0644 back shows the mode is applied explicitly.
  ASSERT_TRUE(replace_file(target, "shared", 0644));
  ::umask(umask_before);
  EXPECT_EQ(read_text(target), "shared");
  EXPECT_EQ(mode_of(target), 0644u);
  EXPECT_EQ(entry_count(dir.path()), 1u);
}

TEST(ReplaceFile, AFailureKeepsTheOldFileAndRemovesTheTemporaryOne) {
  testing::TempDir dir;
  // A folder where the file should go: the rename fails after the temporary file was written.
  const fs::path target = dir.path() / "in-the-way";
  // The subfolder makes the target a non-empty directory, and checking that it still exists
  // afterwards shows the directory was left untouched.
  fs::create_directories(target / "inside");
  auto failed = replace_file(target, "new");
  ASSERT_FALSE(failed);
  // Only a nonzero error number is required here, unlike the exact ENOENT below.
  EXPECT_NE(failed.error(), 0);
  EXPECT_TRUE(fs::is_directory(target / "inside"));
  // The one remaining entry is the directory itself, so the temporary file was removed after the
  // rename failed.
  EXPECT_EQ(entry_count(dir.path()), 1u);

  // No folder to write in at all.
  failed = replace_file(dir.path() / "missing" / "file", "x");
  ASSERT_FALSE(failed);
  // Without a parent folder the temporary file cannot be created, and the error is reported as
  // ENOENT.
  EXPECT_EQ(failed.error(), ENOENT);
}

TEST(EnsurePrivateFolder, CreatesOrTightensAndRefusesAFile) {
  testing::TempDir dir;
  const fs::path fresh = dir.path() / "a" / "b";
  // Two missing levels are created in one call.
  ASSERT_TRUE(ensure_private_folder(fresh));
  EXPECT_EQ(mode_of(fresh), 0700u);

  const fs::path open_folder = dir.path() / "open";
  fs::create_directories(open_folder);
  ::chmod(open_folder.c_str(), 0755);
  // An existing open folder is tightened to 0700, not left as found.
  ASSERT_TRUE(ensure_private_folder(open_folder));
  EXPECT_EQ(mode_of(open_folder), 0700u);

  const fs::path file = dir.path() / "file";
  std::ofstream(file) << "x";
  // A regular file at the path is refused.
  EXPECT_FALSE(ensure_private_folder(file));
}

TEST(ReadSmallFile, RegularFilesWithinTheLimitOnly) {
  testing::TempDir dir;
  const fs::path file = dir.path() / "marker";
  std::ofstream(file) << "12345";
  const fs::path link = dir.path() / "link";
  fs::create_symlink(file, link);
  const fs::path pipe = dir.path() / "pipe";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  // Each case gives the path, the size limit, extra open flags, and the expected content or errno.
  struct Case {
    fs::path path;
    std::size_t max;
    int flags;
    std::expected<std::string, int> out;
  } cases[] = {
      {file, 5, 0, "12345"},
      {file, 4, 0, std::unexpected(EFBIG)},
      {link, 5, 0, "12345"},
      {link, 5, O_NOFOLLOW, std::unexpected(ELOOP)},
      {dir.path(), 1 << 20, 0, std::unexpected(EINVAL)},
      {pipe, 1 << 20, 0, std::unexpected(EINVAL)},  // opened without waiting for a writer
      {dir.path() / "missing", 1 << 20, 0, std::unexpected(ENOENT)},
  };
  // The limit is inclusive: five bytes pass with a limit of 5 and fail with EFBIG at 4. A symlink
  // is followed unless O_NOFOLLOW, which yields ELOOP; a folder and a FIFO are both EINVAL.
  for (const auto& c : cases) EXPECT_EQ(read_small_file(c.path, c.max, c.flags), c.out) << c.path;
  std::ofstream(file, std::ios::trunc).close();
  // A limit of 0 still accepts an empty file.
  EXPECT_EQ(read_small_file(file, 0), "");
}

TEST(ReadAll, ReadsToTheEndAcrossPiecesWithinTheLimit) {
  int ends[2];
  ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  Fd read_end(ends[0]);
  std::string sent(200'000, 'x');  // more than one read's piece and than the pipe holds at once
  // One distinct byte deep inside the data catches pieces that are dropped or put together in the
  // wrong order.
  sent[123'456] = 'y';
  // The writer runs on its own thread because the pipe fills before all the data is written, so
  // writing and reading must overlap; write_end closes when the lambda ends, which gives read_all
  // its end of file.
  std::thread writer([&] {
    Fd write_end(ends[1]);
    EXPECT_TRUE(write_all(write_end.get(), sent));
  });
  EXPECT_EQ(read_all(read_end.get()), sent);
  writer.join();

  testing::TempDir dir;
  const fs::path file = dir.path() / "f";
  std::ofstream(file) << "abcdef";
  Fd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  char head[4];
  EXPECT_EQ(read_up_to(fd.get(), head, sizeof head), 4u);
  EXPECT_EQ(std::string_view(head, 4), "abcd");
  EXPECT_EQ(read_up_to(fd.get(), head, sizeof head), 2u) << "fewer at the end of the file";
  EXPECT_EQ(read_up_to(fd.get(), head, sizeof head), 0u);
  ::lseek(fd.get(), 0, SEEK_SET);
  // A six-byte file fails with EFBIG at a limit of 5 and is read whole at 6, so this limit is
  // inclusive too.
  EXPECT_EQ(read_all(fd.get(), 5), std::unexpected(EFBIG));
  ::lseek(fd.get(), 0, SEEK_SET);
  EXPECT_EQ(read_all(fd.get(), 6), "abcdef");
  // An invalid descriptor is reported as EBADF.
  EXPECT_EQ(read_all(-1), std::unexpected(EBADF));
}

TEST(OpenListing, OwnsTheFolderDescriptor) {
  testing::TempDir dir;
  std::ofstream(dir.path() / "only") << "x";
  int fd = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  std::vector<std::string> names;
  {
    // Fd(fd) hands the descriptor over, and dirfd shows the listing uses that very number, not a
    // duplicate.
    const FolderListing listing = open_listing(Fd(fd));
    ASSERT_TRUE(listing);
    EXPECT_EQ(::dirfd(listing.get()), fd);
    // readdir also yields "." and "..", which are filtered out.
    while (const dirent* e = ::readdir(listing.get())) {
      if (std::string_view(e->d_name) != "." && std::string_view(e->d_name) != "..") names.emplace_back(e->d_name);
    }
  }
  EXPECT_EQ(names, std::vector<std::string>{"only"});
  EXPECT_EQ(::fcntl(fd, F_GETFD), -1) << "closed with the listing";

  // A descriptor that is no folder: no listing, and the descriptor closed all the same.
  fd = ::open((dir.path() / "only").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  EXPECT_FALSE(open_listing(Fd(fd)));
  // When open_listing fails, the reason is left in errno.
  EXPECT_EQ(errno, ENOTDIR);
  EXPECT_EQ(::fcntl(fd, F_GETFD), -1);
}

// F_GETFD fails only for a number that is not open, so it tests openness without changing the
// descriptor.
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
    // A moved-from Fd holds -1, so its destructor has nothing to close.
    EXPECT_EQ(first.get(), -1);
    EXPECT_EQ(second.get(), a);

    Fd third(b);
    third = std::move(second);  // b closed, a now owned by third
    EXPECT_FALSE(is_open(b));
    EXPECT_TRUE(is_open(a));
    EXPECT_EQ(third.get(), a);

    // release gives up ownership without closing.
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
  // Leaving the scope closes c exactly once.
  EXPECT_FALSE(is_open(c));
}

}  // namespace
}  // namespace brivanta
