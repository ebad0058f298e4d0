// JSON written straight into text, for results too large to build as a JSON value first.
#pragma once
#include <string>
#include <string_view>

namespace brivanta {

// A value already written as JSON text (one complete JSON value, UTF-8): passed on as it is.
struct JsonText {
  std::string text;
};

// Appends `utf8` as a JSON string, with the bytes nlohmann::json's dump() gives for it: the short
// escapes for the quote, the backslash, \b, \f, \n, \r and \t, "\u00xx" for the other control
// characters, everything else as it is. Ill-formed UTF-8 is written as utf8_lossy() reads it.
void append_json_string(std::string& out, std::string_view utf8);

}  // namespace brivanta
