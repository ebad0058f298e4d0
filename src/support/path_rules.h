// Comparing local paths whose spelling comes from outside: made canonical first, so that neither
// ".." nor a symbolic link leads out of a folder that looks like it holds them.
#pragma once
#include <filesystem>
#include <optional>

namespace brivanta {

// The absolute `path` with links resolved and "." and ".." removed, as far as it exists (the rest
// is kept as written); "dir/" names dir. None for a relative path or one that cannot be resolved.
std::optional<std::filesystem::path> canonical_absolute(const std::filesystem::path& path);

// True when `path` is `root` or lies below it, component by component (both canonical).
bool is_within(const std::filesystem::path& path, const std::filesystem::path& root);

}  // namespace brivanta
