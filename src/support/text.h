// The text rules every subsystem shares: UTF-8 decoding, Unicode white space, trimming and
// splitting, ASCII case. Texts are UTF-8 byte strings; none of these depend on the locale.
#pragma once
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brivanta {

// One character read from UTF-8: its code point and its length in bytes. An ill-formed sequence
// (overlong, a surrogate, above U+10FFFF, cut short) reads as `valid` false, with the length of
// its maximal ill-formed subpart (at least 1) and U+FFFD as the code point.
struct Utf8Char {
  char32_t code_point = 0;
  std::size_t length = 0;
  bool valid = false;
};

// The character at `at` (< text.size()).
Utf8Char decode_utf8_at(std::string_view text, std::size_t at);

// True when `bytes` is well-formed UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

// `bytes` with every ill-formed sequence replaced by U+FFFD, one replacement per maximal ill-formed
// subpart (the usual "replacement of maximal subparts" practice).
std::string utf8_lossy(std::string_view bytes);

// The Unicode White_Space property.
bool is_white_space(char32_t c);

// `text` without white space at both ends. An ill-formed byte is never white space.
std::string_view trim_white_space(std::string_view text);

// The position of the first character at or after `at` that is not white space.
std::size_t skip_white_space(std::string_view text, std::size_t at);

// The first `max_words` words of `text`: the pieces between runs of white space.
std::vector<std::string_view> split_white_space(std::string_view text,
                                                std::size_t max_words = std::numeric_limits<std::size_t>::max());

enum class EmptyPieces { keep, drop };

// The pieces of `text` between `separator` bytes, in order: "a,,b" gives "a", "", "b", and the
// empty text one empty piece. With EmptyPieces::drop the empty pieces are left out.
std::vector<std::string_view> split(std::string_view text, char separator, EmptyPieces empty = EmptyPieces::keep);

// `text` read as a decimal number made of ASCII digits only (no sign, no blank), if it is at most
// `max`; none for anything else (the empty text, any other character, a larger value).
std::optional<uint64_t> parse_decimal(std::string_view text, uint64_t max = UINT64_MAX);

// ASCII letters changed, every other byte unchanged.
constexpr char ascii_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
constexpr char ascii_upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
std::string ascii_lower(std::string_view text);

// Equal length and equal bytes once ASCII letters are lower-cased.
bool equals_ignore_ascii_case(std::string_view a, std::string_view b);

// True when `text` holds `word` (given in lower case) once ASCII letters are lower-cased.
bool contains_ignore_ascii_case(std::string_view text, std::string_view lower_word);

}  // namespace brivanta
