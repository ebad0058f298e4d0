// File descriptors: an owner that closes one, the system's text for an errno value, whole reads
// and writes of a descriptor, a small file read whole, a whole file replaced in one step.
#pragma once
#include <dirent.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace brivanta {

// An open file descriptor (or none, -1), closed with the object.
class Fd {
 public:
  explicit Fd(int fd = -1) noexcept : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(Fd&& other) noexcept : fd_(other.release()) {}
  Fd& operator=(Fd&& other) noexcept {
    reset(other.release());
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;

  int get() const noexcept { return fd_; }
  // Hands the descriptor over to the caller, who closes it (for example to see close's error).
  int release() noexcept;
  // Closes what is held (close's error ignored) and holds `fd` instead.
  void reset(int fd = -1) noexcept;

 private:
  int fd_;
};

// A folder's listing, closed (and the descriptor it was read from with it) with the object.
struct FolderListingClose {
  void operator()(DIR* listing) const noexcept { ::closedir(listing); }
};
using FolderListing = std::unique_ptr<DIR, FolderListingClose>;

// The listing of the folder open at `folder`, which then owns the descriptor (::dirfd gives it
// back). On failure none, errno telling why, and the descriptor is closed.
FolderListing open_listing(Fd folder);

// The system's text for an errno value, e.g. "No such file or directory".
std::string errno_text(int err);

// Writes all of `bytes` to `fd`, retrying interrupted and partial writes. False on failure,
// with errno telling why (EIO when the system wrote nothing without saying why).
bool write_all(int fd, std::string_view bytes);

// Reads from `fd` until `length` bytes are in `out` or the file ends, retrying interrupted reads.
// The count read (below `length` only at the end of the file), or the errno value.
std::expected<std::size_t, int> read_up_to(int fd, char* out, std::size_t length);

// What is left to read from `fd`, up to its end, or the errno value (EFBIG past `max_bytes`).
std::expected<std::string, int> read_all(int fd, std::size_t max_bytes = SIZE_MAX);

// The content of the regular file at `path`, at most `max_bytes` long. Opened read-only with
// O_CLOEXEC, O_NONBLOCK and O_NOCTTY (a pipe or a device named there neither blocks nor becomes
// the terminal) and `extra_flags` (such as O_NOFOLLOW); its size is taken when it is opened.
// The error is the errno value: EINVAL for what is no regular file, EFBIG for a larger one.
std::expected<std::string, int> read_small_file(const std::filesystem::path& path, std::size_t max_bytes,
                                                int extra_flags = 0);

// Replaces `target` with `bytes`: written to a new temporary file beside it (of `mode`, whatever
// the umask, and a name of its own for every call, so writes at once never share one), synced,
// renamed over `target`, and the folder synced. A reader sees the old content or the new one, never a part.
// On failure the temporary file is gone, `target` is as it was, and the error is the errno value.
std::expected<void, int> replace_file(const std::filesystem::path& target, std::string_view bytes, mode_t mode = 0600);

// `folder` exists and only its owner may enter it: created with mode 0700, or a folder of this
// user stripped of its group and other bits. False when it cannot be made or is no folder.
bool ensure_private_folder(const std::filesystem::path& folder);

}  // namespace brivanta
