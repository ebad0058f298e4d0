// Writing files: a whole buffer to a file descriptor, a whole file replaced in one step.
#pragma once
#include <expected>
#include <filesystem>
#include <string_view>

namespace brivanta {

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
