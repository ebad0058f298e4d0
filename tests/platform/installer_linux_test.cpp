/*
 * Tests the Linux installer that `make_installer` returns. Each test starts from a fresh folder
 * named after the process id, holding an old 0755 program at `app/brivanta`. A raw executable, or
 * a `.tar.gz` with the program at its top or one folder down, must replace the program, keep its
 * permission bits and leave only `brivanta` in its folder. Any refused package must leave the old
 * contents and the folder as they were. `archive` builds packages by running `tar` on a tree that
 * a callback fills, and `folder_entries` exposes any staging file left behind.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>

#include "platform/installer.h"
#include "support/files.h"

namespace brivanta::platform {
namespace {

using brivanta::testing::bytes_of;
using brivanta::testing::mode_of;
using brivanta::testing::read_text;

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

class InstallerTest : public ::testing::Test {
 protected:
  // The process id in the name keeps test binaries that run at the same time out of each other's
  // folders.
  fs::path dir = fs::temp_directory_path() / ("brivanta-installer-" + std::to_string(::getpid()));
  fs::path program = dir / "app/brivanta";
  fs::path work = dir / "work";  // where the tests build their archives
  const std::string old_program = "#!/bin/sh\necho old\n";
  const std::string new_program = "#!/bin/sh\necho new\n";

  void SetUp() override {
    // A folder left by a crashed run with the same process id is wiped, so every test starts from
    // exactly one file.
    fs::remove_all(dir);
    fs::create_directories(program.parent_path());
    fs::create_directories(work);
    std::ofstream(program) << old_program;
    // 0755 is the mode the tests expect the new program to inherit, unless a test changes it
    // first.
    fs::permissions(program, fs::perms(0755));
  }
  void TearDown() override { fs::remove_all(dir); }

  // A .tar.gz of the folder tree `work/tree`, after `layout` has filled it.
  Bytes archive(const std::function<void(const fs::path&)>& layout) {
    fs::path tree = work / "tree";
    // The tree is wiped on every call, so one case's files never end up in the next case's
    // archive.
    fs::remove_all(tree);
    fs::create_directories(tree);
    layout(tree);
    fs::path out = work / "package.tar.gz";
    // `-C tree .` stores entries relative to the tree, such as `./brivanta`, so the top-level
    // layout really puts the program at the archive root.
    std::string cmd = "tar -czf '" + out.string() + "' -C '" + tree.string() + "' .";
    // EXPECT rather than ASSERT, because gtest's fatal assertions can only be used in functions
    // that return void.
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    std::string text = read_text(out);
    return bytes_of(text);
  }

  std::vector<std::string> folder_entries() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(program.parent_path())) names.push_back(e.path().filename());
    // Sorted so the comparisons do not depend on the order in which the file system lists entries.
    std::ranges::sort(names);
    return names;
  }
};

TEST_F(InstallerTest, ReplacesTheProgramWhileTheOldOneKeepsRunning) {
  // Stands for the running process: it holds the old file open.
  int running = ::open(program.c_str(), O_RDONLY);
  // The descriptor pins the old file for the check further down.
  ASSERT_GE(running, 0);

  auto installer = make_installer(program);
  auto ok = installer->install(bytes_of(new_program));
  ASSERT_TRUE(ok) << ok.error();

  EXPECT_EQ(read_text(program), new_program);
  EXPECT_EQ(mode_of(program), 0755u);
  // Only the program is left, so no temporary or staging file survives a successful install.
  EXPECT_EQ(folder_entries(), std::vector<std::string>{"brivanta"});
  char old[64] = {};
  // `old_program` is 19 bytes, and `pread` must return all 19 from the still-open descriptor. That
  // only holds if install put a new file in place instead of rewriting the old one. The zeroed
  // 64-byte buffer stops `std::string(old)` right after those bytes.
  EXPECT_EQ(::pread(running, old, sizeof old, 0), static_cast<ssize_t>(old_program.size()));
  EXPECT_EQ(std::string(old), old_program);
  ::close(running);
}

TEST_F(InstallerTest, KeepsThePermissionBitsOfTheProgram) {
  fs::permissions(program, fs::perms(0750));
  ASSERT_TRUE(make_installer(program)->install(bytes_of(new_program)));
  EXPECT_EQ(mode_of(program), 0750u);
}

TEST_F(InstallerTest, ALeftoverFromAnInterruptedAttemptIsReplaced) {
  // A file at the program's path plus `.new` stands for the leftover. Install must succeed over
  // it, and the folder check shows it is gone afterwards.
  std::ofstream(program.string() + ".new") << "partial";
  ASSERT_TRUE(make_installer(program)->install(bytes_of(new_program)));
  EXPECT_EQ(read_text(program), new_program);
  EXPECT_EQ(folder_entries(), std::vector<std::string>{"brivanta"});
}

TEST_F(InstallerTest, ArchivesHoldTheProgramAtTheTopOrInOneFolder) {
  const std::pair<const char*, std::function<void(const fs::path&)>> layouts[] = {
      {"top level", [&](const fs::path& t) { std::ofstream(t / "brivanta") << new_program; }},
      {"one folder",
       [&](const fs::path& t) {
         fs::create_directories(t / "brivanta-2.0.80");
         std::ofstream(t / "brivanta-2.0.80/brivanta") << new_program;
         std::ofstream(t / "brivanta-2.0.80/README") << "read me";
       }},
  };
  for (const auto& [name, layout] : layouts) {
    // The old contents are restored before each layout, so the second case proves its own install
    // and not the first one's.
    std::ofstream(program) << old_program;
    auto ok = make_installer(program)->install(archive(layout));
    ASSERT_TRUE(ok) << name << ": " << ok.error();
    EXPECT_EQ(read_text(program), new_program) << name;
    EXPECT_EQ(mode_of(program), 0755u) << name;
    EXPECT_EQ(folder_entries(), std::vector<std::string>{"brivanta"}) << name;  // staging removed
  }
}

TEST_F(InstallerTest, RefusedPackagesLeaveTheProgramAlone) {
  Bytes corrupt_gzip = {0x1f, 0x8b, 0x08, 0x00, 'n', 'o', 't', ' ', 'g', 'z', 'i', 'p'};
  // Each package must be refused with the program untouched. "Too deep" puts the program two
  // folders down, one more than the one folder allowed.
  const std::pair<const char*, Bytes> cases[] = {
      {"neither executable nor archive", bytes_of("PK\3\4 a zip file")},
      {"empty", {}},
      {"broken archive", corrupt_gzip},
      {"archive without the program",
       archive([&](const fs::path& t) { std::ofstream(t / "VERSION.txt") << "2.0.80"; })},
      {"program too deep", archive([&](const fs::path& t) {
         fs::create_directories(t / "a/b");
         std::ofstream(t / "a/b/brivanta") << new_program;
       })},
      {"program is a link", archive([&](const fs::path& t) { fs::create_symlink("/bin/sh", t / "brivanta"); })},
      {"program is not executable", archive([&](const fs::path& t) { std::ofstream(t / "brivanta") << "just text"; })},
  };
  for (const auto& [name, package] : cases) {
    auto r = make_installer(program)->install(package);
    EXPECT_FALSE(r) << name;
    // Even after refusals, the program still holds its exact original bytes.
    EXPECT_EQ(read_text(program), old_program) << name;
    EXPECT_EQ(folder_entries(), std::vector<std::string>{"brivanta"}) << name;
  }
}

TEST(RunningExecutable, IsThisTestProgram) {
  auto self = running_executable();
  ASSERT_TRUE(self) << self.error();
  EXPECT_TRUE(self->is_absolute());
  EXPECT_TRUE(fs::is_regular_file(*self));
  // The binary's file name is expected to contain `test`, which ties the resolved path to this
  // test program and not to some other executable.
  EXPECT_NE(self->filename().string().find("test"), std::string::npos) << *self;
}

}  // namespace
}  // namespace brivanta::platform
