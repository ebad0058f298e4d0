#include "transfers/unique_names.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>

#include "support/text.h"

namespace brivanta::transfers {

std::string_view file_extension(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  return name.substr(dot + 1);
}

std::string with_part_extension(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::string(name) + ".part";
  return std::string(name.substr(0, dot)) + ".part";
}

bool NameSet::contains(std::string_view name) const {
  return std::any_of(taken_.begin(), taken_.end(),
                     [&](const std::string& t) { return equals_ignore_ascii_case(t, name); });
}

std::string NameSet::unique(std::string_view name) const {
  if (!contains(name)) return std::string(name);
  const std::size_t dot = name.rfind('.');
  const bool has_ext = dot != std::string_view::npos && dot != 0;
  const std::string_view stem = has_ext ? name.substr(0, dot) : name;
  const std::string_view ext = has_ext ? name.substr(dot) : std::string_view();
  for (unsigned n = 2;; ++n) {
    std::string candidate = std::string(stem) + " (" + std::to_string(n) + ")" + std::string(ext);
    if (!contains(candidate)) return candidate;
  }
}

std::expected<std::filesystem::path, std::error_code> create_fresh_dir(const std::filesystem::path& parent,
                                                                       const std::string& stamp) {
  for (unsigned n = 1;; ++n) {
    std::filesystem::path dir = parent / (n == 1 ? stamp : stamp + "-" + std::to_string(n));
    if (::mkdir(dir.c_str(), 0700) == 0) return dir;
    if (errno != EEXIST || n >= 100000) return std::unexpected(std::error_code(errno, std::generic_category()));
  }
}

std::string stamp_for(uint64_t unix_ms) {
  return std::to_string(unix_ms) + "-" + std::to_string(static_cast<uint32_t>(::getpid()));
}

std::string error_text(const std::error_code& ec) {
  return ec.message();
}

std::optional<uint64_t> leading_stamp_number(std::string_view folder_name) {
  std::string_view digits = folder_name.substr(0, folder_name.find('-'));
  if (digits.starts_with('+')) digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  uint64_t value = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

}  // namespace brivanta::transfers
