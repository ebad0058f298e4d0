// glibc 2.36 has no wrapper for openat2: it is called through syscall(2).
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "platform/file_open.h"

namespace brivanta::platform {
namespace fs = std::filesystem;

namespace {

// Set once the system answered that it has no openat2: every open walks from then on.
std::atomic<bool> openat2_missing{false};

// Absolute, and every component a plain name: what a canonical path is.
bool plain_components(const fs::path& path) {
  if (!path.is_absolute() || !path.has_root_directory() || !path.root_name().empty()) return false;
  for (const fs::path& component : path.relative_path()) {
    if (component.empty() || component == "." || component == "..") return false;
  }
  return true;
}

std::expected<Fd, int> by_openat2(const fs::path& path, int flags) {
  open_how how{};
  // RESOLVE_NO_SYMLINKS refuses a link in the last place too, unless O_NOFOLLOW with O_PATH asks
  // for the link itself: that flag is the walk's business.
  int asked = (flags & ~O_NOFOLLOW) | O_CLOEXEC;
  // openat2 refuses, where open ignores, the flags that mean nothing with O_PATH.
  if (asked & O_PATH) asked &= O_PATH | O_DIRECTORY | O_CLOEXEC;
  how.flags = static_cast<uint64_t>(asked);
  how.resolve = RESOLVE_NO_SYMLINKS;
  for (;;) {
    const long fd = ::syscall(SYS_openat2, AT_FDCWD, path.c_str(), &how, sizeof how);
    if (fd >= 0) return Fd(static_cast<int>(fd));
    if (errno != EINTR) return std::unexpected(errno);
  }
}

}  // namespace

std::expected<Fd, int> open_entry_without_link(int folder, const char* name, int flags) {
  for (;;) {
    Fd fd(::openat(folder, name, flags | O_NOFOLLOW | O_CLOEXEC));
    if (fd.get() >= 0) {
      // O_PATH with O_NOFOLLOW opens a link itself instead of failing.
      if (flags & O_PATH) {
        struct stat st {};
        if (::fstat(fd.get(), &st) != 0) return std::unexpected(errno);
        if (S_ISLNK(st.st_mode)) return std::unexpected(ELOOP);
      }
      return fd;
    }
    int err = errno;
    if (err == EINTR) continue;
    // With O_DIRECTORY a link answers ENOTDIR: say that it was a link.
    if (err == ENOTDIR && (flags & O_DIRECTORY)) {
      struct stat st {};
      if (::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) err = ELOOP;
    }
    return std::unexpected(err);
  }
}

std::expected<Fd, int> open_without_links_walk(const fs::path& path, int flags) {
  if (!plain_components(path)) return std::unexpected(EINVAL);
  const fs::path below_root = path.relative_path();
  if (below_root.empty()) {
    Fd root(::open("/", flags | O_CLOEXEC));
    if (root.get() < 0) return std::unexpected(errno);
    return root;
  }
  Fd folder(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (folder.get() < 0) return std::unexpected(errno);
  const auto last = std::prev(below_root.end());
  for (auto it = below_root.begin(); it != last; ++it) {
    auto next = open_entry_without_link(folder.get(), it->c_str(), O_PATH | O_DIRECTORY);
    if (!next) return next;
    folder = std::move(*next);
  }
  return open_entry_without_link(folder.get(), last->c_str(), flags);
}

std::expected<Fd, int> open_without_links(const fs::path& path, int flags) {
  if (!plain_components(path)) return std::unexpected(EINVAL);
  if (!openat2_missing.load(std::memory_order_relaxed)) {
    auto opened = by_openat2(path, flags);
    if (opened || (opened.error() != ENOSYS && opened.error() != EPERM)) return opened;
    // ENOSYS: the kernel or a sandbox's filter does not know the call; EPERM: a filter refuses
    // it (or the file does, and the walk says so again).
    if (opened.error() == ENOSYS) openat2_missing.store(true, std::memory_order_relaxed);
  }
  return open_without_links_walk(path, flags);
}

}  // namespace brivanta::platform
