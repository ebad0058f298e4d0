#include "transfers/file_age.h"

#include <fcntl.h>
#include <sys/stat.h>

#include "support/fd_io.h"
#include "support/text.h"
#include "transfers/unique_names.h"

namespace brivanta::transfers {

bool has_part_extension(std::string_view name) {
  const std::string_view ext = file_extension(name);
  return equals_ignore_ascii_case(ext, "part");
}

bool written_more_than_before(const std::filesystem::path& file, uint64_t now_ms, uint64_t limit_secs) {
  struct stat st {};
  if (::lstat(file.c_str(), &st) != 0) return false;
  const __int128 modified_ns = static_cast<__int128>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
  const __int128 now_ns = static_cast<__int128>(now_ms) * 1'000'000;
  if (modified_ns > now_ns) return false;
  return now_ns - modified_ns > static_cast<__int128>(limit_secs) * 1'000'000'000;
}

std::optional<std::string> read_marker_file(const std::filesystem::path& file) {
  constexpr std::size_t max_size = 1 << 20;
  auto text = read_small_file(file, max_size, O_NOFOLLOW);
  if (!text) return std::nullopt;
  return std::move(*text);
}

}  // namespace brivanta::transfers
