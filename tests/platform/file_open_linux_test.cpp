#include "platform/file_open.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/openat2.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <fstream>
#include <functional>
#include <string>

#include "support/fd_io.h"
#include "testing/temp_dir.h"

namespace brivanta::platform {
namespace {

namespace fs = std::filesystem;

// A granted folder with a file, and beside it what a link could lead to.
struct FileOpenTest : ::testing::Test {
  void SetUp() override {
    fs::create_directories(base / "pasta/sub");
    fs::create_directories(outside);
    std::ofstream(base / "pasta/sub/doc.txt") << "original";
    std::ofstream(outside / "id_rsa") << "secret";
    fs::create_symlink(base / "pasta/sub/doc.txt", base / "pasta/sub/atalho.txt");
    fs::create_directory_symlink(base / "pasta/sub", base / "pasta/via");
    fs::create_directory_symlink(outside, base / "pasta/fora");
    fs::create_symlink(outside / "id_rsa", base / "pasta/chave");
    fs::create_symlink(base / "nada", base / "pasta/quebrado");
  }

  testing::TempDir tmp;
  // Made canonical, as the paths handed to the opener are.
  fs::path base = fs::canonical(tmp.path());
  fs::path outside = base / "ssh";
};

std::string read_from(const Fd& fd) {
  auto text = read_all(fd.get());
  return text ? *text : "read failed: " + errno_text(text.error());
}

using Opener = std::function<std::expected<Fd, int>(const fs::path&, int)>;

// Both ways of opening answer the same: the system's call where it has one, and the walk.
TEST_F(FileOpenTest, EveryLinkOnTheWayIsRefused) {
  struct Case {
    const char* label;
    fs::path path;
    int flags;
    int error;  // 0: opens
  };
  const Case cases[] = {
      {"a plain file", base / "pasta/sub/doc.txt", O_RDONLY, 0},
      {"a plain folder", base / "pasta/sub", O_RDONLY | O_DIRECTORY, 0},
      {"the root folder", "/", O_RDONLY | O_DIRECTORY, 0},
      {"a final link", base / "pasta/sub/atalho.txt", O_RDONLY, ELOOP},
      {"a final link, asked for its place only", base / "pasta/sub/atalho.txt", O_PATH, ELOOP},
      {"a final link, asked for the link itself", base / "pasta/sub/atalho.txt", O_PATH | O_NOFOLLOW, ELOOP},
      {"a final link to a folder", base / "pasta/via", O_RDONLY | O_DIRECTORY, ELOOP},
      {"a linked middle folder", base / "pasta/via/doc.txt", O_RDONLY, ELOOP},
      {"a link to outside", base / "pasta/chave", O_RDONLY, ELOOP},
      {"a linked folder outside", base / "pasta/fora/id_rsa", O_RDONLY, ELOOP},
      {"a dangling link", base / "pasta/quebrado", O_RDONLY, ELOOP},
      {"\"..\" back out of the folder", base / "pasta/sub/../../ssh/id_rsa", O_RDONLY, EINVAL},
      {"\".\"", base / "pasta/./sub/doc.txt", O_RDONLY, EINVAL},
      {"a trailing separator", base.string() + "/pasta/sub/", O_RDONLY, EINVAL},
      {"a relative path", "pasta/sub/doc.txt", O_RDONLY, EINVAL},
      {"the empty path", "", O_RDONLY, EINVAL},
      {"a missing file", base / "pasta/sub/nada.txt", O_RDONLY, ENOENT},
      {"a file as a folder", base / "pasta/sub/doc.txt/x", O_RDONLY, ENOTDIR},
  };
  const std::pair<const char*, Opener> openers[] = {{"openat2 or walk", open_without_links},
                                                    {"walk", open_without_links_walk}};
  for (const auto& [way, open] : openers) {
    for (const Case& c : cases) {
      auto fd = open(c.path, c.flags | O_NONBLOCK);
      if (c.error == 0) {
        ASSERT_TRUE(fd) << way << ", " << c.label << ": " << errno_text(fd.error());
        struct stat st {};
        ASSERT_EQ(::fstat(fd->get(), &st), 0);
        EXPECT_FALSE(S_ISLNK(st.st_mode)) << way << ", " << c.label;
        if (S_ISREG(st.st_mode)) {
          EXPECT_EQ(read_from(*fd), "original") << way << ", " << c.label;
        }
      } else {
        ASSERT_FALSE(fd) << way << ", " << c.label;
        EXPECT_EQ(fd.error(), c.error) << way << ", " << c.label << ": " << errno_text(fd.error());
      }
    }
  }
}

TEST_F(FileOpenTest, AnEntryOfAnOpenFolderIsNeverALink) {
  auto folder = open_without_links(base / "pasta", O_RDONLY | O_DIRECTORY);
  ASSERT_TRUE(folder);
  EXPECT_TRUE(open_entry_without_link(folder->get(), "sub", O_RDONLY | O_DIRECTORY));
  for (const char* name : {"via", "fora", "chave", "quebrado"}) {
    for (int flags : {O_RDONLY, O_RDONLY | O_DIRECTORY, O_PATH, O_PATH | O_DIRECTORY}) {
      auto entry = open_entry_without_link(folder->get(), name, flags);
      ASSERT_FALSE(entry) << name << " " << flags;
      EXPECT_EQ(entry.error(), ELOOP) << name << " " << flags;
    }
  }
}

// Where a sandbox's filter refuses openat2 (ENOSYS, or EPERM as some container profiles answer),
// the walk does the work: in a child whose filter makes openat2 fail so.
TEST_F(FileOpenTest, WithoutTheSystemCallTheWalkOpens) {
  for (const int refusal : {ENOSYS, EPERM}) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      sock_filter filter[] = {
          BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
          BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_openat2, 0, 1),
          BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | static_cast<unsigned>(refusal)),
          BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      };
      sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
      if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
        ::_exit(10);
      open_how how{};
      how.flags = O_RDONLY;
      if (::syscall(SYS_openat2, AT_FDCWD, "/", &how, sizeof how) >= 0 || errno != refusal) ::_exit(11);
      auto plain = open_without_links(base / "pasta/sub/doc.txt", O_RDONLY);
      if (!plain || read_from(*plain) != "original") ::_exit(12);
      auto linked = open_without_links(base / "pasta/via/doc.txt", O_RDONLY);
      if (linked || linked.error() != ELOOP) ::_exit(13);
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "refusal " << refusal;
  }
}

}  // namespace
}  // namespace brivanta::platform
