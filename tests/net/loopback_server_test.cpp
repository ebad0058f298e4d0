/*
 * Tests the loopback server over HTTP/1.1 and HTTP/2. A fixture starts a server whose handler
 * records each request and then answers by path: "/slow" after a delay, "/stream" from a
 * CountedBody, "/bad-header" with a CR LF value, "/throw" by throwing, "/no-content" with 204, and
 * anything else with a JSON echo of the request. Its answer_at_once hook takes "/now/" paths away
 * from the handler. Parameterized tests run the same checks over both protocols through
 * LoopbackClient, while raw-connection tests send hand-built bytes to check framing, smuggling,
 * pipelining and malformed input. Later tests bind servers on a Runtime directly to check thread
 * placement, stop() while accepting, body limits and cancellation on disconnect.
 */
#include "net/loopback_server.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/use_future.hpp>

#include <atomic>
#include <future>
#include <mutex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "net/loopback_client.h"
#include "net/loopback_fixture.h"
#include "support/runtime.h"
#include "testing/wait.h"

namespace brivanta::net {
namespace {

using testing::count_of;
using testing::LoopbackClient;
using testing::Protocol;
using testing::RawConnection;
using testing::Reply;

// Pieces of 1000 bytes; then the clean end, or an error.
class CountedBody : public ResponseBodySource {
 public:
  // `pieces` is how many 1000-byte pieces next() yields; `fail` chooses how the body ends after
  // them.
  CountedBody(int pieces, bool fail) : left_(pieces), fail_(fail) {}
  // Each call yields one 1000-byte piece while pieces are left. After that it returns the error if
  // fail_ is set, else an empty optional as the clean end. For example, CountedBody(3, false)
  // gives 3000 bytes over three calls, then the end on the fourth and on every later call.
  asio::awaitable<std::expected<std::optional<std::string>, std::string>> next() override {
    if (left_ > 0) {
      --left_;
      co_return std::optional<std::string>(std::string(1000, 'x'));
    }
    // The error comes only after every piece has been handed out, so the client has already
    // received bytes when the body fails.
    if (fail_) co_return std::unexpected(std::string("upstream went away"));
    co_return std::optional<std::string>{};
  }

 private:
  int left_;
  bool fail_;
};

// Returns the text after the first "key=" in the target, up to the next '&' or the end, or an
// empty string if "key=" is absent. For "/stream?n=50&fail=1" and key "n": at = 8, end = 12,
// substr(10, 2) gives "50".
std::string query_value(const std::string& target, const std::string& key) {
  auto at = target.find(key + "=");
  if (at == std::string::npos) return {};
  auto end = target.find('&', at);
  return target.substr(at + key.size() + 1, end == std::string::npos ? std::string::npos : end - at - key.size() - 1);
}

// Each test gets a fresh server started in SetUp with this fixture's handler and answer-at-once
// hook.
struct LoopbackServerTest : brivanta::testing::LoopbackServerFixture {
  // Guards `seen` and `finished`: handlers write them on the server's threads while the test
  // thread reads them.
  std::mutex mutex;
  std::vector<LoopbackRequest> seen;
  std::vector<std::string> finished;  // targets in the order their handlers ended

  // Passed to start_server by start(), so any change must be made before start() runs.
  ServerOptions options;

  void start() {
    // The lambda captures this, so handle() runs against this fixture's members for as long as the
    // server serves.
    start_server([this](LoopbackRequest r) { return handle(std::move(r)); }, options);
  }
  void SetUp() override {
    // Set before start() because start_server takes the options as they are at that moment.
    options.answer_at_once = [this](const LoopbackRequest& r) { return answer_now(r); };
    start();
  }

  // Copies under the lock, so callers can iterate while handlers keep appending.
  std::vector<LoopbackRequest> requests() {
    std::lock_guard lock(mutex);
    return seen;
  }

  // Answers at once under "/now/" ("/now/pass" and the rest of the paths go to the handler).
  std::optional<LoopbackResponse> answer_now(const LoopbackRequest& r) {
    // With no '?', find returns npos and substr(0, npos) keeps the whole target.
    const std::string path = r.target.substr(0, r.target.find('?'));
    // Returning nullopt hands the request on to handle().
    if (!path.starts_with("/now/") || path == "/now/pass") return std::nullopt;
    LoopbackResponse out = LoopbackResponse::empty(200);
    // Thrown after `out` is built; the tests expect a 500 from this.
    if (path == "/now/throw") throw std::runtime_error("answer failed");
    if (path == "/now/stream") {
      // 5000 matches five pieces of 1000 bytes. The tests still expect a 500 with no body, because
      // a streamed body is refused from this hook.
      out.headers.emplace_back("Content-Length", "5000");
      out.stream = std::make_unique<CountedBody>(5, false);
    } else if (path == "/now/bad-header") {
      // A CR LF inside a header value; the tests expect a 500 with neither X-Injected nor
      // Set-Cookie sent.
      out.headers.emplace_back("X-Injected", "a\r\nSet-Cookie: b");
    } else {
      out.headers.emplace_back("X-Handler", "now");
      out.body = "now: " + r.method + " " + r.target;
    }
    return out;
  }

