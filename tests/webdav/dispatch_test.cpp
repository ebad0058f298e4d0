#include "webdav/dispatch.h"

#include <gtest/gtest.h>

#include "webdav/webdav_test_support.h"

namespace brivanta::webdav {
namespace {

using namespace testing;

struct DispatchTest : ::testing::Test {
  StateHarness h;
};

TEST_F(DispatchTest, MethodTable) {
  const net::Headers options_headers = {
      {"DAV", "1, 2"}, {"Allow", "OPTIONS, PROPFIND, GET, HEAD, LOCK, UNLOCK"}, {"MS-Author-Via", "DAV"}};
  for (const char* path : {"/", "*", "/Brivanta/lib/a.docx", "/anything?q=1"}) {
    Answer a = call(*h.state, request("OPTIONS", path));
    EXPECT_EQ(a.status, 200u) << path;
    EXPECT_EQ(a.headers, options_headers) << path;
    EXPECT_EQ(a.body, "");
  }
  for (const char* m : {"PUT", "DELETE", "POST", "PATCH", "COPY", "MOVE", "MKCOL"}) {
    Answer a = call(*h.state, request(m, "/Brivanta/documentos/a.docx"));
    EXPECT_EQ(a.status, 405u) << m;
    EXPECT_EQ(a.headers, (net::Headers{{"Allow", "OPTIONS, PROPFIND, GET, HEAD, LOCK, UNLOCK"}})) << m;
  }
  for (const char* m : {"PROPPATCH", "TRACE", "CONNECT", "lock", "get", "BREW"}) {
    Answer a = call(*h.state, request(m, "/Brivanta/"));
    EXPECT_EQ(a.status, 501u) << m;
    EXPECT_TRUE(a.headers.empty()) << m;
  }
  Answer unlock = call(*h.state, request("UNLOCK", "/Brivanta/documentos/a.docx"));
  EXPECT_EQ(unlock.status, 204u);
  EXPECT_TRUE(unlock.headers.empty());
  EXPECT_EQ(h.state->lock_count(), 0u);
  EXPECT_TRUE(h.graph_requests().empty());
}

TEST_F(DispatchTest, LockAnswersTheFixedDiscoveryAndRecordsTheStrippedPath) {
  struct Case {
    const char* target;
    const char* key;
    const char* root_href;
  } cases[] = {
      {"/Brivanta/lib/a.docx", "/lib/a.docx", "/Brivanta/lib/a.docx"},
      {"/Brivanta", "/", "/Brivanta/"},
      {"/Brivanta/", "/", "/Brivanta/"},
      {"/Brivanta/lib/", "/lib/", "/Brivanta/lib/"},
      {"/Brivanta/lib/a%20b&c.docx", "/lib/a b&c.docx", "/Brivanta/lib/a b&amp;c.docx"},
      {"/Brivanta/lib/%01x", "/lib/\x01x", "/Brivanta/lib/\xEF\xBF\xBDx"},
  };
  for (const auto& c : cases) {
    h.clock->store(T0 + 7);
    Answer a = call(*h.state, request("LOCK", c.target));
    EXPECT_EQ(a.status, 200u);
    EXPECT_EQ(a.headers, (net::Headers{{"Content-Type", "application/xml; charset=utf-8"},
                                       {"Lock-Token", "<urn:uuid:brivanta-dav-lock>"}}));
    const std::string expected = std::string(R"(<?xml version="1.0" encoding="utf-8"?>)") +
                                 R"(<D:prop xmlns:D="DAV:"><D:lockdiscovery><D:activelock>)" +
                                 "<D:locktype><D:write/></D:locktype><D:lockscope><D:exclusive/></D:lockscope>" +
                                 "<D:depth>0</D:depth><D:timeout>Second-30</D:timeout>" +
                                 "<D:locktoken><D:href>urn:uuid:brivanta-dav-lock</D:href></D:locktoken>" +
                                 "<D:lockroot><D:href>" + c.root_href + "</D:href></D:lockroot>" +
                                 "</D:activelock></D:lockdiscovery></D:prop>";
    EXPECT_EQ(a.body, expected) << c.target;
    EXPECT_EQ(xmllint_errors(a.body), "") << c.target;
    EXPECT_EQ(h.state->lock_time(c.key), T0 + 7) << c.target;
  }
  // A second LOCK only moves the time.
  const size_t entries = h.state->lock_count();
  h.clock->store(T0 + 900);
  EXPECT_EQ(call(*h.state, request("LOCK", "/Brivanta/lib/a.docx", {{"host", "localhost"}, {"if", "(<x>)"}})).status,
            200u);
  EXPECT_EQ(h.state->lock_time("/lib/a.docx"), T0 + 900);
  EXPECT_EQ(h.state->lock_count(), entries);
}

TEST_F(DispatchTest, RequestsFromWebPagesOrForeignHostsAreRefused) {
  h.ready();
  for (const char* m : {"OPTIONS", "PROPFIND", "GET", "LOCK", "PUT"}) {
    EXPECT_EQ(call(*h.state, request(m, "/Brivanta/", {{"host", "attacker.example:8080"}})).status, 403u) << m;
    EXPECT_EQ(call(*h.state, request(m, "/Brivanta/", {{"host", "127.0.0.1:9"}, {"origin", "http://attacker.example"}}))
                  .status,
              403u)
        << m;
    EXPECT_EQ(call(*h.state, request(m, "/Brivanta/", {})).status, 403u) << m;
  }
  EXPECT_EQ(h.state->lock_count(), 0u);
  EXPECT_EQ(call(*h.state, request("OPTIONS", "/", {{":authority", "[::1]:5"}})).status, 200u);
}

}  // namespace
}  // namespace brivanta::webdav
