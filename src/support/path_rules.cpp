#include "support/path_rules.h"

#include <algorithm>
#include <system_error>

namespace brivanta {
namespace fs = std::filesystem;

std::optional<fs::path> canonical_absolute(const fs::path& path) {
  if (!path.is_absolute()) return std::nullopt;
  std::error_code ec;
  fs::path c = fs::weakly_canonical(path, ec);
  if (ec) return std::nullopt;
  if (!c.has_filename() && c.has_relative_path()) c = c.parent_path();  // "dir/" names dir
  return c;
}

bool is_within(const fs::path& path, const fs::path& root) {
  auto [root_end, _] = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
  return root_end == root.end();
}

}  // namespace brivanta
