// The IPC endpoint's small text functions: the add-in sends flat JSON objects of plain strings,
// and the endpoint reads their fields and writes its replies as text.
#pragma once
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace brivanta::office {

// The value of the string field `key`: the first `"key"` anywhere in `text`, the first ':' after
// it, Unicode white space, then the characters between the next two double quotes, taken as they
// stand (escape sequences are not decoded). The empty text when any step finds nothing, or when
// the value is not a string.
std::string json_string_field(std::string_view text, std::string_view key);

// The string fields of a request text. A text that is JSON is read as JSON: the members of the
// top-level object whose values are strings, escapes decoded (the first of a repeated key
// counts, like the text search); a member of another type, a missing one, or any member of a
// text that is JSON but not an object, reads as empty. A text that is not JSON at all (a peer
// that writes Windows paths with their backslashes unescaped) is read with json_string_field.
class RequestFields {
 public:
  explicit RequestFields(std::string_view text);
  std::string get(std::string_view key) const;

 private:
  std::optional<std::map<std::string, std::string, std::less<>>> fields_;
  std::string text_;  // kept only when the text is not JSON
};

// `text` as a JSON string literal, quotes included, written as support/json_text.h writes every
// string: always a valid JSON string, non-ASCII characters copied as they are.
std::string json_quote(std::string_view text);

// True when the whole text, lower-cased, contains "sharepoint".
bool mentions_sharepoint(std::string_view text);

}  // namespace brivanta::office
