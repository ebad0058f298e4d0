#include "support/text.h"

#include <charconv>
#include <cstdint>

namespace brivanta {

Utf8Char decode_utf8_at(std::string_view s, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<uint8_t>(s[k]); };
  const uint8_t b0 = byte(i);
  if (b0 < 0x80) return {b0, 1, true};
  std::size_t need = 0;
  uint8_t lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  char32_t c = 0;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
    c = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    c = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;  // overlong
    if (b0 == 0xED) hi = 0x9F;  // surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    c = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;  // overlong
    if (b0 == 0xF4) hi = 0x8F;  // above U+10FFFF
  } else {
    return {0xFFFD, 1, false};
  }
  for (std::size_t k = 1; k <= need; ++k) {
    const bool in_range =
        i + k < s.size() && (k == 1 ? (byte(i + k) >= lo && byte(i + k) <= hi) : (byte(i + k) & 0xC0) == 0x80);
    if (!in_range) return {0xFFFD, k, false};
    c = (c << 6) | (byte(i + k) & 0x3F);
  }
  return {c, need + 1, true};
}

bool is_valid_utf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    const Utf8Char ch = decode_utf8_at(bytes, i);
    if (!ch.valid) return false;
    i += ch.length;
  }
  return true;
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const Utf8Char ch = decode_utf8_at(bytes, i);
    if (ch.valid) {
      out.append(bytes.substr(i, ch.length));
    } else {
      out += "\xEF\xBF\xBD";
    }
    i += ch.length;
  }
  return out;
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

namespace {

// The length of the white-space character at `at`, 0 when there is none there.
std::size_t white_space_at(std::string_view text, std::size_t at) {
  const Utf8Char ch = decode_utf8_at(text, at);
  return ch.valid && is_white_space(ch.code_point) ? ch.length : 0;
}

}  // namespace

std::size_t skip_white_space(std::string_view text, std::size_t at) {
  while (at < text.size()) {
    const std::size_t n = white_space_at(text, at);
    if (n == 0) break;
    at += n;
  }
  return at;
}

std::string_view trim_white_space(std::string_view text) {
  // Forward only: the end of the last character that is not white space.
  const std::size_t begin = skip_white_space(text, 0);
  std::size_t end = begin;
  for (std::size_t i = begin; i < text.size();) {
    const Utf8Char ch = decode_utf8_at(text, i);
    i += ch.length;
    if (!ch.valid || !is_white_space(ch.code_point)) end = i;
  }
  return text.substr(begin, end - begin);
}

std::vector<std::string_view> split_white_space(std::string_view text, std::size_t max_words) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (words.size() < max_words) {
    i = skip_white_space(text, i);
    if (i >= text.size()) break;
    const std::size_t start = i;
    while (i < text.size() && white_space_at(text, i) == 0) i += decode_utf8_at(text, i).length;
    words.push_back(text.substr(start, i - start));
  }
  return words;
}

std::vector<std::string_view> split(std::string_view text, char separator, EmptyPieces empty) {
  std::vector<std::string_view> pieces;
  for (std::size_t start = 0;;) {
    const std::size_t end = std::min(text.find(separator, start), text.size());
    if (end > start || empty == EmptyPieces::keep) pieces.push_back(text.substr(start, end - start));
    if (end == text.size()) return pieces;
    start = end + 1;
  }
}

std::optional<uint64_t> parse_decimal(std::string_view text, uint64_t max) {
  uint64_t value = 0;
  const char* begin = text.data();
  const char* end = begin + text.size();
  // from_chars takes no sign for an unsigned type and stops at the first other character.
  const auto [at, error] = std::from_chars(begin, end, value);
  if (text.empty() || error != std::errc{} || at != end || value > max) return std::nullopt;
  return value;
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

bool equals_ignore_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

bool contains_ignore_ascii_case(std::string_view text, std::string_view lower_word) {
  if (lower_word.empty()) return true;
  for (std::size_t i = 0; i + lower_word.size() <= text.size(); ++i) {
    if (equals_ignore_ascii_case(text.substr(i, lower_word.size()), lower_word)) return true;
  }
  return false;
}

}  // namespace brivanta
