#include "support/utf8.h"

#include <gtest/gtest.h>

namespace brivanta {
namespace {

TEST(Utf8, ValidityAndLossyReplacement) {
  const std::string R = "\xEF\xBF\xBD";
  struct Case {
    std::string bytes;
    bool valid;
    std::string lossy;
  };
  const Case cases[] = {
      {"", true, ""},
      {"plain ascii", true, "plain ascii"},
      {"ação \xF0\x9F\x93\x81 \xE2\x82\xAC", true, "ação \xF0\x9F\x93\x81 \xE2\x82\xAC"},
      {"\xF4\x8F\xBF\xBF", true, "\xF4\x8F\xBF\xBF"},  // U+10FFFF
      {"a\xFF"
       "b",
       false, "a" + R + "b"},
      {"\xC3\x28", false, R + "("},                // truncated two-byte form
      {"\xC0\xAF", false, R + R},                  // overlong "/"
      {"\xE0\x80\xAF", false, R + R + R},          // overlong three-byte form
      {"\xED\xA0\x80", false, R + R + R},          // surrogate
      {"\xF4\x90\x80\x80", false, R + R + R + R},  // above U+10FFFF
      {"\xE2\x82", false, R},                      // cut short at the end: one maximal subpart
      {"\xF0\x9F\x93"
       "x",
       false, R + "x"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << c.bytes;
    EXPECT_EQ(utf8_lossy(c.bytes), c.lossy) << c.bytes;
  }
}

}  // namespace
}  // namespace brivanta
