// The loopback server's own faults reach its failure hook, a line each and at most one of a kind
// a minute: a handler that throws, a body's source that throws inside the protocol code. What a
// client does (a reset, the end of its stream, a time-out, a request the parser refuses, a client
// that leaves while its handler waits) says nothing.
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "net/h2_test_client.h"
#include "net/loopback_client.h"
#include "net/loopback_fixture.h"
#include "net/loopback_server.h"
#include "testing/log_lines.h"
#include "testing/wait.h"

namespace brivanta::net {
namespace failures {
namespace {

// The loopback clients, the server's fixture and the waits.
using namespace brivanta::testing;

constexpr std::string_view H2_PREFACE = "PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n";
constexpr size_t PIECE = 1000;

// `pieces` pieces of PIECE bytes, then the end; or, when `breaks`, a throw after the first.
class Body : public ResponseBodySource {
 public:
  Body(size_t pieces, bool breaks) : left_(pieces), breaks_(breaks) {}
  asio::awaitable<std::expected<std::optional<std::string>, std::string>> next() override {
    if (breaks_ && given_) throw std::runtime_error("the body's source broke");
    given_ = true;
    if (left_ == 0) co_return std::optional<std::string>{};
    --left_;
    co_return std::optional<std::string>(std::string(PIECE, 'b'));
  }

 private:
  size_t left_;
  bool breaks_;
  bool given_ = false;
};

struct FailuresTest : LoopbackServerFixture {
  std::shared_ptr<LogLines> lines = std::make_shared<LogLines>();
  std::atomic<int> waiting{0};    // "/wait" handlers started
  std::atomic<int> cancelled{0};  // "/wait" handlers whose wait was cancelled, which then threw

