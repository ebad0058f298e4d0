// Ages of the files the clean-up passes look at: temporary ".part" files and their last writes.
#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace brivanta::transfers {

// The extension (text after the last ".", none for ".part") equals "part" in any ASCII case.
bool has_part_extension(std::string_view name);

// True when `file` (not followed when it is a link) was last written more than `limit_secs`
// before `now_ms`. A time after now, or one that cannot be read, is never stale.
bool written_more_than_before(const std::filesystem::path& file, uint64_t now_ms, uint64_t limit_secs);

// The whole content of a small marker file ("meta.json"); none when it is missing, a link, not
// a regular file, larger than 1 MiB or unreadable.
std::optional<std::string> read_marker_file(const std::filesystem::path& file);

}  // namespace brivanta::transfers
