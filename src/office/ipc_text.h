// The IPC endpoint's small text functions: the add-in sends flat JSON objects of plain strings,
// and the endpoint reads their fields and writes its replies as text.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace brivanta::office {

// The value of the string field `key`: the first `"key"` anywhere in `text`, the first ':' after
// it, Unicode white space, then the characters between the next two double quotes, taken as they
// stand (escape sequences are not decoded). The empty text when any step finds nothing, or when
// the value is not a string.
std::string json_string_field(std::string_view text, std::string_view key);

// `text` between double quotes, with exactly backslash, double quote, TAB, LF and CR escaped;
// every other character is copied as it is.
std::string json_quote(std::string_view text);

// The position of the first character at or after `at` that is not Unicode white space (the
// White_Space property); `text` is UTF-8.
std::size_t skip_unicode_white_space(std::string_view text, std::size_t at);

// True when the whole text, lower-cased, contains "sharepoint".
bool mentions_sharepoint(std::string_view text);

}  // namespace brivanta::office
