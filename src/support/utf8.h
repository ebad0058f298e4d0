// UTF-8 checks for texts that come from the file system or other byte sources.
#pragma once
#include <string>
#include <string_view>

namespace brivanta {

// True when `bytes` is well-formed UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

// `bytes` with every ill-formed sequence replaced by U+FFFD, one replacement per maximal ill-formed
// subpart (the usual "replacement of maximal subparts" practice).
std::string utf8_lossy(std::string_view bytes);

}  // namespace brivanta
