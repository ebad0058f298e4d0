// Small text rules of the sign-in code.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace brivanta::auth {

// `text` without the Unicode white space (the White_Space property) at both ends.
std::string_view trim_white_space(std::string_view text);

// The first `max_words` words of `text`: the pieces between runs of that same white space.
std::vector<std::string_view> split_white_space(std::string_view text, size_t max_words);

// Equal length and equal bytes once ASCII letters are lower-cased.
bool equals_ignore_ascii_case(std::string_view a, std::string_view b);

// ASCII letters lower-cased, every other byte unchanged.
std::string ascii_lower(std::string_view text);

}  // namespace brivanta::auth
