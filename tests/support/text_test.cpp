#include "support/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

TEST(Utf8, DecodesCharactersAndIllFormedSubparts) {
  struct Case {
    std::string bytes;
    char32_t code_point;
    size_t length;
    bool valid;
  };
  const Case cases[] = {
      {"a", U'a', 1, true},
      {"\xC3\xA7", U'\u00E7', 2, true},
      {"\xE2\x80\xA8x", U'\u2028', 3, true},
      {"\xF0\x9F\x93\x81", U'\U0001F4C1', 4, true},
      {"\xC0\xA0", 0xFFFD, 1, false},      // overlong space
      {"\xE2\x80", 0xFFFD, 2, false},      // cut short
      {"\xED\xA0\x80", 0xFFFD, 1, false},  // surrogate
      {"\x80", 0xFFFD, 1, false},
  };
  for (const auto& c : cases) {
    const Utf8Char ch = decode_utf8_at(c.bytes, 0);
    EXPECT_EQ(ch.code_point, c.code_point) << c.bytes;
    EXPECT_EQ(ch.length, c.length) << c.bytes;
    EXPECT_EQ(ch.valid, c.valid) << c.bytes;
  }
}

TEST(Text, TrimsAndSplitsOnUnicodeWhiteSpace) {
  const std::string nbsp = "\xC2\xA0", ideographic = "\xE3\x80\x80", line_sep = "\xE2\x80\xA8";
  struct Case {
    std::string text;
    std::string trimmed;
    std::vector<std::string> words;
  };
  const std::vector<Case> cases = {
      {"", "", {}},
      {" \t\r\n", "", {}},
      {"a", "a", {"a"}},
      {"  GET  /x \r", "GET  /x", {"GET", "/x"}},
      {nbsp + "a" + ideographic + "b" + line_sep, "a" + ideographic + "b", {"a", "b"}},
      {"\x85x\xC2\x85", "\x85x", {"\x85x"}},  // a lone 0x85 byte is no NEL; U+0085 is
      {"\xFF \xFF", "\xFF \xFF", {"\xFF", "\xFF"}},
      {"\xC0\xA0"
       "a",
       "\xC0\xA0"
       "a",
       {"\xC0\xA0"
        "a"}},  // an overlong space is no space
      {"a\xE2\x80", "a\xE2\x80", {"a\xE2\x80"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(trim_white_space(c.text), c.trimmed) << c.text;
    const auto words = split_white_space(c.text);
    EXPECT_EQ(std::vector<std::string>(words.begin(), words.end()), c.words) << c.text;
  }
  EXPECT_EQ(split_white_space("a b c", 2), (std::vector<std::string_view>{"a", "b"}));
  EXPECT_EQ(skip_white_space("x " + nbsp + "y", 1), 4u);
  EXPECT_EQ(skip_white_space("x ", 1), 2u);
}

TEST(Text, SplitsAtASeparator) {
  using V = std::vector<std::string_view>;
  struct Case {
    std::string_view in;
    V kept;
    V dropped;
  } cases[] = {
      {"a,b", {"a", "b"}, {"a", "b"}}, {"a,,b,", {"a", "", "b", ""}, {"a", "b"}}, {",", {"", ""}, {}}, {"", {""}, {}},
      {"abc", {"abc"}, {"abc"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(split(c.in, ','), c.kept) << c.in;
    EXPECT_EQ(split(c.in, ',', EmptyPieces::drop), c.dropped) << c.in;
  }
}

TEST(Text, ParsesDecimalsOfDigitsOnly) {
  struct Case {
    std::string_view in;
    uint64_t max;
    std::optional<uint64_t> out;
  } cases[] = {
      {"0", UINT64_MAX, 0},
      {"007", UINT64_MAX, 7},
      {"18446744073709551615", UINT64_MAX, UINT64_MAX},
      {"18446744073709551616", UINT64_MAX, std::nullopt},
      {"99999999999999999999999", UINT64_MAX, std::nullopt},
      {"12", 12, 12},
      {"13", 12, std::nullopt},
      {"", UINT64_MAX, std::nullopt},
      {"+1", UINT64_MAX, std::nullopt},
      {"-1", UINT64_MAX, std::nullopt},
      {" 1", UINT64_MAX, std::nullopt},
      {"1 ", UINT64_MAX, std::nullopt},
      {"1a", UINT64_MAX, std::nullopt},
      {"0x1", UINT64_MAX, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_decimal(c.in, c.max), c.out) << c.in;
}

TEST(Text, AsciiCaseLeavesOtherBytesAlone) {
  EXPECT_EQ(ascii_lower("ÁbC-\xC3\x89Z"), "Ábc-\xC3\x89z");
  EXPECT_EQ(ascii_upper('q'), 'Q');
  EXPECT_EQ(ascii_upper('\xE9'), '\xE9');
  EXPECT_TRUE(equals_ignore_ascii_case("Content-Length", "content-LENGTH"));
  EXPECT_FALSE(equals_ignore_ascii_case("\xC3\x89", "\xC3\xA9"));  // É and é differ beyond ASCII
  EXPECT_FALSE(equals_ignore_ascii_case("ab", "abc"));
  EXPECT_TRUE(contains_ignore_ascii_case("https://contoso.SharePoint.com/x", "sharepoint"));
  EXPECT_FALSE(contains_ignore_ascii_case("share point", "sharepoint"));
  EXPECT_FALSE(contains_ignore_ascii_case("sharepoin", "sharepoint"));
}

}  // namespace
}  // namespace brivanta
