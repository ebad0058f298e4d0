#include "auth/text.h"

#include <cstdint>

namespace brivanta::auth {
namespace {

bool is_white_space(uint32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Decodes the well-formed sequence of `len` bytes at `p` (lead byte checked by the caller).
uint32_t decode(const unsigned char* p, size_t len) {
  if (len == 1) return p[0];
  uint32_t c = p[0] & (0x7F >> len);
  for (size_t i = 1; i < len; ++i) c = (c << 6) | (p[i] & 0x3F);
  return c;
}

size_t sequence_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 0;
}

}  // namespace

std::string_view trim_white_space(std::string_view text) {
  auto bytes = [&] { return reinterpret_cast<const unsigned char*>(text.data()); };
  while (!text.empty()) {
    size_t len = sequence_length(bytes()[0]);
    if (len == 0 || len > text.size() || !is_white_space(decode(bytes(), len))) break;
    text.remove_prefix(len);
  }
  while (!text.empty()) {
    // Step back over continuation bytes to the last lead byte.
    size_t start = text.size() - 1;
    while (start > 0 && (bytes()[start] & 0xC0) == 0x80 && text.size() - start < 4) --start;
    size_t len = sequence_length(bytes()[start]);
    if (len == 0 || start + len != text.size() || !is_white_space(decode(bytes() + start, len))) break;
    text.remove_suffix(len);
  }
  return text;
}

std::vector<std::string_view> split_white_space(std::string_view text, size_t max_words) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  // Length of the white-space character at `i`, 0 when there is none there.
  auto white_at = [&](size_t i) -> size_t {
    size_t len = sequence_length(bytes[i]);
    if (len == 0 || i + len > text.size() || !is_white_space(decode(bytes + i, len))) return 0;
    return len;
  };
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < text.size() && words.size() < max_words) {
    while (i < text.size()) {
      const size_t len = white_at(i);
      if (len == 0) break;
      i += len;
    }
    const size_t start = i;
    while (i < text.size() && white_at(i) == 0) ++i;
    if (i > start) words.push_back(text.substr(start, i - start));
  }
  return words;
}

bool equals_ignore_ascii_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && ascii_lower(a) == ascii_lower(b);
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace brivanta::auth
