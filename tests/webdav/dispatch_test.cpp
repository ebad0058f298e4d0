/*
 * Tests for the request dispatcher, run straight through call and answer_webdav_request_at_once on
 * a StateHarness with no socket in between. The tests cover the method table, LOCK's fixed
 * discovery body and its table keyed by the path without the /Brivanta prefix, the picker gate and
 * the length limit on served paths, and refusal based on the Host, Origin and Sec-Fetch-Site
 * headers. They also check that every answer given at once asks Graph nothing and equals what the
 * full handler returns.
 */
#include "webdav/dispatch.h"

#include <gtest/gtest.h>

#include "webdav/paths.h"
#include "webdav/webdav_test_support.h"

namespace brivanta::webdav {
namespace {

using namespace testing;

// Each test builds a fresh harness, so the lock table, clock and Graph log start empty.
struct DispatchTest : ::testing::Test {
  StateHarness h;
};

TEST_F(DispatchTest, MethodTable) {
  // The same three headers answer every OPTIONS target, including "*" and a target with a query.
  const net::Headers options_headers = {
      {"DAV", "1, 2"}, {"Allow", "OPTIONS, PROPFIND, GET, HEAD, LOCK, UNLOCK"}, {"MS-Author-Via", "DAV"}};
  for (const char* path : {"/", "*", "/Brivanta/lib/a.docx", "/anything?q=1"}) {
    Answer a = call(*h.state, request("OPTIONS", path));
    EXPECT_EQ(a.status, 200u) << path;
    EXPECT_EQ(a.headers, options_headers) << path;
    EXPECT_EQ(a.body, "");
  }
  // Write methods get 405 together with the Allow list of the six supported methods.
  for (const char* m : {"PUT", "DELETE", "POST", "PATCH", "COPY", "MOVE", "MKCOL"}) {
    Answer a = call(*h.state, request(m, "/Brivanta/documentos/a.docx"));
    EXPECT_EQ(a.status, 405u) << m;
    EXPECT_EQ(a.headers, (net::Headers{{"Allow", "OPTIONS, PROPFIND, GET, HEAD, LOCK, UNLOCK"}})) << m;
  }
  // Method names are case-sensitive: "lock" and "get" get 501 just like BREW, and PROPPATCH is not
  // implemented.
  for (const char* m : {"PROPPATCH", "TRACE", "CONNECT", "lock", "get", "BREW"}) {
    Answer a = call(*h.state, request(m, "/Brivanta/"));
    EXPECT_EQ(a.status, 501u) << m;
    EXPECT_TRUE(a.headers.empty()) << m;
  }
  // UNLOCK answers 204 without a matching lock, records nothing and asks Graph nothing.
  Answer unlock = call(*h.state, request("UNLOCK", "/Brivanta/documentos/a.docx"));
  EXPECT_EQ(unlock.status, 204u);
  EXPECT_TRUE(unlock.headers.empty());
  EXPECT_EQ(h.state->lock_count(), 0u);
  EXPECT_TRUE(h.graph_requests().empty());
}

TEST_F(DispatchTest, LockAnswersTheFixedDiscoveryAndRecordsTheStrippedPath) {
  // key is the table entry: the target with /Brivanta stripped and percent-decoded, where
  // "/Brivanta" alone becomes "/". root_href is the same path as the XML body shows it: "&"
  // becomes "&amp;", the control byte is replaced, and a bare /Brivanta gains a trailing slash.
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
  // Opens the gate; the next test shows LOCK getting 403 while it is shut.
  h.state->picker_active = true;
  for (const auto& c : cases) {
    // The clock is reset before each LOCK, so lock_time proves that the LOCK stored the current
    // time.
    h.clock->store(T0 + 7);
    Answer a = call(*h.state, request("LOCK", c.target));
    EXPECT_EQ(a.status, 200u);
    EXPECT_EQ(a.headers, (net::Headers{{"Content-Type", "application/xml; charset=utf-8"},
                                       {"Lock-Token", "<urn:uuid:brivanta-dav-lock>"}}));
    // Only the lockroot varies; the token, depth and 30-second timeout are fixed.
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
  // Relocking the same path with extra Host and If headers still answers 200, moves the time to T0
  // + 900 and reuses the entry, so the count stays the same.
  EXPECT_EQ(call(*h.state, request("LOCK", "/Brivanta/lib/a.docx", {{"host", "localhost"}, {"if", "(<x>)"}})).status,
            200u);
  EXPECT_EQ(h.state->lock_time("/lib/a.docx"), T0 + 900);
  EXPECT_EQ(h.state->lock_count(), entries);
}

TEST_F(DispatchTest, LockOnlyWhileTheGateIsOpenAndOfPathsTheDriveCanServe) {
  // Gate shut: refused like the content, and nothing recorded.
  EXPECT_EQ(call(*h.state, request("LOCK", "/Brivanta/lib/a.docx")).status, 403u);
  // Closed one millisecond before the grace window gives 403; closed exactly at its start gives
  // 200, so the boundary counts as open.
  h.state->picker_closed_at_ms = T0 - PICKER_GRACE_MS - 1;
  EXPECT_EQ(call(*h.state, request("LOCK", "/Brivanta/lib/a.docx")).status, 403u);
  EXPECT_EQ(h.state->lock_count(), 0u);
  h.state->picker_closed_at_ms = T0 - PICKER_GRACE_MS;  // the grace period still counts as open
  EXPECT_EQ(call(*h.state, request("LOCK", "/Brivanta/lib/a.docx")).status, 200u);

  // Characters, not bytes, count: "ç" is two bytes and two "%" escapes long.
  auto path_of = [](size_t chars) {
    std::string p = "/Brivanta/";
    for (size_t i = 1; i < chars; ++i) p += "%C3%A7";
    return p;
  };
  EXPECT_EQ(call(*h.state, request("LOCK", path_of(MAX_SERVED_PATH_CHARS))).status, 200u);
  EXPECT_EQ(call(*h.state, request("LOCK", path_of(MAX_SERVED_PATH_CHARS + 1))).status, 414u);
  // The grace-window LOCK and the maximum-length LOCK are recorded; the 414 adds nothing.
  EXPECT_EQ(h.state->lock_count(), 2u);
}

TEST_F(DispatchTest, ALockFloodKeepsTheTableBoundedAndTheNewestLocksHiding) {
  h.ready();
  // The clock moves one millisecond per 100 LOCKs, so every lock stays in the hiding window while
  // the capped table evicts its oldest entries.
  for (int i = 0; i < 3 * static_cast<int>(LOCK_TABLE_CAP); ++i) {
    h.clock->store(T0 + static_cast<uint64_t>(i) / 100);  // all within the hiding window
    ASSERT_EQ(call(*h.state, request("LOCK", "/Brivanta/documentos/f-" + std::to_string(i))).status, 200u);
  }
  EXPECT_EQ(h.state->lock_count(), LOCK_TABLE_CAP);
  EXPECT_EQ(h.state->lock_time("/documentos/f-0"), std::nullopt) << "the oldest went first";
  EXPECT_TRUE(h.state->lock_time("/documentos/f-" + std::to_string(3 * LOCK_TABLE_CAP - 1)));
  // The newest lock still hides its path, so the GET finds nothing.
  EXPECT_EQ(call(*h.state, request("GET", "/Brivanta/documentos/f-" + std::to_string(3 * LOCK_TABLE_CAP - 1))).status,
            404u);

  // Past the hiding window the next LOCK leaves only itself.
  h.clock->store(T0 + 30 + LOCK_HIDE_MS + 1);
  // This LOCK comes after the window for every earlier entry has passed, and the table ends up
  // holding only this one.
  call(*h.state, request("LOCK", "/Brivanta/documentos/g"));
  EXPECT_EQ(h.state->lock_count(), 1u);
}

TEST_F(DispatchTest, RequestsFromWebPagesOrForeignHostsAreRefused) {
  h.ready();
  // All five methods, PUT included, are refused with 403 before any method handling: a foreign
  // Host, a loopback Host with a foreign Origin, no Host at all, or a cross-site fetch header.
  for (const char* m : {"OPTIONS", "PROPFIND", "GET", "LOCK", "PUT"}) {
    EXPECT_EQ(call(*h.state, request(m, "/Brivanta/", {{"host", "attacker.example:8080"}})).status, 403u) << m;
    EXPECT_EQ(call(*h.state, request(m, "/Brivanta/", {{"host", "127.0.0.1:9"}, {"origin", "http://attacker.example"}}))
                  .status,
              403u)
        << m;
    EXPECT_EQ(call(*h.state, request(m, "/Brivanta/", {})).status, 403u) << m;
    EXPECT_EQ(
        call(*h.state, request(m, "/Brivanta/", {{"host", "localhost"}, {"sec-fetch-site", "cross-site"}})).status,
        403u)
        << m;
  }
  for (const char* m : {"OPTIONS", "PROPFIND", "GET", "LOCK"}) {
    // An absolute-form target naming another host gets 400.
    EXPECT_EQ(call(*h.state, request(m, "http://evil.example/Brivanta/documentos/notas.txt")).status, 400u) << m;
  }
  EXPECT_EQ(h.state->lock_count(), 0u);
  EXPECT_TRUE(h.graph_requests().empty());
  // An HTTP/2 :authority with a bracketed IPv6 loopback address counts as the host and is
  // accepted.
  EXPECT_EQ(call(*h.state, request("OPTIONS", "/", {{":authority", "[::1]:5"}})).status, 200u);
}

TEST_F(DispatchTest, AnswersAtOnceAreTheHandlersOwnAndLeaveWhatNeedsGraphToIt) {
  h.ready();
  const net::Headers foreign = {{"host", "attacker.example:8080"}};
  const net::Headers depth0 = {{"host", "localhost:1234"}, {"depth", "0"}};
  // at_once marks the requests the dispatcher can answer without Graph: OPTIONS, listings of the
  // root, refusals, and LOCK, UNLOCK, PUT and unknown methods. Library contents and file reads
  // need Graph.
  struct Case {
    const char* method;
    const char* target;
    net::Headers headers;
    bool at_once;
  } cases[] = {
      {"OPTIONS", "*", {{"host", "localhost:1234"}}, true},
      {"OPTIONS", "/Brivanta/documentos/a.docx", {{"host", "localhost:1234"}}, true},
      {"PROPFIND", "/", {{"host", "localhost:1234"}}, true},
      {"PROPFIND", "/?x=1", depth0, true},
      {"PROPFIND", "/", {{"host", "localhost:1234"}, {"depth", "infinity"}}, true},
      {"PROPFIND", "/Brivanta/", {{"host", "localhost:1234"}}, true},
      {"PROPFIND", "/Brivanta/documentos/", depth0, false},
      {"PROPFIND", "/Brivanta/documentos/notas.txt", depth0, false},
      {"PROPFIND", "/Brivanta/documentos/", foreign, true},
      {"GET", "/Brivanta/documentos/notas.txt", {{"host", "localhost:1234"}}, false},
      {"HEAD", "/Brivanta/documentos/notas.txt", {{"host", "localhost:1234"}}, false},
      {"GET", "/Brivanta/documentos/notas.txt", foreign, true},
      {"GET", "http://evil.example/Brivanta/documentos/notas.txt", {{"host", "localhost:1234"}}, true},
      {"LOCK", "/Brivanta/documentos/a.docx", {{"host", "localhost:1234"}}, true},
      {"UNLOCK", "/Brivanta/documentos/a.docx", {{"host", "localhost:1234"}}, true},
      {"PUT", "/Brivanta/documentos/a.docx", {{"host", "localhost:1234"}}, true},
      {"BREW", "/Brivanta/", {{"host", "localhost:1234"}}, true},
  };
  for (const auto& c : cases) {
    const std::string name = std::string(c.method) + " " + c.target;
    const size_t graph_before = h.graph_requests().size();
    auto now = answer_webdav_request_at_once(request(c.method, c.target, c.headers), *h.state);
    // The Graph log is compared before and after, so even an answer the shortcut declines must not
    // have asked Graph anything.
    EXPECT_EQ(h.graph_requests().size(), graph_before) << name << ": an answer at once asks Graph nothing";
    ASSERT_EQ(now.has_value(), c.at_once) << name;
    if (!now) continue;
    // An answer given at once carries its body inline and never a stream.
    EXPECT_EQ(now->stream, nullptr) << name;
    // The full handler must return the same status, headers and body, so the shortcut cannot drift
    // from it.
    Answer handled = call(*h.state, request(c.method, c.target, c.headers));
    EXPECT_EQ(now->status, handled.status) << name;
    EXPECT_EQ(now->headers, handled.headers) << name;
    EXPECT_EQ(now->body, handled.body) << name;
  }
}

}  // namespace
}  // namespace brivanta::webdav