  asio::awaitable<LoopbackResponse> handle(LoopbackRequest r) {
    {
      std::lock_guard lock(mutex);
      // Recorded before any branch, so even "/throw" and "/slow" appear in `seen`. The stop test
      // waits on this to know that a handler is running.
      seen.push_back(r);
    }
    const std::string path = r.target.substr(0, r.target.find('?'));
    LoopbackResponse out = LoopbackResponse::empty(200);
    if (path == "/slow") {
      asio::steady_timer t(co_await asio::this_coro::executor, std::chrono::milliseconds(400));
      // as_tuple turns a cancelled wait into an error code instead of an exception, so "/slow"
      // still reaches `finished` when the server stops it.
      co_await t.async_wait(asio::as_tuple(asio::use_awaitable));
      out.body = "slow";
    } else if (path == "/stream") {
      // std::stoi throws if "n" is missing or not a number; every "/stream" request in these tests
      // gives it.
      const int pieces = std::stoi(query_value(r.target, "n"));
      const bool fail = query_value(r.target, "fail") == "1";
      // Without "length" no Content-Length is set and the server picks the framing; the cases
      // below expect chunked for HTTP/1.1.
      if (auto length = query_value(r.target, "length"); !length.empty())
        out.headers.emplace_back("Content-Length", length);
      out.headers.emplace_back("Content-Type", "application/octet-stream");
      out.stream = std::make_unique<CountedBody>(pieces, fail);
    } else if (path == "/bad-header") {
      out.headers.emplace_back("X-Injected", "a\r\nSet-Cookie: b");
    } else if (path == "/throw") {
      // Thrown before `finished` is written, so "/throw" never appears there.
      throw std::runtime_error("handler failed");
    } else if (path == "/no-content") {
      out = LoopbackResponse::empty(204);
    } else {
      // The version is echoed as given; the tests expect 11 for HTTP/1.1 and 20 for HTTP/2.
      nlohmann::json echo = {{"method", r.method},
                             {"target", r.target},
                             {"version", r.http_version},
                             {"body", r.body},
                             {"headers", nlohmann::json::array()}};
      // Each header is stored as a [name, value] pair in arrival order; the tests match lowercase
      // names, plus ":authority" for HTTP/2.
      for (const auto& [k, v] : r.headers) echo["headers"].push_back({k, v});
      out.headers.emplace_back("Content-Type", "application/json");
      out.headers.emplace_back("X-Handler", "echo");
      out.body = echo.dump();
    }
    {
      std::lock_guard lock(mutex);
      // Written only when a handler finishes, so `finished` gives the order in which handlers
      // ended.
      finished.push_back(path);
    }
    co_return out;
  }
};

// Runs each TEST_P once per Protocol value named at instantiation.
struct ProtocolTest : LoopbackServerTest, ::testing::WithParamInterface<Protocol> {};

TEST_P(ProtocolTest, OneHandlerServesBothProtocolsOverOneReusedConnection) {
  LoopbackClient client(GetParam());
  for (int i = 0; i < 3; ++i) {
    // "%20" must reach the handler undecoded, together with the query, and the request carries two
    // extra headers.
    Reply r = client.request("PROPFIND", url("/a%20b/c?x=1"), "", {"Depth: 1", "X-Custom: Value"});
    ASSERT_EQ(r.rc, CURLE_OK) << curl_easy_strerror(r.rc);
    EXPECT_EQ(r.status, 200);
    if (GetParam() == Protocol::Http1) {
      // Only HTTP/1.1 is checked for reuse: the first request opens one connection, and later ones
      // open none.
      EXPECT_EQ(r.new_connections, i == 0 ? 1 : 0) << "request " << i << " opened a connection";
    }
    EXPECT_EQ(r.http_version, GetParam() == Protocol::Http2 ? CURL_HTTP_VERSION_2_0 : CURL_HTTP_VERSION_1_1);
    ASSERT_TRUE(r.header("x-handler"));
    auto echo = nlohmann::json::parse(r.body);
    EXPECT_EQ(echo["method"], "PROPFIND");
    EXPECT_EQ(echo["target"], "/a%20b/c?x=1");
    EXPECT_EQ(echo["version"], GetParam() == Protocol::Http2 ? 20 : 11);
    bool depth = false, custom = false, host = false;
    for (const auto& h : echo["headers"]) {
      depth = depth || (h[0] == "depth" && h[1] == "1");
      custom = custom || (h[0] == "x-custom" && h[1] == "Value");
      // HTTP/1.1 carries the authority in Host and HTTP/2 in ":authority"; either one passes.
      host =
          host || ((h[0] == "host" || h[0] == ":authority") && h[1] == "127.0.0.1:" + std::to_string(server->port()));
    }
    EXPECT_TRUE(depth && custom && host) << r.body;
    // The server's Content-Length has to equal the echo body's size.
    EXPECT_EQ(r.header("content-length") ? *r.header("content-length") : "", std::to_string(r.body.size()));
  }
}

TEST_P(ProtocolTest, AnswersAtOnceTakeTheHandlersPlaceOverOneReusedConnection) {
  LoopbackClient client(GetParam());
  for (int i = 0; i < 3; ++i) {
    // The query changes with i, so each answer at once has a distinct body to compare.
    Reply r = client.request("PROPFIND", url("/now/a?x=" + std::to_string(i)));
    ASSERT_EQ(r.rc, CURLE_OK) << curl_easy_strerror(r.rc);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, "now: PROPFIND /now/a?x=" + std::to_string(i));
    EXPECT_EQ(r.header("x-handler") ? *r.header("x-handler") : "", "now");
    EXPECT_EQ(r.header("content-length") ? *r.header("content-length") : "", std::to_string(r.body.size()));
    if (GetParam() == Protocol::Http1) {
      EXPECT_EQ(r.new_connections, i == 0 ? 1 : 0) << i;
    }
  }
  Reply head = client.request("HEAD", url("/now/a"));
  EXPECT_EQ(head.status, 200);
  EXPECT_TRUE(head.body.empty());
  // The answer at once has a body, yet a HEAD answer must carry no length taken from it.
  EXPECT_FALSE(head.has_header("content-length")) << "a HEAD answer must not claim a length of its own";
  // What the answer at once leaves goes to the handler, in turn with the answers at once.
  Reply passed = client.request("GET", url("/now/pass"));
  EXPECT_EQ(passed.header("x-handler") ? *passed.header("x-handler") : "", "echo");
  EXPECT_EQ(client.request("GET", url("/now/b")).body, "now: GET /now/b");
  // Its faults answer 500 and leave the connection as it was: one that throws, one with a body to
  // draw (answers at once are held whole), one with a header that cannot be sent.
  EXPECT_EQ(client.request("GET", url("/now/throw")).status, 500);
  // A streamed body from the hook is refused with a 500 and no body.
  Reply streamed = client.request("GET", url("/now/stream"));
  EXPECT_EQ(streamed.status, 500);
  EXPECT_TRUE(streamed.body.empty());
  Reply bad = client.request("GET", url("/now/bad-header"));
  EXPECT_EQ(bad.status, 500);
  EXPECT_FALSE(bad.has_header("x-injected"));
  Reply after = client.request("GET", url("/now/c"));
  EXPECT_EQ(after.body, "now: GET /now/c");
  if (GetParam() == Protocol::Http1) {
    EXPECT_EQ(after.new_connections, 0) << "the connection survives the faults";
  }
  // `seen` holds only what reached handle(), so every entry must be "/now/pass".
  for (const auto& r : requests()) EXPECT_EQ(r.target, "/now/pass") << "the handler saw an answer at once's request";
}

TEST_P(ProtocolTest, StreamedBodiesArriveWholeOrFailVisibly) {
  // Each query drives handle()'s "/stream": n pieces of 1000 bytes, fail=1 for an error after
  // them, and length for a declared Content-Length. For example, "n=50&length=10" sends 50000
  // bytes against a declared 10, so the client must not see a complete answer.
  struct Case {
    const char* query;
    bool ok;
    size_t bytes;
  } cases[] = {
      {"n=300", true, 300000},                // no declared length: chunked (HTTP/1.1)
      {"n=300&length=300000", true, 300000},  // declared length
      {"n=0", true, 0},
      {"n=50&fail=1", false, 0},                // upstream error after 50 000 bytes, no length
      {"n=50&fail=1&length=300000", false, 0},  // the same with a declared length
      {"n=50&length=300000", false, 0},         // ends short of its declared length
      {"n=50&length=10", false, 0},             // more than declared
  };
  for (const auto& c : cases) {
    // A new client for each case, because a failed answer may leave its connection unusable.
    LoopbackClient client(GetParam());
    Reply r = client.request("GET", url(std::string("/stream?") + c.query));
    if (c.ok) {
      EXPECT_EQ(r.rc, CURLE_OK) << c.query << ": " << curl_easy_strerror(r.rc);
      EXPECT_EQ(r.body.size(), c.bytes) << c.query;
      EXPECT_EQ(r.status, 200);
    } else {
      EXPECT_NE(r.rc, CURLE_OK) << c.query << " looked complete with " << r.body.size() << " bytes";
    }
    // The server stays healthy for the next client.
    LoopbackClient next(GetParam());
    // A separate client makes sure a broken answer left the server able to serve.
    EXPECT_EQ(next.request("GET", url("/after")).status, 200) << c.query;
  }
}

TEST_P(ProtocolTest, FramingOfBodilessAnswersAndHandlerFaults) {
  LoopbackClient client(GetParam());
  // The handler's own Content-Length of 5000 is kept on HEAD even though no body is sent.
  Reply head = client.request("HEAD", url("/stream?n=5&length=5000"));
  EXPECT_EQ(head.rc, CURLE_OK);
  EXPECT_EQ(head.status, 200);
  EXPECT_EQ(head.header("content-length") ? *head.header("content-length") : "", "5000");  // the handler's own
  Reply head_echo = client.request("HEAD", url("/echo"));
  EXPECT_EQ(head_echo.status, 200);
  // The echo body would have a length, but a HEAD answer must not claim one.
  EXPECT_FALSE(head_echo.has_header("content-length")) << "a HEAD answer must not claim a length of its own";
  Reply none = client.request("GET", url("/no-content"));
  EXPECT_EQ(none.status, 204);
  // A 204 answer carries no Content-Length.
  EXPECT_FALSE(none.has_header("content-length"));

  Reply bad = client.request("GET", url("/bad-header"));
  EXPECT_EQ(bad.status, 500);
  EXPECT_FALSE(bad.has_header("set-cookie"));
  EXPECT_FALSE(bad.has_header("x-injected"));
  EXPECT_EQ(client.request("GET", url("/throw")).status, 500);
  Reply after = client.request("GET", url("/echo"));
  EXPECT_EQ(after.status, 200);
  if (GetParam() == Protocol::Http1) {
    EXPECT_EQ(after.new_connections, 0) << "the connection survives the faults";
  }
}

TEST_P(ProtocolTest, UnwantedBodiesAreNeverRead) {
  LoopbackClient client(GetParam());
  // 3 MiB with no wants_body set: the server answers without passing the body on, and the
  // connection stays usable for the next request.
  std::string big(3 * 1024 * 1024, 'b');  // above the drain limit
  Reply r = client.request("PUT", url("/echo"), big);
  EXPECT_EQ(r.rc, CURLE_OK) << curl_easy_strerror(r.rc);
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(nlohmann::json::parse(r.body)["body"], "");
  Reply small = client.request("PROPFIND", url("/echo"), "<propfind/>");
  EXPECT_EQ(small.rc, CURLE_OK) << curl_easy_strerror(small.rc);
  EXPECT_EQ(nlohmann::json::parse(small.body)["body"], "");
  Reply get = client.request("GET", url("/echo"));
  EXPECT_EQ(get.rc, CURLE_OK) << curl_easy_strerror(get.rc);
  EXPECT_EQ(get.status, 200);
}

TEST_P(ProtocolTest, StopIsReadyOnceTheHandlersAndConnectionsHaveEnded) {
  // A handler that goes on after its client has gone (/slow, 400 ms) is awaited.
  auto reply = std::async(std::launch::async, [&] { return LoopbackClient(GetParam()).request("GET", url("/slow")); });
  // Waits until the handler has recorded the request, so stop() comes while it runs.
  ASSERT_TRUE(brivanta::testing::wait_until([&] { return !requests().empty(); }));
  std::shared_future<void> stopped = server->stop();
  // Not ready at once: the "/slow" handler still has most of its 400 ms to go.
  EXPECT_EQ(stopped.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout) << "the handler still runs";
  ASSERT_EQ(stopped.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  {
    std::lock_guard lock(mutex);
    // `finished` holding "/slow" when the future is ready shows that stop() waited for the handler
    // to end.
    EXPECT_EQ(finished, std::vector<std::string>{"/slow"}) << "ready before the handler ended";
  }
  EXPECT_EQ(server->stats().connections, 0u);
  // The handler finished, but the client got no answer: its connection was closed instead.
  EXPECT_NE(reply.get().rc, CURLE_OK) << "the connection was closed, not answered";
  // A later call answers the same, and nothing is served any more.
  EXPECT_EQ(server->stop().wait_for(std::chrono::milliseconds(0)), std::future_status::ready);
  EXPECT_NE(LoopbackClient(GetParam()).request("GET", url("/after")).rc, CURLE_OK);
}

INSTANTIATE_TEST_SUITE_P(Protocols, ProtocolTest, ::testing::Values(Protocol::Http1, Protocol::Http2),
                         [](const auto& p) { return p.param == Protocol::Http1 ? "Http1" : "Http2"; });

TEST_F(LoopbackServerTest, ListensOnIpv4LoopbackOnly) {
  ASSERT_NE(server->port(), 0);
  RawConnection v4(server->port());
  EXPECT_TRUE(v4.connected());
  // A raw IPv6 socket to ::1 on the same port must fail to connect; the socket is closed whatever
  // the result.
  int fd = ::socket(AF_INET6, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in6 a{};
  a.sin6_family = AF_INET6;
  a.sin6_port = htons(server->port());
  a.sin6_addr = in6addr_loopback;
  EXPECT_NE(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0) << "reachable over ::1";
  ::close(fd);
}

TEST_F(LoopbackServerTest, NextRequestIsNeverParsedOutOfAnUnreadBody) {
  const std::string host = "Host: 127.0.0.1\r\n";
  // A whole request hidden inside a body; the server must never parse it as the next request.
  const std::string smuggled = "GET /smuggled HTTP/1.1\r\n" + host + "\r\n";
  struct Case {
    std::string name;
    std::string request;
    bool keeps_connection;
  } cases[] = {
      {"content-length",
       "PUT /a HTTP/1.1\r\n" + host + "Content-Length: " + std::to_string(smuggled.size()) + "\r\n\r\n" + smuggled,
       true},
      {"chunked",
       "PROPFIND /a HTTP/1.1\r\n" + host + "Transfer-Encoding: chunked\r\n\r\n" +
           [&] {
             char size[16];
             // The chunk size is written in hex; the smuggled request is 43 bytes, so the size
             // line is "2b".
             std::snprintf(size, sizeof size, "%zx", smuggled.size());
             return std::string(size) + "\r\n" + smuggled + "\r\n0\r\n\r\n";
           }(),
       true},
      {"expect-continue",
       "PUT /a HTTP/1.1\r\n" + host + "Expect: 100-continue\r\nContent-Length: " + std::to_string(smuggled.size()) +
           "\r\n\r\n" + smuggled,
       false},
  };
  for (const auto& c : cases) {
    {
      std::lock_guard lock(mutex);
      // The server is shared across the cases, so requests from earlier cases are cleared first.
      seen.clear();
    }
    RawConnection conn(server->port());
    ASSERT_TRUE(conn.connected());
    // "/second" carries Connection: close, so read_all ends at the server's close rather than at
    // its time limit.
    conn.send(c.request + "GET /second HTTP/1.1\r\n" + host + "Connection: close\r\n\r\n");
    const std::string answer = conn.read_all();
    auto got = requests();
    std::vector<std::string> targets;
    for (const auto& r : got) targets.push_back(r.target);
    // "/smuggled" must never be seen, whether the server read the body or closed the connection.
    EXPECT_EQ(std::count(targets.begin(), targets.end(), "/smuggled"), 0) << c.name;
    if (c.keeps_connection) {
      EXPECT_EQ(targets, (std::vector<std::string>{"/a", "/second"})) << c.name;
      EXPECT_EQ(count_of(answer, "HTTP/1.1 200 OK"), 2u) << c.name;
    } else {
      EXPECT_EQ(targets, (std::vector<std::string>{"/a"})) << c.name;
      EXPECT_EQ(count_of(answer, "HTTP/1.1 200 OK"), 1u) << c.name;
      EXPECT_NE(answer.find("Connection: close"), std::string::npos) << c.name;
      EXPECT_TRUE(conn.closed_by_peer()) << c.name;
    }
  }
}

TEST_F(LoopbackServerTest, PipelinedRequestsAreAnsweredInOrderAtOnceOrByTheHandler) {
  RawConnection conn(server->port());
  // "/now/1" and "/now/3" are answered at once while "/slow" waits 400 ms for the handler.
  // "/now/3" is ready before "/slow", yet the answers must still come in request order.
  conn.send(
      "GET /now/1 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"
      "GET /slow HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"
      "GET /now/3 HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
  const std::string answer = conn.read_all();
  EXPECT_EQ(count_of(answer, "HTTP/1.1 200 OK"), 3u) << answer;
  const auto first = answer.find("now: GET /now/1");
  const auto second = answer.find("slow");
  const auto third = answer.find("now: GET /now/3");
  EXPECT_TRUE(first != std::string::npos && second != std::string::npos && third != std::string::npos) << answer;
  EXPECT_LT(first, second);
  EXPECT_LT(second, third);
  // Connection: close on the third request makes its answer the last bytes before the server
  // closes.
  EXPECT_TRUE(answer.ends_with("now: GET /now/3")) << answer;
}

TEST_F(LoopbackServerTest, BodyPastTheDrainLimitClosesTheConnection) {
  RawConnection conn(server->port());
  conn.send("PUT /a HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 5000000\r\n\r\n");
  // 1100 KiB of a declared 5000000 bytes, with no wants_body set. The test expects a 200 with
  // Connection: close and the connection closed.
  conn.send(std::string(1100 * 1024, 'z'));
  const std::string answer = conn.read_all();
  EXPECT_NE(answer.find("HTTP/1.1 200 OK"), std::string::npos);
  EXPECT_NE(answer.find("Connection: close"), std::string::npos);
  EXPECT_TRUE(conn.closed_by_peer());
}

TEST_F(LoopbackServerTest, Http10StreamEndsWithTheConnection) {
  RawConnection conn(server->port());
  // HTTP/1.0 has no chunked encoding, so the stream's end can only be marked by closing the
  // connection.
  conn.send("GET /stream?n=3 HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n");
  const std::string answer = conn.read_all();
  EXPECT_TRUE(conn.closed_by_peer());
  EXPECT_EQ(answer.find("chunked"), std::string::npos) << answer.substr(0, 200);
  ASSERT_NE(answer.find("\r\n\r\n"), std::string::npos);
  // The body after the blank line must be exactly the three pieces: 3000 'x'.
  EXPECT_EQ(answer.substr(answer.find("\r\n\r\n") + 4), std::string(3000, 'x'));
}

TEST_F(LoopbackServerTest, MalformedInputClosesOnlyThatConnection) {
  RawConnection junk(server->port());
  // Bytes that are not an HTTP/1.1 request line; only this connection is to be closed.
  junk.send("\x01\x02 not http\r\n\r\n");
  junk.read_all(std::chrono::milliseconds(500));
  EXPECT_TRUE(junk.closed_by_peer());
  RawConnection h2junk(server->port());
  // A valid HTTP/2 preface followed by 30 bytes of 0xff, which cannot be valid frames.
  h2junk.send(std::string("PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n") + std::string(30, '\xff'));
  h2junk.read_all(std::chrono::milliseconds(500));
  EXPECT_TRUE(h2junk.closed_by_peer());
  LoopbackClient client(Protocol::Http1);
  // A new client is still served after both bad connections are closed.
  EXPECT_EQ(client.request("GET", url("/fine")).status, 200);
}

TEST_F(LoopbackServerTest, Http2StreamsOfOneConnectionRunConcurrently) {
  CURLM* multi = curl_multi_init();
  // With multiplexing, together with PIPEWAIT below, the second transfer waits to share the first
  // one's connection instead of opening its own.
  curl_multi_setopt(multi, CURLMOPT_PIPELINING, CURLPIPE_MULTIPLEX);
  std::string bodies[2];
  CURL* handles[2];
  const std::string urls[2] = {url("/slow"), url("/fast")};
  for (int i = 0; i < 2; ++i) {
    handles[i] = curl_easy_init();
    curl_easy_setopt(handles[i], CURLOPT_URL, urls[i].c_str());
    curl_easy_setopt(handles[i], CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_2_PRIOR_KNOWLEDGE);
    curl_easy_setopt(handles[i], CURLOPT_PIPEWAIT, 1L);
    curl_easy_setopt(
        handles[i], CURLOPT_WRITEFUNCTION, +[](char* d, size_t s, size_t n, void* u) -> size_t {
          static_cast<std::string*>(u)->append(d, s * n);
          return s * n;
        });
    curl_easy_setopt(handles[i], CURLOPT_WRITEDATA, &bodies[i]);
    curl_multi_add_handle(multi, handles[i]);
  }
  std::vector<int> done_order;
  int running = 1;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Drives both transfers until neither runs, for at most 10 s.
  while (running && std::chrono::steady_clock::now() < deadline) {
    curl_multi_perform(multi, &running);
    int left = 0;
    while (CURLMsg* m = curl_multi_info_read(multi, &left)) {
      // Records completions in order: 0 for "/slow", 1 for "/fast".
      if (m->msg == CURLMSG_DONE) done_order.push_back(m->easy_handle == handles[0] ? 0 : 1);
    }
    curl_multi_poll(multi, nullptr, 0, 50, nullptr);
  }
  long connects = 0;
  for (int i = 0; i < 2; ++i) {
    long c = 0;
    // Each handle reports the connections it opened; a total of 1 means both streams shared one.
    curl_easy_getinfo(handles[i], CURLINFO_NUM_CONNECTS, &c);
    connects += c;
    curl_multi_remove_handle(multi, handles[i]);
    curl_easy_cleanup(handles[i]);
  }
  curl_multi_cleanup(multi);
  EXPECT_EQ(connects, 1) << "both requests on one connection";
  // "/fast" must finish first, which it can only do if the streams run concurrently on the server.
  EXPECT_EQ(done_order, (std::vector<int>{1, 0})) << "the fast stream waited for the slow one";
  EXPECT_EQ(bodies[0], "slow");
}

// Starts no server in SetUp; each test calls start_server itself.
struct LoopbackThreadsTest : brivanta::testing::LoopbackServerFixture {};

// A connection is served on one of the run time's threads, the next connection on the next: its
// handlers (also after a wait) and its answers at once all run on the thread it was given.
TEST_F(LoopbackThreadsTest, ConnectionsAreDealtOverTheThreadsAndEachStaysOnItsOwn) {
  // Turns the current thread's id into text, so each answer names the thread that produced it.
  auto this_thread = [] {
    std::ostringstream name;
    name << std::this_thread::get_id();
    return name.str();
  };
  ServerOptions options;
  options.answer_at_once = [&](const LoopbackRequest& r) -> std::optional<LoopbackResponse> {
    if (r.target != "/now") return std::nullopt;
    auto out = LoopbackResponse::empty(200);
    out.body = this_thread();
    return out;
  };
  start_server(
      [&](LoopbackRequest) -> asio::awaitable<LoopbackResponse> {
        // The 5 ms pause makes the handler resume after a wait, so the body shows the thread it
        // resumed on.
        asio::steady_timer pause(co_await asio::this_coro::executor, std::chrono::milliseconds(5));
        co_await pause.async_wait(asio::use_awaitable);
        auto out = LoopbackResponse::empty(200);
        out.body = this_thread();
        co_return out;
      },
      options);
  std::set<std::string> all;
  for (int c = 0; c < 4; ++c) {
    LoopbackClient client(Protocol::Http1);
    std::set<std::string> mine;
    // Each connection alternates handler and answer-at-once requests, so both paths are compared.
    for (const char* path : {"/wait", "/now", "/wait", "/now"}) {
      Reply r = client.request("GET", url(path));
      ASSERT_EQ(r.status, 200) << path;
      mine.insert(r.body);
    }
    // All four answers of one connection must name the same thread.
    EXPECT_EQ(mine.size(), 1u) << "connection " << c << " was served on several threads";
    all.insert(mine.begin(), mine.end());
  }
  // Across four connections in a row, exactly two distinct threads must appear.
  EXPECT_EQ(all.size(), 2u) << "connections in a row were not dealt over both threads";
}

TEST(LoopbackServerStop, AServerStoppedBeforeItRunsEndsAtOnce) {
  Runtime runtime(2, 1);
  auto bound = LoopbackServer::bind(runtime.executor(), [](LoopbackRequest) -> asio::awaitable<LoopbackResponse> {
    co_return LoopbackResponse::empty(200);
  });
  ASSERT_TRUE(bound) << bound.error();
  auto server = *bound;
  // stops() is called before run() has been spawned.
  EXPECT_TRUE(brivanta::testing::stops(*server));
  auto ran = asio::co_spawn(runtime.executor(), server->run(), asio::use_future);
  ASSERT_EQ(ran.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  // A run() that has been stopped returns an empty optional.
  EXPECT_EQ(ran.get(), std::nullopt);
  runtime.stop();
}

// The listener accepts again after each connection while stop(), called from another thread,
// closes it: both on the acceptor's strand. (The ThreadSanitizer build reports a close that races
// the next accept.)
TEST(LoopbackServerStop, AServerStoppedAsItAcceptsAgainEnds) {
  Runtime runtime(2, 1);
  // Repeated 100 times so that stop() lands at different points of the accept loop.
  for (int i = 0; i < 100; ++i) {
    auto bound = LoopbackServer::bind(runtime.executor(), [](LoopbackRequest) -> asio::awaitable<LoopbackResponse> {
      co_return LoopbackResponse::empty(200);
    });
    ASSERT_TRUE(bound) << bound.error();
    auto server = *bound;
    auto ran = asio::co_spawn(runtime.executor(), server->run(), asio::use_future);
    // Stopped as soon as the connection is made: the listener is taking it, or accepting again.
    RawConnection conn(server->port());
    EXPECT_TRUE(brivanta::testing::stops(*server));
    ASSERT_EQ(ran.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(ran.get(), std::nullopt);
  }
  runtime.stop();
}

TEST(LoopbackServerBodies, WantedBodiesReachTheHandlerUpToTheLimit) {
  Runtime runtime{2, 1};
  ServerOptions options;
  options.wants_body = [](const LoopbackRequest& head) { return head.method == "POST"; };
  // Bodies up to 1000 bytes pass; the tests send 1000 and 1001 bytes on each side of this limit.
  options.body_limit = 1000;
  options.answer_at_once = [](const LoopbackRequest& r) -> std::optional<LoopbackResponse> {
    if (r.target != "/now") return std::nullopt;
    LoopbackResponse out = LoopbackResponse::empty(200);
    out.body = "now " + r.method + ":" + r.body;
    return out;
  };
  auto bound = LoopbackServer::bind(
      runtime.executor(),
      [](LoopbackRequest r) -> asio::awaitable<LoopbackResponse> {
        LoopbackResponse out = LoopbackResponse::empty(200);
        out.body = r.method + ":" + r.body;
        co_return out;
      },
      options);
  ASSERT_TRUE(bound);
  auto server = *bound;
  // Runs the server in the background; its result is ignored.
  runtime.spawn([server]() -> asio::awaitable<void> { (void)co_await server->run(); });
  const std::string base = "http://127.0.0.1:" + std::to_string(server->port());
  for (Protocol p : {Protocol::Http1, Protocol::Http2}) {
    LoopbackClient client(p);
    EXPECT_EQ(client.request("POST", base + "/x", "hello").body, "POST:hello") << protocol_name(p);
    // PUT is not wanted, so the handler sees an empty body.
    EXPECT_EQ(client.request("PUT", base + "/x", "hello").body, "PUT:") << protocol_name(p);
    // 1001 bytes is one past body_limit, so the request is answered 413 without reaching the
    // handler.
    EXPECT_EQ(client.request("POST", base + "/x", std::string(1001, 'a')).status, 413) << protocol_name(p);
    // The same for an answer at once: the body first, and past the limit 413 in its place.
    EXPECT_EQ(LoopbackClient(p).request("POST", base + "/now", "hello").body, "now POST:hello") << protocol_name(p);
    EXPECT_EQ(LoopbackClient(p).request("POST", base + "/now", std::string(1001, 'a')).status, 413) << protocol_name(p);
    LoopbackClient again(p);
    // Exactly 1000 bytes, which is the limit, reaches the handler whole.
    EXPECT_EQ(again.request("POST", base + "/x", std::string(1000, 'a')).body, "POST:" + std::string(1000, 'a'));
  }
  EXPECT_TRUE(brivanta::testing::stops(*server));
  runtime.stop();
}

}  // namespace
}  // namespace brivanta::net

namespace brivanta::net {
namespace {

TEST(LoopbackServerDisconnect, HandlersAreCancelledWhenTheirClientLeavesAndOnlyThen) {
  Runtime runtime{2, 1};
  ServerOptions options;
  // With this set, a handler's waits are cancelled when its client leaves; the tests below also
  // check that only that triggers cancellation.
  options.cancel_on_disconnect = true;
  std::atomic<int> started{0};
  std::atomic<int> aborted{0};      // waits that ended with operation_aborted
  std::atomic<int> threw_after{0};  // a further wait that threw
  auto bound = LoopbackServer::bind(
      runtime.executor(),
      [&](LoopbackRequest r) -> asio::awaitable<LoopbackResponse> {
        LoopbackResponse out = LoopbackResponse::empty(200);
        out.body = "answer of " + r.target;
        // Only "/hang" waits; every other path is answered straight away.
        if (r.target != "/hang") co_return out;
        ++started;
        asio::steady_timer timer(co_await asio::this_coro::executor, std::chrono::seconds(60));
        // as_tuple returns a cancellation as an error code, which is counted in `aborted`.
        auto [ec] = co_await timer.async_wait(asio::as_tuple(asio::use_awaitable));
        if (ec == asio::error::operation_aborted) ++aborted;
        try {
          timer.expires_after(std::chrono::seconds(60));
          // This wait has no as_tuple, so a cancellation throws system_error; it is counted and
          // rethrown, ending the handler with the exception.
          co_await timer.async_wait(asio::use_awaitable);
        } catch (const boost::system::system_error&) {
          ++threw_after;
          throw;
        }
        co_return out;
      },
      options);
  ASSERT_TRUE(bound) << bound.error();
  auto server = *bound;
  runtime.spawn([server]() -> asio::awaitable<void> { (void)co_await server->run(); });
  const std::string base = "http://127.0.0.1:" + std::to_string(server->port());

  // Requests of a keep-alive connection, one at a time and pipelined, are all answered.
  LoopbackClient client(Protocol::Http1);
  // Keep-alive requests answered in turn must never count as a disconnect, so `aborted` stays 0
  // afterwards.
  for (int i = 0; i < 3; ++i) {
    const Reply r = client.request("GET", base + "/a");
    EXPECT_EQ(r.body, "answer of /a");
    EXPECT_EQ(r.new_connections, i == 0 ? 1 : 0);
  }
  {
    RawConnection conn(server->port());
    conn.send(
        "GET /a HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\nGET /b HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    const std::string answer = conn.read_all();
    EXPECT_EQ(count_of(answer, "HTTP/1.1 200 OK"), 2u) << answer;
    EXPECT_TRUE(answer.ends_with("answer of /b")) << answer;
  }
  EXPECT_EQ(aborted, 0);

  // A client that leaves while its handler waits cancels that wait, and a further one throws.
  for (int i = 1; i <= 2; ++i) {
    {
      RawConnection conn(server->port());
      // On the second pass "/hang" follows a request that was already answered on the same
      // connection.
      if (i == 2) conn.send("GET /a HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");  // after a request answered
      conn.send("GET /hang HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
      // The test waits until the handler has started; the block's end then destroys `conn`, which
      // is the client leaving.
      ASSERT_TRUE(brivanta::testing::wait_until([&] { return started == i; }));
    }
    // Both counters reach i only when the first wait was cancelled and the second wait threw as
    // well.
    EXPECT_TRUE(brivanta::testing::wait_until([&] { return aborted == i && threw_after == i; })) << i;
  }
  // Only the keep-alive client's connection is left.
  EXPECT_TRUE(brivanta::testing::wait_until([&] { return server->stats().connections == 1; }));
  // The surviving keep-alive connection is still served.
  EXPECT_EQ(client.request("GET", base + "/a").body, "answer of /a");
  EXPECT_TRUE(brivanta::testing::stops(*server));
  runtime.stop();
}

}  // namespace
}  // namespace brivanta::net
