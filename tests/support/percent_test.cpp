#include "support/percent.h"

#include <gtest/gtest.h>

#include <string_view>

namespace brivanta {
namespace {

std::string every_byte() {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  return all;
}

TEST(PercentEncode, SetsAndOptions) {
  static constexpr PercentEncodeSet FRAGMENT = URL_TARGET_ENCODE_SET.with("#");
  struct Case {
    std::string_view in;
    const PercentEncodeSet* set;
    PercentEncoding how;
    std::string_view out;
  } cases[] = {
      {"Relatório final/Q1 #2:x.docx", &DAV_PATH_ENCODE_SET, {}, "Relat%C3%B3rio%20final/Q1%20%232:x.docx"},
      {"Relatório final/Q1 #2:x.docx", &GRAPH_PATH_ENCODE_SET, {}, "Relat%C3%B3rio%20final/Q1%20%232%3Ax.docx"},
      {"a b.txt", &FILE_NAME_ENCODE_SET, {}, "a%20b%2Etxt"},
      {"x y+z*-._~", &FORM_ENCODE_SET, {.space_as_plus = true}, "x+y%2Bz*-._%7E"},
      {"x y", &FORM_ENCODE_SET, {}, "x%20y"},
      {"", &FORM_ENCODE_SET, {}, ""},
      // Escapes kept, every other "%" encoded.
      {"/a b%41%zz%4", &URL_TARGET_ENCODE_SET, {.keep_escapes = true}, "/a%20b%41%25zz%254"},
      {"%%4a%4G%", &URL_TARGET_ENCODE_SET, {.keep_escapes = true}, "%25%4a%254G%25"},
      {"%41", &URL_TARGET_ENCODE_SET, {}, "%2541"},
      {"?q={x}|[y]#z", &URL_TARGET_ENCODE_SET, {.keep_escapes = true}, "?q=%7Bx%7D%7C%5By%5D#z"},
      {"a#b", &FRAGMENT, {.keep_escapes = true}, "a%23b"},
  };
  for (const auto& c : cases) EXPECT_EQ(percent_encode(c.in, *c.set, c.how), c.out) << c.in;
}

TEST(PercentEncode, SetMembers) {
  for (int b = 0; b < 256; ++b) {
    const auto u = static_cast<unsigned char>(b);
    const char c = static_cast<char>(b);
    const bool alnum = std::isalnum(b) && b < 0x80;
    EXPECT_EQ(FILE_NAME_ENCODE_SET.contains(u), !alnum) << b;
    EXPECT_EQ(FORM_ENCODE_SET.contains(u), !alnum && std::string_view("*-._").find(c) == std::string_view::npos) << b;
    EXPECT_EQ(GRAPH_PATH_ENCODE_SET.contains(u), DAV_PATH_ENCODE_SET.contains(u) || c == ':') << b;
    const bool target = b <= 0x20 || b >= 0x7F || std::string_view("\"<>\\^`{|}[]%").find(c) != std::string_view::npos;
    EXPECT_EQ(URL_TARGET_ENCODE_SET.contains(u), target) << b;
    const std::string one(1, c);
    char hex[4];
    std::snprintf(hex, sizeof hex, "%%%02X", b);
    EXPECT_EQ(percent_encode(one, FILE_NAME_ENCODE_SET), alnum ? one : std::string(hex)) << b;
  }
}

TEST(PercentDecode, Lenient) {
  struct Case {
    std::string_view in;
    PercentDecoding how;
    std::string_view out;
  } cases[] = {
      {"%41%zz%4", {}, "A%zz%4"}, {"%4a%4A%e9", {}, "JJ\xE9"},
      {"%%41%", {}, "%A%"},       {"%00x", {}, std::string_view("\0x", 2)},
      {"a+b%2B", {}, "a+b+"},     {"a+b%2B", {.plus_as_space = true}, "a b+"},
      {"%2541", {}, "%41"},       {"", {}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(percent_decode(c.in, c.how), c.out) << c.in;
}

TEST(PercentDecode, UndoesEveryEncoding) {
  const std::string all = every_byte() + "%41%zz";
  for (const PercentEncodeSet* set :
       {&DAV_PATH_ENCODE_SET, &GRAPH_PATH_ENCODE_SET, &FILE_NAME_ENCODE_SET, &URL_TARGET_ENCODE_SET}) {
    EXPECT_EQ(percent_decode(percent_encode(all, *set)), all);
  }
  EXPECT_EQ(percent_decode(percent_encode(all, FORM_ENCODE_SET, {.space_as_plus = true}), {.plus_as_space = true}),
            all);
}

}  // namespace
}  // namespace brivanta
