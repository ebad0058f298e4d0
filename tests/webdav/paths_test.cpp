#include "webdav/paths.h"

#include <gtest/gtest.h>

#include "webdav/webdav_test_support.h"

namespace brivanta::webdav {
namespace {

TEST(RequestPaths, StripDavRoot) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"/Brivanta", "/"},
      {"/Brivanta/", "/"},
      {"/Brivanta/lib/a.docx", "/lib/a.docx"},
      {"/BrivantaX/y", "X/y"},
      {"/brivanta/x", "/brivanta/x"},
      {"/", "/"},
      {"/lib/a", "/lib/a"},
      {"/Briv", "/Briv"},
  };
  for (const auto& c : cases) EXPECT_EQ(strip_dav_root(c.in), c.out) << c.in;
}

TEST(RequestPaths, FromTargetToSegments) {
  struct Case {
    const char* target;
    const char* stripped;
    std::vector<std::string> segments;
  } cases[] = {
      {"/Brivanta/lib%20one/a%2Fb?x=%2F", "/lib one/a/b", {"lib one", "a", "b"}},
      {"/Brivanta//lib///a/b/", "//lib///a/b/", {"lib", "a", "b"}},
      {"", "/", {}},
      {"/Brivanta?q", "/", {}},
      {"/x/%FF%zz%4", "/x/\xEF\xBF\xBD%zz%4", {"x", "\xEF\xBF\xBD%zz%4"}},
      {"/a+b", "/a+b", {"a+b"}},
      {"http://localhost:8/Brivanta/lib/a?b", "/lib/a", {"lib", "a"}},
      {"http://localhost:8", "/", {}},
      {"not a uri", "/", {}},
      {"*", "*", {"*"}},
      {"/Brivanta/lib/%2e%2E/x", "/lib/../x", {"lib", "..", "x"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(stripped_request_path(c.target), c.stripped) << c.target;
    EXPECT_EQ(path_segments(stripped_request_path(c.target)), c.segments) << c.target;
  }
}

TEST(RequestPaths, DotSegments) {
  struct Case {
    std::vector<std::string> segments;
    bool dot;
  } cases[] = {
      {{"lib", "..", "x"}, true},
      {{"."}, true},
      {{"lib", "...", ".x", "x."}, false},
      {{}, false},
      // Graph reads '\\' as a separator too.
      {{"lib", "a\\..\\b"}, true},
      {{"lib", "..\\x.txt"}, true},
      {{"lib", "x\\."}, true},
      {{"lib", "\\..\\"}, true},
      {{"lib", "a\\b", "..x\\y.", "\\...\\"}, false},
  };
  for (const auto& c : cases) {
    std::string joined;
    for (const auto& s : c.segments) joined += "/" + s;
    EXPECT_EQ(has_dot_segment(c.segments), c.dot) << joined;
  }
}

TEST(XmlEscape, EntitiesAndCharactersXmlCannotCarry) {
  EXPECT_EQ(xml_escape("a&b<c>d\"e'f"), "a&amp;b&lt;c&gt;d&quot;e'f");
  EXPECT_EQ(xml_escape("&amp;"), "&amp;amp;");
  EXPECT_EQ(xml_escape("t\tl\nr\r"), "t\tl\nr\r");
  EXPECT_EQ(xml_escape(std::string("a\x01z\x1f", 4) + std::string(1, '\0')), "a\xEF\xBF\xBDz\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(xml_escape("Relatório \xE2\x82\xAC"), "Relatório \xE2\x82\xAC");
  // U+FFFE and U+FFFF are no XML characters; their neighbours U+FFFD and U+FFFC stay.
  EXPECT_EQ(xml_escape("a\xEF\xBF\xBE"
                       "b\xEF\xBF\xBF"
                       "c"),
            "a\xEF\xBF\xBD"
            "b\xEF\xBF\xBD"
            "c");
  EXPECT_EQ(xml_escape("\xEF\xBF\xBD\xEF\xBF\xBC"), "\xEF\xBF\xBD\xEF\xBF\xBC");
  // A lead byte EF cut short at the end passes as it is; what follows an escape is kept whole.
  EXPECT_EQ(xml_escape("x\xEF"), "x\xEF");
  EXPECT_EQ(xml_escape("x\xEF\xBF"), "x\xEF\xBF");
  EXPECT_EQ(xml_escape("\xEF\xBF\xBFtail&"), "\xEF\xBF\xBDtail&amp;");
  std::string appended = "kept<";
  append_xml_escaped(appended, "<&>");
  EXPECT_EQ(appended, "kept<&lt;&amp;&gt;");
  EXPECT_EQ(testing::xmllint_errors("<a>" + xml_escape("x\xEF\xBF\xBF\x01") + "</a>"), "");
}

TEST(RequestOrigin, LoopbackHostsOnlyAndNoWebPages) {
  struct Case {
    net::Headers headers;
    bool allowed;
  } cases[] = {
      {{{"host", "localhost"}}, true},
      {{{"host", "LocalHost:8080"}}, true},
      {{{"host", "127.0.0.1:53211"}}, true},
      {{{"host", "[::1]"}}, true},
      {{{"host", "[::1]:80"}}, true},
      {{{":authority", "127.0.0.1:1"}}, true},
      {{{":authority", "evil.example:80"}, {"host", "localhost"}}, false},
      {{{"host", "evil.example"}}, false},
      {{{"host", "localhost.evil.example"}}, false},
      {{{"host", "127.0.0.2"}}, false},
      {{{"host", "localhost:"}}, false},
      {{{"host", "localhost:8x"}}, false},
      {{{"host", "[::1]x"}}, false},
      {{}, false},
      {{{"host", "localhost"}, {"origin", "http://localhost:3000"}}, false},
      {{{"host", "localhost"}, {"Origin", "null"}}, false},
      // What a browser sends where it leaves Origin out (a navigation, a plain GET).
      {{{"host", "localhost"}, {"sec-fetch-site", "cross-site"}}, false},
      {{{"host", "localhost"}, {"Sec-Fetch-Mode", "navigate"}}, false},
  };
  for (const auto& c : cases) {
    std::string shown;
    for (const auto& [k, v] : c.headers) shown += k + ": " + v + "; ";
    EXPECT_EQ(request_origin_allowed(c.headers), c.allowed) << shown;
  }
}

// A target in absolute form names where the request goes, and a server must go by it rather than
// by Host: so its authority has to be a loopback name too, and the Host the same.
TEST(RequestOrigin, AnAbsoluteTargetMustNameTheHostItIsSentWith) {
  struct Case {
    const char* target;
    net::Headers headers;
    std::optional<unsigned> refusal;
  } cases[] = {
      {"/Brivanta/x", {{"host", "127.0.0.1:80"}}, std::nullopt},
      {"*", {{"host", "localhost"}}, std::nullopt},
      {"http://127.0.0.1:8080/Brivanta/x?q", {{"host", "127.0.0.1:8080"}}, std::nullopt},
      {"http://LocalHost/Brivanta/", {{"host", "localhost"}}, std::nullopt},
      {"http://[::1]:5", {{":authority", "[::1]:5"}}, std::nullopt},
      // Another authority than the Host, whichever of the two is the loopback name.
      {"http://evil.example/Brivanta/documentos/notas.txt", {{"host", "127.0.0.1"}}, 400},
      {"http://localhost/Brivanta/x", {{"host", "127.0.0.1"}}, 400},
      {"http://127.0.0.1:8080/x", {{"host", "127.0.0.1:9090"}}, 400},
      {"http://127.0.0.1/x", {{":authority", "evil.example"}, {"host", "127.0.0.1"}}, 400},
      {"http://127.0.0.1/x", {}, 400},
      // Userinfo is never part of an http authority, and a target without one names nothing.
      {"http://user@127.0.0.1/x", {{"host", "127.0.0.1"}}, 400},
      {"http://a:b@localhost/x", {{"host", "a:b@localhost"}}, 400},
      {"http://@localhost/x", {{"host", "localhost"}}, 400},
      {"http:/Brivanta/x", {{"host", "localhost"}}, 400},
      {"Brivanta/x", {{"host", "localhost"}}, 400},
      {"http://local host/x", {{"host", "local host"}}, 400},
      // The same authority in both still has to pass the Host rule.
      {"http://evil.example/x", {{"host", "evil.example"}}, 403},
      {"http://127.0.0.2/x", {{"host", "127.0.0.2"}}, 403},
      {"http://127.0.0.1/x", {{"host", "127.0.0.1"}, {"origin", "http://localhost"}}, 403},
  };
  for (const auto& c : cases) EXPECT_EQ(request_origin_refusal(c.target, c.headers), c.refusal) << c.target;
}

}  // namespace
}  // namespace brivanta::webdav
