#include "support/fd_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>

namespace brivanta {

namespace fs = std::filesystem;

int Fd::release() noexcept {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

void Fd::reset(int fd) noexcept {
  if (fd_ >= 0 && fd_ != fd) ::close(fd_);
  fd_ = fd;
}

FolderListing open_listing(Fd folder) {
  FolderListing listing(::fdopendir(folder.get()));
  if (listing) {
    folder.release();
  } else {
    const int err = errno;
    folder.reset();
    errno = err;
  }
  return listing;
}

std::string errno_text(int err) {
  return std::generic_category().message(err);
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

std::expected<std::size_t, int> read_up_to(int fd, char* out, std::size_t length) {
  std::size_t got = 0;
  while (got < length) {
    const ssize_t n = ::read(fd, out + got, length - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(errno);
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return got;
}

std::expected<std::string, int> read_all(int fd, std::size_t max_bytes) {
  std::string text;
  char chunk[65536];
  for (;;) {
    auto n = read_up_to(fd, chunk, sizeof chunk);
    if (!n) return std::unexpected(n.error());
    if (*n > max_bytes - text.size()) return std::unexpected(EFBIG);
    text.append(chunk, *n);
    if (*n < sizeof chunk) return text;
  }
}

std::expected<std::string, int> read_small_file(const fs::path& path, std::size_t max_bytes, int extra_flags) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | extra_flags));
  if (fd.get() < 0) return std::unexpected(errno);
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return std::unexpected(errno);
  if (!S_ISREG(st.st_mode)) return std::unexpected(EINVAL);
  if (static_cast<uint64_t>(st.st_size) > max_bytes) return std::unexpected(EFBIG);
  std::string text(static_cast<std::size_t>(st.st_size), '\0');
  auto got = read_up_to(fd.get(), text.data(), text.size());
  if (!got) return std::unexpected(got.error());
  text.resize(*got);
  return text;
}

std::expected<void, int> replace_file(const fs::path& target, std::string_view bytes, mode_t mode) {
  fs::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  std::string temp = target.string() + ".tmp-XXXXXX";
  Fd fd(::mkostemp(temp.data(), O_CLOEXEC));  // mode 0600 by itself, a new name
  if (fd.get() < 0) return std::unexpected(errno);
  bool ok = (mode == 0600 || ::fchmod(fd.get(), mode) == 0) && write_all(fd.get(), bytes) && ::fsync(fd.get()) == 0;
  int err = errno;
  // Closed here, for its error: a write may fail only then.
  if (::close(fd.release()) != 0 && ok) {
    ok = false;
    err = errno;
  }
  // rename() replaces the file in one step.
  if (ok && ::rename(temp.c_str(), target.c_str()) != 0) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    ::unlink(temp.c_str());
    return std::unexpected(err);
  }
  if (const Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)); dir.get() >= 0) ::fsync(dir.get());
  return {};
}

bool ensure_private_folder(const fs::path& folder) {
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) {
    fs::create_directories(folder, ec);
    if (!fs::is_directory(folder, ec)) return false;
    ::chmod(folder.c_str(), 0700);
    return true;
  }
  struct stat st {};
  if (::stat(folder.c_str(), &st) == 0 && (st.st_mode & 077) != 0 && st.st_uid == ::getuid()) {
    ::chmod(folder.c_str(), st.st_mode & 0700);
  }
  return true;
}

}  // namespace brivanta