  void start(ServerOptions options = {}) {
    options.on_failure = [l = lines](const std::string& line) { l->add(line); };
    options.answer_at_once = [](const LoopbackRequest& r) -> std::optional<LoopbackResponse> {
      if (r.target == "/throw-now") throw std::runtime_error("no such answer");
      return std::nullopt;
    };
    start_server(
        [this](LoopbackRequest r) -> asio::awaitable<LoopbackResponse> {
          LoopbackResponse out = LoopbackResponse::empty(200);
          if (r.target == "/throw") throw std::runtime_error("no such row");
          if (r.target == "/broken" || r.target == "/long") {
            const size_t pieces = r.target == "/long" ? 100'000 : 2;
            out.headers.emplace_back("Content-Length", std::to_string(pieces * PIECE));
            out.stream = std::make_unique<Body>(pieces, r.target == "/broken");
          } else if (r.target == "/wait") {
            ++waiting;
            asio::steady_timer timer(co_await asio::this_coro::executor, std::chrono::minutes(5));
            try {
              co_await timer.async_wait(asio::use_awaitable);
            } catch (const boost::system::system_error&) {
              ++cancelled;
              throw;
            }
          }
          out.body = "answer of " + r.target;
          co_return out;
        },
        std::move(options));
  }
};

// Closes `fd` with a reset instead of an orderly end.
void reset_on_close(int fd) {
  const linger hard{1, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
}

TEST_F(FailuresTest, AThrowingHandlerIsAnswered500AndReportedOnceAMinute) {
  start();
  // The handler, and the answer at once tried before it.
  for (const char* target : {"/throw", "/throw-now"}) {
    for (auto protocol : {Protocol::Http1, Protocol::Http2}) {
      LoopbackClient client(protocol);
      EXPECT_EQ(client.request("GET", url(target)).status, 500) << target << " " << protocol_name(protocol);
      EXPECT_EQ(client.request("GET", url("/a")).body, "answer of /a") << target << " " << protocol_name(protocol);
    }
  }
  // Reported before its answer went out: the second of a kind, within the minute, is left out.
  EXPECT_EQ(lines->all(),
            (std::vector<std::string>{"request handler failed: no such row", "answer at once failed: no such answer"}));
}

TEST_F(FailuresTest, AFaultInsideTheProtocolCodeEndsItsConnectionAndIsReportedOnceAMinute) {
  start();
  // HTTP/1.1: the answer stops short and its connection closes, after the report.
  for (int i = 0; i < 2; ++i) {
    RawConnection c(port());
    c.send("GET /broken HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    const std::string got = c.read_all(DEFAULT_WAIT);
    EXPECT_TRUE(c.closed_by_peer()) << i;
    EXPECT_TRUE(got.starts_with("HTTP/1.1 200")) << got;
    EXPECT_LT(got.size() - got.find("\r\n\r\n") - 4, 2 * PIECE) << "a short body never looks complete";
  }
  EXPECT_EQ(lines->all(), std::vector<std::string>{"connection ended by a fault: the body's source broke"});

  // HTTP/2: the stream is reset, after the report, and the connection serves on.
  H2TestClient h2(port(), {});
  for (int i = 0; i < 2; ++i) {
    const int32_t id = h2.request("GET", "/broken");
    EXPECT_TRUE(h2.run_until([&] { return h2.streams[id].closed; }, DEFAULT_WAIT)) << i;
    EXPECT_EQ(h2.streams[id].error, static_cast<uint32_t>(NGHTTP2_INTERNAL_ERROR)) << i;
  }
  const int32_t next = h2.request("GET", "/a");
  EXPECT_TRUE(h2.run_until([&] { return h2.streams[next].closed; }, DEFAULT_WAIT));
  EXPECT_EQ(h2.streams[next].status, 200);
  EXPECT_EQ(lines->all(), (std::vector<std::string>{"connection ended by a fault: the body's source broke",
                                                    "HTTP/2 answer ended by a fault: the body's source broke"}));
}

TEST_F(FailuresTest, WhatClientsDoSaysNothing) {
  ServerOptions options;
  options.head_timeout = std::chrono::milliseconds(300);
  options.idle_timeout = std::chrono::milliseconds(300);
  options.cancel_on_disconnect = true;
  start(options);

  {  // A reset in the middle of a request head.
    RawConnection c(port());
    c.send("GET /a HTTP/1.1\r\nHo");
    reset_on_close(c.fd());
  }
  {  // The end of the client's stream in the middle of a head.
    RawConnection c(port());
    c.send("GET /a HTTP/1.1\r\n");
    ::shutdown(c.fd(), SHUT_WR);
    (void)c.read_all(DEFAULT_WAIT);
    EXPECT_TRUE(c.closed_by_peer());
  }
  {  // A request the parser refuses.
    RawConnection c(port());
    c.send("GET /a HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab");
    EXPECT_TRUE(c.read_all(DEFAULT_WAIT).starts_with("HTTP/1.1 400"));
  }
  {  // Nothing sent: closed at the first head's deadline; over HTTP/2 at the idle time.
    RawConnection quiet(port());
    RawConnection quiet_h2(port());
    quiet_h2.send(H2_PREFACE);
    (void)quiet.read_all(DEFAULT_WAIT);
    EXPECT_TRUE(quiet.closed_by_peer());
    (void)quiet_h2.read_all(DEFAULT_WAIT);
    EXPECT_TRUE(quiet_h2.closed_by_peer());
  }
  {  // HTTP/2 frames that make no sense end the connection.
    RawConnection c(port());
    c.send(std::string(H2_PREFACE) + std::string(64, '\xff'));
    (void)c.read_all(DEFAULT_WAIT);
    EXPECT_TRUE(c.closed_by_peer());
  }
  {  // A reset in the middle of a long answer.
    RawConnection c(port());
    c.send("GET /long HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    EXPECT_FALSE(c.read_some(DEFAULT_WAIT).empty());
    reset_on_close(c.fd());
  }
  {  // A client that leaves while its handler waits: the handler's wait is cancelled, and it throws.
    RawConnection c(port());
    c.send("GET /wait HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    ASSERT_TRUE(wait_until([&] { return waiting == 1; }));
  }
  ASSERT_TRUE(wait_until([&] { return cancelled == 1; }));
  {  // The same over HTTP/2: the client gives up on its stream.
    H2TestClient h2(port(), {});
    const int32_t id = h2.request("GET", "/wait");
    ASSERT_TRUE(h2.run_until([&] { return waiting == 2; }, DEFAULT_WAIT));
    h2.reset(id);
    ASSERT_TRUE(h2.run_until([&] { return cancelled == 2; }, DEFAULT_WAIT));
  }
  // Once the server has stopped, every connection and handler has ended.
  ASSERT_TRUE(stops(*server));
  EXPECT_EQ(lines->all(), std::vector<std::string>{});

  // The hook was listening all along: a fault of the program's own is told.
  start(options);
  EXPECT_EQ(LoopbackClient(Protocol::Http1).request("GET", url("/throw")).status, 500);
  EXPECT_EQ(lines->all(), std::vector<std::string>{"request handler failed: no such row"});
}

}  // namespace
}  // namespace failures
}  // namespace brivanta::net
