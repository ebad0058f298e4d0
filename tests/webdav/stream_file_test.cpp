/*
 * Tests the GET and HEAD download path. A target is resolved to a library and item path, checked
 * against the picker gate and the lock table, and the item's content is fetched from the fake
 * Graph and streamed back with its own headers. SetUp drains the recorded Graph requests so each
 * test's checks start from none. A second harness pointed at an unreachable Graph base covers
 * connection failure, and a table test pins the content-type and length helpers.
 */
#include "webdav/stream_file.h"

#include <gtest/gtest.h>

#include "webdav/webdav_test_support.h"

namespace brivanta::webdav {
namespace {

using namespace testing;

struct StreamFileTest : ::testing::Test {
  StateHarness h;
  void SetUp() override {
    h.fake.load_fixture(small_fixture());
    h.ready();
    h.graph_requests();
  }
  void TearDown() override { h.fake.reset(); }
  // Every request carries a Range for the first two bytes, so the full-body 200s below show that
  // the Range is ignored.
  Answer get(const std::string& target, const std::string& method = "GET") {
    return call(*h.state, request(method, target, {{"host", "127.0.0.1:9"}, {"range", "bytes=0-1"}}));
  }
};

TEST_F(StreamFileTest, StreamsTheWholeFileWithItsHeaders) {
  // Whether the fake answers content with a redirect or with the bytes directly, the client sees
  // the same 200 stream and the same headers.
  for (bool redirect : {true, false}) {
    h.fake.set_settings({{"contentRedirect", redirect}});
    Answer a = get("/Brivanta/documentos/notas.txt");
    EXPECT_EQ(a.status, 200u);
    EXPECT_TRUE(a.streamed);
    EXPECT_FALSE(a.stream_error);
    EXPECT_EQ(a.body, NOTAS) << "the Range header is ignored";
    // Content-Length is the file's byte size, and Content-Disposition uses the filename* form with
    // the name percent-encoded.
    EXPECT_EQ(a.headers, (net::Headers{{"Content-Type", "text/plain"},
                                       {"Content-Disposition", "attachment; filename*=UTF-8''notas.txt"},
                                       {"Content-Length", std::to_string(NOTAS.size())}}));
  }
  // The two runs give two content requests, each addressing the item by path.
  EXPECT_EQ(h.graph_requests(), (std::vector<std::string>{"/v1.0/drives/" + DOCS_ID + "/root:/notas.txt:/content",
                                                          "/v1.0/drives/" + DOCS_ID + "/root:/notas.txt:/content"}));
  for (const auto& v : h.fake.violations()) ADD_FAILURE() << v.dump();  // no bearer to the download host

  Answer x = get("/documentos/Relat%C3%B3rio%20final.XLSX");  // without the root prefix
  EXPECT_EQ(x.status, 200u);
  EXPECT_EQ(x.body.size(), 1234u);
  EXPECT_EQ(*x.header("Content-Type"), "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet");
  EXPECT_EQ(*x.header("Content-Disposition"), "attachment; filename*=UTF-8''Relat%C3%B3rio%20final.XLSX");

  // A %2F decodes to a real separator, so the Graph path has a slash between folder and file while
  // the other escapes are kept.
  Answer nested = get("/Brivanta/documentos/Projeto.Alfa%2Fa%26b%20%3Cc%3E.pdf");  // a decoded %2F separates
  EXPECT_EQ(nested.status, 200u);
  EXPECT_EQ(nested.body.size(), 10u);
  EXPECT_EQ(h.graph_requests(),
            (std::vector<std::string>{"/v1.0/drives/" + DOCS_ID + "/root:/Relat%C3%B3rio%20final.XLSX:/content",
                                      "/v1.0/drives/" + DOCS_ID + "/root:/Projeto.Alfa/a%26b%20%3Cc%3E.pdf:/content"}));
}

// LEIAME has no extension in the table, so the Content-Type is the one upstream sent.
TEST_F(StreamFileTest, UpstreamTypeWhenTheTableHasNone) {
  h.fake.set_fault(
      {{"path", "/v1.0/drives/*/LEIAME:/content"}, {"status", 200}, {"body", "leia"}, {"contentType", "text/x-leia"}});
  Answer a = get("/Brivanta/documentos/LEIAME");
  EXPECT_EQ(a.status, 200u);
  EXPECT_EQ(*a.header("Content-Type"), "text/x-leia");
  EXPECT_EQ(a.body, "leia");
}

TEST(StreamFileTables, ContentTypesAndUpstreamHeaders) {
  struct Type {
    const char* ext;
    const char* type;
  } types[] = {
      {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
      {"docm", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
      {"xlsm", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
      {"pptm", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
      {"doc", "application/msword"},
      {"xls", "application/vnd.ms-excel"},
      {"ppt", "application/vnd.ms-powerpoint"},
      {"pdf", "application/pdf"},
      {"txt", "text/plain"},
      {"csv", "text/csv"},
      {"png", "image/png"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},
      {"mp4", "video/mp4"},
      {"mp3", "audio/mpeg"},
      {"zip", "application/zip"},
      {"eml", "message/rfc822"},
      {"gz", "application/octet-stream"},
      {"leiame", "application/octet-stream"},
      {"", "application/octet-stream"},
      {"PDF", "application/octet-stream"},
  };
  // Lookup is exact and case-sensitive: "PDF", "gz" and names without an entry get
  // application/octet-stream. The macro-enabled forms map to the plain OpenXML types.
  for (const auto& t : types) EXPECT_EQ(content_type_for_extension(t.ext), t.type) << t.ext;

  const std::string empty, tabbed = "text/plain;\tx=1", high = "text/pl\xC3\xA1in";
  // An absent upstream type defaults to octet-stream, and an empty one passes through empty. A tab
  // inside the parameters is kept, and non-ASCII bytes replace the whole value with octet-stream.
  EXPECT_EQ(upstream_content_type(nullptr), "application/octet-stream");
  EXPECT_EQ(upstream_content_type(&empty), "");
  EXPECT_EQ(upstream_content_type(&tabbed), tabbed);
  EXPECT_EQ(upstream_content_type(&high), "application/octet-stream");

  struct Length {
    const char* in;
    std::optional<uint64_t> out;
  } lengths[] = {
      {"123", 123},
      {"+123", 123},
      {"0", 0},
      {"18446744073709551615", UINT64_MAX},
      {"18446744073709551616", std::nullopt},
      {"12a", std::nullopt},
      {"-1", std::nullopt},
      {"+", std::nullopt},
      {"", std::nullopt},
      {" 1", std::nullopt},
  };
  // Only digits with an optional leading '+' are accepted. A lone sign, a minus, leading spaces,
  // trailing letters or a value past UINT64_MAX give nullopt.
  for (const auto& l : lengths) EXPECT_EQ(upstream_content_length(l.in), l.out) << l.in;
}

TEST_F(StreamFileTest, ChecksInOrderOnAnInjectedClock) {
  // Fewer than two segments: 404 even with the gate shut.
  h.state->picker_active = false;
  // Paths with fewer than two segments after the root are 404 before the gate is consulted; a file
  // path with the gate shut is 403.
  for (const char* t : {"/Brivanta", "/Brivanta/", "/Brivanta/documentos/"}) EXPECT_EQ(get(t).status, 404u) << t;
  EXPECT_EQ(get("/Brivanta/documentos/notas.txt").status, 403u);
  // With the picker inactive, the gate stays open through exactly 1500 ms after the close time.
  h.state->picker_closed_at_ms = T0 - 1500;
  EXPECT_EQ(get("/Brivanta/documentos/notas.txt").status, 200u) << "gate open for 1500 ms after the picker closed";
  h.state->picker_closed_at_ms = T0 - 1501;
  EXPECT_EQ(get("/Brivanta/documentos/notas.txt").status, 403u);
  h.state->picker_active = true;

  // LOCK hiding: up to 30 000 ms after the LOCK.
  h.clock->store(T0);
  // The LOCK records the exact target at the injected time. A GET within LOCK_HIDE_MS of it, or at
  // a clock earlier than the LOCK, answers 404.
  EXPECT_EQ(call(*h.state, request("LOCK", "/Brivanta/documentos/notas.txt")).status, 200u);
  struct Case {
    uint64_t now;
    const char* target;
    unsigned status;
  } cases[] = {
      {T0, "/Brivanta/documentos/notas.txt", 404},        {T0 + 30000, "/Brivanta/documentos/notas.txt", 404},
      {T0 - 5000, "/Brivanta/documentos/notas.txt", 404},  // LOCK time later than now
      {T0 + 10, "/Brivanta/documentos/notas.txt/", 200},   // the key is compared exactly
      {T0 + 10, "/Brivanta//documentos/notas.txt", 200},  {T0 + 30001, "/Brivanta/documentos/notas.txt", 200},
  };
  // A trailing or doubled slash changes the key, so the file is served; 30001 ms after the LOCK it
  // is served again.
  for (const auto& c : cases) {
    h.clock->store(c.now);
    EXPECT_EQ(get(c.target).status, c.status) << c.target << " at +" << static_cast<int64_t>(c.now - T0);
  }
  h.clock->store(T0 + 60000);

  EXPECT_EQ(get("/Brivanta/Documentos/notas.txt").status, 404u) << "slugs compare with case";
  // Dot segments in any spelling (encoded, plain, via %5C or a raw backslash) answer 404 before
  // any Graph request.
  EXPECT_EQ(get("/Brivanta/documentos/%2e%2e/x.txt").status, 404u);
  EXPECT_EQ(get("/Brivanta/documentos/./notas.txt").status, 404u);
  h.graph_requests();
  EXPECT_EQ(get("/Brivanta/documentos/sub/../../area%201/x").status, 404u);
  EXPECT_EQ(get("/Brivanta/documentos/sub%5C..%5C..%5Carea%201/x").status, 404u);
  EXPECT_EQ(get("/Brivanta/documentos/..\\area%201/x").status, 404u);
  EXPECT_TRUE(h.graph_requests().empty()) << "dot segments never reach Graph";

  // HEAD: no Graph request, no headers, even for a file that does not exist.
  Answer head = get("/Brivanta/documentos/nao-existe.docx", "HEAD");
  // HEAD checks only the path, gate and token, then answers an empty 200 without asking Graph
  // whether the file exists.
  EXPECT_EQ(head.status, 200u);
  EXPECT_TRUE(head.headers.empty());
  EXPECT_FALSE(head.streamed);
  EXPECT_TRUE(h.graph_requests().empty());

  h.state->set_token("");
  // An empty token gives 503 even for HEAD. The log line names the method as GET and the path
  // without the root prefix.
  EXPECT_EQ(get("/Brivanta/documentos/a.docx", "HEAD").status, 503u);
  EXPECT_EQ(h.log->take(), (std::vector<std::string>{"[webdav] GET /documentos/a.docx: token not set"}));
}

TEST_F(StreamFileTest, UpstreamFailures) {
  Answer missing = get("/Brivanta/documentos/nao-existe.docx");
  // An upstream error status becomes 502, and its code and reason phrase are logged; an
  // unregistered code logs a placeholder reason.
  EXPECT_EQ(missing.status, 502u);
  EXPECT_EQ(h.log->take(), (std::vector<std::string>{"[webdav] stream_file: upstream 404 Not Found"}));

  h.fake.set_fault({{"path", "/v1.0/drives/*/content"}, {"status", 555}});
  EXPECT_EQ(get("/Brivanta/documentos/notas.txt").status, 502u);
  EXPECT_EQ(h.log->take(), (std::vector<std::string>{"[webdav] stream_file: upstream 555 <unknown status code>"}));
  h.fake.clear_faults();

  // A body cut short upstream is an error of the answer, never a short file.
  h.fake.set_settings({{"contentRedirect", false}});
  h.fake.set_fault({{"path", "/v1.0/drives/*/content"}, {"cutAfter", 100}});
  Answer cut = get("/Brivanta/documentos/Relat%C3%B3rio%20final.XLSX");
  // The status line and headers have already gone out as 200 when the body breaks after 100 bytes.
  // The failure shows only as stream_error and a body shorter than 1234 bytes.
  EXPECT_EQ(cut.status, 200u);
  EXPECT_TRUE(cut.stream_error);
  EXPECT_LT(cut.body.size(), 1234u);
  h.fake.clear_faults();

  StateHarness unreachable;
  unreachable.ready();
  WebDavSettings s;
  s.graph_base = "http://127.0.0.1:1/v1.0";
  s.http.http_allowed_origins = {"http://127.0.0.1:1"};
  s.log_line = [l = unreachable.log](const std::string& line) { l->add(line); };
  WebDavState state(std::move(s));
  state.set_drives(small_drives());
  state.set_token("tok-secret");
  state.picker_active = true;
  // Nothing listens on loopback port 1, so the content request fails to connect. The 502 is logged
  // once, and the log line omits the token.
  EXPECT_EQ(call(state, request("GET", "/Brivanta/documentos/a.docx")).status, 502u);
  auto lines = unreachable.log->take();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].starts_with("[webdav] stream_file error: ")) << lines[0];
  EXPECT_EQ(lines[0].find("tok-secret"), std::string::npos);
}

}  // namespace
}  // namespace brivanta::webdav
