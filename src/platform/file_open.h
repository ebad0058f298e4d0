// Opening a local path that was checked earlier exactly as it was checked: no symbolic link is
// followed on the way, so a link put in place of the file, or of a folder above it, after the
// check makes the open fail instead of leading somewhere else. The path is one made canonical
// before (absolute, without "." or ".."); what was opened is then read and looked at through
// the descriptor alone. Linux: openat2 with RESOLVE_NO_SYMLINKS, and where the system refuses
// that call (an older kernel, a sandbox's filter), a walk that opens each folder of the path
// inside the one before it (linux/file_open_linux.cpp).
#pragma once
#include <expected>
#include <filesystem>

#include "support/fd_io.h"

namespace brivanta::platform {

// Opens `path` with the open(2) `flags` (O_CLOEXEC is added; not for creating files). The error
// is the errno value: ELOOP when a component is a symbolic link, EINVAL for a path that is not
// absolute or has an empty, "." or ".." component, else what the system answered.
std::expected<Fd, int> open_without_links(const std::filesystem::path& path, int flags);

// The same by the folder-by-folder walk alone (what open_without_links falls back to).
std::expected<Fd, int> open_without_links_walk(const std::filesystem::path& path, int flags);

// The entry `name` (one name, no "/") of the open folder `folder` with `flags`; ELOOP when it
// is a symbolic link, which is never followed.
std::expected<Fd, int> open_entry_without_link(int folder, const char* name, int flags);

}  // namespace brivanta::platform
