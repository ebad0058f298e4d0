#include "office/ipc_text.h"

namespace brivanta::office {

namespace {

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// The code point at `at` and its length in bytes; an ill-formed byte counts as one character
// that is not white space.
std::pair<char32_t, std::size_t> decode_at(std::string_view s, std::size_t at) {
  const auto b0 = static_cast<unsigned char>(s[at]);
  std::size_t n = b0 < 0x80 ? 1 : (b0 & 0xE0) == 0xC0 ? 2 : (b0 & 0xF0) == 0xE0 ? 3 : (b0 & 0xF8) == 0xF0 ? 4 : 0;
  if (n == 0 || at + n > s.size()) return {0xFFFD, 1};
  if (n == 1) return {b0, 1};
  char32_t c = n == 2 ? (b0 & 0x1F) : n == 3 ? (b0 & 0x0F) : (b0 & 0x07);
  for (std::size_t k = 1; k < n; ++k) {
    const auto b = static_cast<unsigned char>(s[at + k]);
    if ((b & 0xC0) != 0x80) return {0xFFFD, 1};
    c = (c << 6) | (b & 0x3F);
  }
  return {c, n};
}

}  // namespace

std::size_t skip_unicode_white_space(std::string_view text, std::size_t at) {
  while (at < text.size()) {
    auto [c, n] = decode_at(text, at);
    if (!is_white_space(c)) break;
    at += n;
  }
  return at;
}

std::string json_string_field(std::string_view text, std::string_view key) {
  std::string needle;
  needle.reserve(key.size() + 2);
  needle += '"';
  needle += key;
  needle += '"';
  const std::size_t found = text.find(needle);
  if (found == std::string_view::npos) return {};
  const std::size_t colon = text.find(':', found + needle.size());
  if (colon == std::string_view::npos) return {};
  const std::size_t open = skip_unicode_white_space(text, colon + 1);
  if (open >= text.size() || text[open] != '"') return {};
  const std::size_t close = text.find('"', open + 1);
  if (close == std::string_view::npos) return {};
  return std::string(text.substr(open + 1, close - open - 1));
}

std::string json_quote(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for (char c : text) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += c;
    }
  }
  out += '"';
  return out;
}

bool mentions_sharepoint(std::string_view text) {
  // Lower-casing ASCII letters is enough: the only other characters whose lower case holds an
  // ASCII letter are U+212A (to "k", not in the word) and U+0130 (to "i" followed by U+0307,
  // which can never stand before the "n" of the word).
  static constexpr std::string_view WORD = "sharepoint";
  if (text.size() < WORD.size()) return false;
  for (std::size_t i = 0; i + WORD.size() <= text.size(); ++i) {
    std::size_t k = 0;
    while (k < WORD.size()) {
      char c = text[i + k];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      if (c != WORD[k]) break;
      ++k;
    }
    if (k == WORD.size()) return true;
  }
  return false;
}

}  // namespace brivanta::office
