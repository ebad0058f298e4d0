#include "office/ipc_text.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace brivanta::office {
namespace {

TEST(JsonStringField, ReadsByPlainTextSearch) {
  struct Case {
    std::string text;
    std::string key;
    std::string value;
  };
  const std::vector<Case> cases = {
      {R"({"slug": "abc"})", "slug", "abc"},
      {R"({"slug" : "abc"})", "slug", "abc"},
      {"{\"slug\":\t\r\n \"abc\"}", "slug", "abc"},
      {"{\"slug\":\xC2\xA0\xE3\x80\x80\"abc\"}", "slug", "abc"},  // U+00A0 and U+3000 are white space
      {"{\"slug\":\xE2\x80\x8B\"abc\"}", "slug", ""},             // U+200B is not
      {R"({"slug":5})", "slug", ""},
      {R"({"slug":null})", "slug", ""},
      {R"({"other":"x"})", "slug", ""},
      {R"({"slug")", "slug", ""},
      {R"({"slug":)", "slug", ""},
      {R"({"slug":"abc)", "slug", ""},
      {R"({"slug":""})", "slug", ""},
      // Escapes are not decoded; an escaped quote ends the value after its backslash.
      {R"({"slug":"a\"b"})", "slug", "a\\"},
      {R"({"p":"C:\\x\ny"})", "p", "C:\\\\x\\ny"},
      // The first quoted occurrence of the key counts, even inside a value.
      {R"({"folder":"slug","n":1,"slug":"lib"})", "slug", ""},
      {R"({"a":"slug","b":"x","slug":"lib"})", "slug", "x"},
      // Anything may stand between the key and the first colon.
      {R"({"slug" x y : "v"})", "slug", "v"},
      {R"({"Slug":"v"})", "slug", ""},
      {"{\"nome\":\"Relatório é\"}", "nome", "Relatório é"},
  };
  for (const auto& c : cases) EXPECT_EQ(json_string_field(c.text, c.key), c.value) << c.text;
}

TEST(RequestFields, JsonIsDecodedAndOnlyOtherTextIsSearched) {
  struct Case {
    std::string text;
    std::string key;
    std::string value;
  };
  const std::vector<Case> cases = {
      // JSON: escapes decoded, the real top-level member counts.
      {R"({"slug": "abc"})", "slug", "abc"},
      {R"({"slug":"a\"b"})", "slug", "a\"b"},
      {R"({"p":"C:\\x\ny\u0001"})", "p", "C:\\x\ny\x01"},
      {R"({"n":"Relat\u00f3rio \ud83d\ude00"})", "n", "Relat\xC3\xB3rio \xF0\x9F\x98\x80"},
      {R"({"folder":"slug","n":1,"slug":"lib"})", "slug", "lib"},
      {R"({"a":{"slug":"inner"},"b":["slug","x"]})", "slug", ""},
      {R"({"a":{"slug":"inner"},"slug":"top"})", "slug", "top"},
      {R"({"slug":"first","slug":"second"})", "slug", "first"},
      {R"({"slug":1,"slug":"second"})", "slug", ""},
      // Not a string, missing, or not an object: empty, with no search of the text.
      {R"({"slug":5})", "slug", ""},
      {R"({"slug":null})", "slug", ""},
      {R"({"slug":{"x":"y"}})", "slug", ""},
      {R"({"other":"x"})", "slug", ""},
      {R"(["slug","x"])", "slug", ""},
      {R"("{\"slug\":\"x\"}")", "slug", ""},
      // Not JSON: the plain text search, escapes kept as they stand.
      {R"({"tempPath":"C:\Users\ana\doc.docx"})", "tempPath", R"(C:\Users\ana\doc.docx)"},
      {R"({"tempPath":"C:\Users\ana\doc.docx","slug":"a\"b"})", "slug", "a\\"},
      {R"({"slug": "abc")", "slug", "abc"},
      {R"({"slug":"x"} trailing)", "slug", "x"},
      {"", "slug", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(RequestFields(c.text).get(c.key), c.value) << c.text;
}

TEST(JsonQuote, EscapesSoThatEveryTextIsAValidJsonString) {
  EXPECT_EQ(json_quote(""), "\"\"");
  EXPECT_EQ(json_quote("a\tb\"c\\d\ne\rf"), R"("a\tb\"c\\d\ne\rf")");
  // The other control characters as \b, \f or \u00XX; DEL and non-ASCII letters are copied
  // unchanged; invalid UTF-8 becomes U+FFFD, so that the reply stays valid JSON.
  EXPECT_EQ(json_quote(std::string("\x01\b\f\x1f\0", 5)), R"("\u0001\b\f\u001f\u0000")");
  EXPECT_EQ(json_quote("\xC3\xA9/\x7F"), "\"\xC3\xA9/\x7F\"");
  EXPECT_EQ(json_quote("a\xFF\xC3"), "\"a\xEF\xBF\xBD\xEF\xBF\xBD\"");
  // Every character below U+0020, alone and among others, reads back as itself.
  for (int c = 0; c < 0x20; ++c) {
    const std::string text = "x" + std::string(1, static_cast<char>(c)) + "\xC3\xA9\"\\";
    const auto parsed = nlohmann::json::parse(json_quote(text), nullptr, false);
    ASSERT_TRUE(parsed.is_string()) << c;
    EXPECT_EQ(parsed.get<std::string>(), text) << c;
  }
}

TEST(MentionsSharePoint, AnyLetterCaseAnywhere) {
  EXPECT_TRUE(mentions_sharepoint("https://contoso.sharepoint.com/sites/x/a.docx"));
  EXPECT_TRUE(mentions_sharepoint(R"({"fileName":"Plano SHAREPOINT.docx"})"));
  EXPECT_TRUE(mentions_sharepoint("SharePoint"));
  EXPECT_TRUE(mentions_sharepoint("xxSharepOintyy"));
  EXPECT_FALSE(mentions_sharepoint("share point"));
  EXPECT_FALSE(mentions_sharepoint("sharepoin"));
  EXPECT_FALSE(mentions_sharepoint(""));
  // U+0130 lower-cases to "i" and a combining dot, which cannot stand before the "n".
  EXPECT_FALSE(mentions_sharepoint("sharepo\xC4\xB0nt"));
}

}  // namespace
}  // namespace brivanta::office
