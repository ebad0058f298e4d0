// File descriptors: an owner that closes one, the system's text for an errno value, a whole
// buffer written to a descriptor, a whole file replaced in one step.
#pragma once
#include <expected>
#include <filesystem>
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

// The system's text for an errno value, e.g. "No such file or directory".
std::string errno_text(int err);

// Writes all of `bytes` to `fd`, retrying interrupted and partial writes. False on failure,
// with errno telling why (EIO when the system wrote nothing without saying why).
bool write_all(int fd, std::string_view bytes);

// Replaces `target` with `bytes`: written to a new temporary file beside it (mode 0600, a name
// of its own for every call, so writes at once never share one), synced, renamed over
// `target`, and the folder synced. A reader sees the old content or the new one, never a part.
// On failure the temporary file is gone, `target` is as it was, and the error is the errno value.
std::expected<void, int> replace_file(const std::filesystem::path& target, std::string_view bytes);

// `folder` exists and only its owner may enter it: created with mode 0700, or a folder of this
// user stripped of its group and other bits. False when it cannot be made or is no folder.
bool ensure_private_folder(const std::filesystem::path& folder);

}  // namespace brivanta
