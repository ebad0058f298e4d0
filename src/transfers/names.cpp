#include "transfers/names.h"

#include <array>

#include "support/percent.h"

namespace brivanta::transfers {
namespace {

bool reserved_ascii(unsigned char c) {
  switch (c) {
    case '"':
    case '*':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '\\':
    case '|':
      return true;
    default:
      return c < 0x20 || c == 0x7F;
  }
}

// Length of the Unicode White_Space character that `s` begins with, or 0. The control
// characters among them never reach this test: they are "_" by then.
std::size_t white_space_at(std::string_view s) {
  auto b = [&](std::size_t i) { return i < s.size() ? static_cast<unsigned char>(s[i]) : 0u; };
  if (b(0) == 0x20) return 1;
  if (b(0) == 0xC2 && b(1) == 0xA0) return 2;                  // U+00A0
  if (b(0) == 0xE1 && b(1) == 0x9A && b(2) == 0x80) return 3;  // U+1680
  if (b(0) == 0xE2 && b(1) == 0x80 && (b(2) <= 0x8A || b(2) == 0xA8 || b(2) == 0xA9 || b(2) == 0xAF) && b(2) >= 0x80)
    return 3;                                                  // U+2000–U+200A, U+2028, U+2029, U+202F
  if (b(0) == 0xE2 && b(1) == 0x81 && b(2) == 0x9F) return 3;  // U+205F
  if (b(0) == 0xE3 && b(1) == 0x80 && b(2) == 0x80) return 3;  // U+3000
  return 0;
}

bool only_white_space(std::string_view s) {
  while (!s.empty()) {
    const std::size_t n = white_space_at(s);
    if (n == 0) return false;
    s.remove_prefix(n);
  }
  return true;
}

bool is_device_name(std::string_view upper) {
  static constexpr std::array<std::string_view, 4> plain = {"CON", "PRN", "AUX", "NUL"};
  for (auto n : plain) {
    if (upper == n) return true;
  }
  return upper.size() == 4 && (upper.starts_with("COM") || upper.starts_with("LPT")) && upper[3] >= '1' &&
         upper[3] <= '9';
}

}  // namespace

std::string replace_invalid_file_name_chars(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    if (c < 0x80) {
      out.push_back(reserved_ascii(c) ? '_' : static_cast<char>(c));
    } else if (c == 0xC2 && i + 1 < name.size() && static_cast<unsigned char>(name[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(name[i + 1]) <= 0x9F) {
      out.push_back('_');  // U+0080–U+009F
      ++i;
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

std::string sanitize_zip_file_name(std::string_view name) {
  std::string out = replace_invalid_file_name_chars(name);
  while (!out.empty() && (out.back() == ' ' || out.back() == '.')) out.pop_back();
  if (only_white_space(out)) return "file";
  return out;
}

std::string sanitize_file_name(std::string_view name) {
  std::string out = sanitize_zip_file_name(name);
  // The stem is what comes before the last full stop, unless that stop is the first character.
  const std::size_t dot = out.rfind('.');
  std::string stem = (dot == std::string::npos || dot == 0) ? out : out.substr(0, dot);
  for (char& c : stem) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  if (is_device_name(stem)) out.insert(out.begin(), '_');
  return out;
}

std::string encode_file_name(std::string_view text) {
  return percent_encode(text, FILE_NAME_ENCODE_SET);
}

}  // namespace brivanta::transfers
