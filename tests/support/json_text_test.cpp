#include "support/json_text.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/text.h"

namespace brivanta {
namespace {

std::string written(std::string_view s) {
  std::string out = "x";  // appends, never replaces
  append_json_string(out, s);
  return out.substr(1);
}

// The same bytes as the JSON library's own text of the string.
TEST(JsonText, StringsAsTheJsonLibraryWritesThem) {
  std::string every_control;
  for (int c = 0; c < 0x20; ++c) every_control.push_back(static_cast<char>(c));
  const std::string cases[] = {
      "",
      "plain text",
      every_control,
      std::string("nul \0 inside", 12),
      "\"quoted\" back\\slash /slash",
      "\x7F del",
      "Relat\xC3\xB3rio \xE2\x80\xA8 \xF0\x9F\x98\x80",
      "\\u0041 is no escape",
  };
  for (const std::string& s : cases) EXPECT_EQ(written(s), nlohmann::json(s).dump()) << nlohmann::json(s).dump();
}

TEST(JsonText, IllFormedBytesAsReplacementCharacters) {
  for (const std::string s : {"caf\xE9", "\xFF\xFE", "a\xC3", "\xED\xA0\x80 surrogate", "\xC0\xAF overlong"}) {
    EXPECT_EQ(written(s), nlohmann::json(utf8_lossy(s)).dump()) << s;
  }
}

// Values: compact, keys in the order they were written, ill-formed text replaced rather than
// making the writer throw.
TEST(JsonText, ValuesCompactInTheirOwnOrder) {
  nlohmann::ordered_json ordered;
  ordered["z"] = 1;
  ordered["a"] = nlohmann::json::array({true, nullptr, "x y"});
  ordered["m"] = nlohmann::json::object();
  EXPECT_EQ(json_text(ordered), R"({"z":1,"a":[true,null,"x y"],"m":{}})");
  EXPECT_EQ(json_text(nlohmann::json{{"b", 2}, {"a", "caf\xE9"}}),
            std::string(R"({"a":"caf)") + "\xEF\xBF\xBD" + R"(","b":2})");
  EXPECT_EQ(json_string_text("a\"b\tc\xFF"), "\"a\\\"b\\tc\xEF\xBF\xBD\"");
}

}  // namespace
}  // namespace brivanta
