// The loopback server against clients that hold connections: deadlines for the first request
// head and the HTTP/2 preface, the idle time between requests (never while a request waits for
// its answer), and the cap on open connections.

#include <gtest/gtest.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <atomic>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "net/loopback_client.h"
#include "net/loopback_server.h"
#include "support/runtime.h"
#include "testing/wait.h"

namespace brivanta::net {
namespace {

using testing::LoopbackClient;
using testing::Protocol;
using testing::RawConnection;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr std::string_view H2_PREFACE = "PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n";
constexpr std::string_view EMPTY_SETTINGS{"\0\0\0\x04\0\0\0\0\0", 9};
// Long enough for anything the server does without a deadline on a busy machine.
constexpr milliseconds REPLY_PATIENCE{10'000};

struct LimitsTest : ::testing::Test {
  Runtime runtime{2, 1};
  std::shared_ptr<LoopbackServer> server;
  std::atomic<bool> release{false};  // ends the handlers of "/hold"
  std::atomic<int> holding{0};

  void start(ServerOptions options) {
    auto bound = LoopbackServer::bind(
        runtime.executor(),
        [this](LoopbackRequest r) -> asio::awaitable<LoopbackResponse> {
          // "/wait": answers after 900 ms, longer than every deadline of these tests; "/hold":
          // once the test releases it.
          asio::steady_timer timer(co_await asio::this_coro::executor);
          if (r.target == "/wait") {
            timer.expires_after(milliseconds(900));
            co_await timer.async_wait(asio::as_tuple(asio::use_awaitable));
          } else if (r.target == "/hold") {
            ++holding;
            while (!release) {
              timer.expires_after(milliseconds(10));
              co_await timer.async_wait(asio::as_tuple(asio::use_awaitable));
            }
          }
          LoopbackResponse out = LoopbackResponse::empty(200);
          out.body = "answer of " + r.target;
          co_return out;
        },
        options);
    ASSERT_TRUE(bound) << bound.error();
    server = *bound;
    runtime.spawn([s = server]() -> asio::awaitable<void> { (void)co_await s->run(); });
  }
  void TearDown() override {
    release = true;
    if (server) {
      EXPECT_TRUE(brivanta::testing::stops(*server));
    }
    runtime.stop();
  }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(server->port()) + path; }

  static ServerOptions short_deadlines() {
    ServerOptions o;
    o.head_timeout = milliseconds(300);
    o.idle_timeout = milliseconds(300);
    return o;
  }
};

// Waits until the server closes `c` (everything it sent before is kept in `answer`).
bool closed_by_server(RawConnection& c, std::string* answer = nullptr) {
  std::string got = c.read_all(REPLY_PATIENCE);
  if (answer) *answer = std::move(got);
  return c.closed_by_peer();
}

TEST_F(LimitsTest, ConnectionsThatSendNoWholeFirstRequestAreClosedAtTheDeadline) {
  start(short_deadlines());
  const std::string partial_http1 = "GET /a HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  struct Case {
    const char* name;
    std::string sent;
  } cases[] = {
      {"nothing", ""},
      {"a head without its end", partial_http1},
      {"a part of the HTTP/2 preface", std::string(H2_PREFACE.substr(0, 10))},
      {"the HTTP/2 preface and settings, then no stream", std::string(H2_PREFACE) + std::string(EMPTY_SETTINGS)},
  };
  for (const auto& c : cases) {
    RawConnection conn(server->port());
    ASSERT_TRUE(conn.connected());
    const auto opened = Clock::now();
    conn.send(c.sent);
    EXPECT_TRUE(closed_by_server(conn)) << c.name;
    EXPECT_GE(Clock::now() - opened, milliseconds(250)) << c.name << ": closed by the deadline, not at once";
  }
  // A head sent piece by piece still has to be complete within the deadline.
  RawConnection slow(server->port());
  for (char ch : partial_http1) {
    slow.send(std::string_view(&ch, 1));
    std::this_thread::sleep_for(milliseconds(20));
  }
  EXPECT_TRUE(closed_by_server(slow));
}

TEST_F(LimitsTest, IdleKeepAliveConnectionsCloseButNeverWhileTheirRequestWaits) {
  start(short_deadlines());
  // HTTP/1.1: the answer comes after 900 ms, then the idle connection is closed.
  RawConnection conn(server->port());
  conn.send("GET /wait HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  std::string answer;
  EXPECT_TRUE(closed_by_server(conn, &answer));
  EXPECT_TRUE(answer.starts_with("HTTP/1.1 200")) << answer;
  EXPECT_TRUE(answer.ends_with("answer of /wait")) << answer;

  // A body that trickles in more slowly than the idle time allows is given up.
  RawConnection trickle(server->port());
  trickle.send("PUT /a HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 100\r\n\r\nabc");
  EXPECT_TRUE(closed_by_server(trickle, &answer));
  EXPECT_EQ(answer, "");

  for (Protocol p : {Protocol::Http1, Protocol::Http2}) {
    LoopbackClient client(p);
    auto r = client.request("GET", url("/wait"));
    EXPECT_EQ(r.rc, CURLE_OK) << protocol_name(p) << ": " << curl_easy_strerror(r.rc);
    EXPECT_EQ(r.body, "answer of /wait") << protocol_name(p);
  }
}

TEST_F(LimitsTest, AtTheCapTheIdlestConnectionMakesRoomAndBusyOnesAreKept) {
  ServerOptions options;
  options.max_connections = 4;
  start(options);
  // Four silent connections fill the table; real requests still get through, each in place of
  // the oldest silent one.
  std::vector<std::unique_ptr<RawConnection>> silent;
  for (int i = 0; i < 4; ++i) {
    silent.push_back(std::make_unique<RawConnection>(server->port()));
    // Accepted in this order: each one is open on the server's side before the next connects.
    ASSERT_TRUE(brivanta::testing::wait_until([&] { return server->stats().connections == silent.size(); }));
  }
  LoopbackClient http1(Protocol::Http1);
  LoopbackClient http2(Protocol::Http2);
  for (LoopbackClient* client : {&http1, &http2}) {
    auto r = client->request("GET", url("/a"));
    EXPECT_EQ(r.rc, CURLE_OK) << curl_easy_strerror(r.rc);
    EXPECT_EQ(r.body, "answer of /a");
  }
  EXPECT_TRUE(closed_by_server(*silent[0]));
  EXPECT_TRUE(closed_by_server(*silent[1]));
  EXPECT_EQ(silent[2]->read_all(milliseconds(300)), "");
  EXPECT_FALSE(silent[2]->closed_by_peer()) << "only as many closed as the new ones needed";

  // Connections whose requests wait for their answers are never closed for a newer one: with
  // all four busy, the fifth is closed unanswered.
  std::vector<std::unique_ptr<RawConnection>> busy;
  for (int i = 0; i < 4; ++i) {
    busy.push_back(std::make_unique<RawConnection>(server->port()));
    busy.back()->send("GET /hold HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    brivanta::testing::wait_until([&] { return holding == i + 1; }, REPLY_PATIENCE);
  }
  ASSERT_EQ(holding, 4);
  RawConnection refused(server->port());
  refused.send("GET /a HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  std::string answer;
  EXPECT_TRUE(closed_by_server(refused, &answer));
  EXPECT_EQ(answer, "");
  release = true;
  for (auto& c : busy) {
    EXPECT_TRUE(closed_by_server(*c, &answer));
    EXPECT_TRUE(answer.ends_with("answer of /hold")) << answer;
  }
  auto after = LoopbackClient(Protocol::Http1).request("GET", url("/a"));
  EXPECT_EQ(after.body, "answer of /a");
}

}  // namespace
}  // namespace brivanta::net
