// JSON as text, as the host writes it: compact (no blank, no line feed), keys in the order the
// value holds them, strings escaped as JSON requires (\", \\, \b, \f, \n, \r, \t, other characters
// below U+0020 as \u00xx, everything else as it is) and ill-formed UTF-8 replaced by U+FFFD, so
// that the text is always valid JSON and writing it never fails.
#pragma once
#include <nlohmann/json_fwd.hpp>

#include <string>
#include <string_view>

namespace brivanta {

// A value already written as JSON text (one complete JSON value, UTF-8): passed on as it is.
struct JsonText {
  std::string text;
};

std::string json_text(const nlohmann::ordered_json& value);
std::string json_text(const nlohmann::json& value);

// A JSON string literal of `text`, quotes included.
std::string json_string_text(std::string_view text);

// Appends `utf8` as a JSON string, with the bytes nlohmann::json's dump() gives for it: the short
// escapes for the quote, the backslash, \b, \f, \n, \r and \t, "\u00xx" for the other control
// characters, everything else as it is. Ill-formed UTF-8 is written as utf8_lossy() reads it.
// For results too large to build as a JSON value first.
void append_json_string(std::string& out, std::string_view utf8);

// The same without the quotes: what `utf8` becomes inside a JSON string. `utf8` must be well
// formed (the escapes of two texts one after the other are those of the joined text).
void append_json_escaped(std::string& out, std::string_view utf8);

}  // namespace brivanta
