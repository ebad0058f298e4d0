#include "transfers/file_age.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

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
  constexpr off_t max_size = 1 << 20;
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> out;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= max_size) {
    std::string text(static_cast<std::size_t>(st.st_size), '\0');
    std::size_t got = 0;
    bool failed = false;
    while (got < text.size()) {
      const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) failed = true;
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    if (!failed) {
      text.resize(got);
      out = std::move(text);
    }
  }
  ::close(fd);
  return out;
}

}  // namespace brivanta::transfers
