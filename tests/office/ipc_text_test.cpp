#include "office/ipc_text.h"

#include <gtest/gtest.h>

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

TEST(JsonQuote, EscapesExactlyFiveCharacters) {
  EXPECT_EQ(json_quote(""), "\"\"");
  EXPECT_EQ(json_quote("a\tb\"c\\d\ne\rf"), R"("a\tb\"c\\d\ne\rf")");
  // Other control characters and non-ASCII letters are copied unchanged; no \u escapes.
  EXPECT_EQ(json_quote("\x01\xC3\xA9/\x7F"), "\"\x01\xC3\xA9/\x7F\"");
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
