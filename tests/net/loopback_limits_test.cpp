// The loopback server against clients that hold connections: deadlines for the first request
// head and the HTTP/2 preface, the idle time between requests (never while a request waits for
// its answer), request bodies trickled in, and the cap on open connections (HTTP/2 connections
// whose streams only wait for the client's window included).

#include <gtest/gtest.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <atomic>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "net/h2_test_client.h"
#include "net/loopback_client.h"
#include "net/loopback_fixture.h"
#include "net/loopback_server.h"
#include "support/runtime.h"
#include "testing/wait.h"

namespace brivanta::net {
namespace {

using namespace testing;  // the loopback clients and the server's fixture
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr std::string_view H2_PREFACE = "PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n";
constexpr std::string_view EMPTY_SETTINGS{"\0\0\0\x04\0\0\0\0\0", 9};
// Long enough for anything the server does without a deadline on a busy machine.
constexpr milliseconds REPLY_PATIENCE{10'000};

struct LimitsTest : brivanta::testing::LoopbackServerFixture {
  std::atomic<bool> release{false};  // ends the handlers of "/hold"
  std::atomic<int> holding{0};

  void start(ServerOptions options) {
    answer_now_at_once(options);
    start_server(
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
  }
  void TearDown() override {
    release = true;
    LoopbackServerFixture::TearDown();
  }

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
  ServerOptions options = short_deadlines();
  options.wants_body = [](const LoopbackRequest& head) { return head.method == "PUT"; };
  start(options);
  // HTTP/1.1: the answer comes after 900 ms, then the idle connection is closed.
  RawConnection conn(server->port());
  conn.send("GET /wait HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  std::string answer;
  EXPECT_TRUE(closed_by_server(conn, &answer));
  EXPECT_TRUE(answer.starts_with("HTTP/1.1 200")) << answer;
  EXPECT_TRUE(answer.ends_with("answer of /wait")) << answer;

  // A wanted body that trickles in more slowly than the idle time allows is given up.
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

// The answers `c` has had (up to the server's close), and whether it closed.
struct Answers {
  std::string text;
  bool closed = false;
};
Answers answers_until_closed(RawConnection& c) {
  Answers a;
  a.closed = closed_by_server(c, &a.text);
  return a;
}

TEST_F(LimitsTest, UnwantedBodiesAreDroppedWhenSmallAndPromptElseAnsweredUnreadWithClose) {
  ServerOptions options;
  options.drain_timeout = milliseconds(60'000);  // none of these answers waits for it
  start(options);
  const std::string host = "Host: 127.0.0.1\r\n";
  const std::string next = "GET /next HTTP/1.1\r\n" + host + "Connection: close\r\n\r\n";
  const std::string xml(300, 'x');
  const std::string small_chunked = "Transfer-Encoding: chunked\r\n\r\n12c\r\n" + xml + "\r\n0\r\n\r\n";
  struct Case {
    const char* name;
    std::string head;
    std::string body;   // sent with the head
    std::string later;  // sent once the answer has come (the rest of a body nobody waits for)
    bool keeps_connection;
  } cases[] = {
      {"a small body with its head", "PROPFIND /a HTTP/1.1\r\n" + host + "Content-Length: 300\r\n\r\n", xml, "", true},
      {"a small chunked body", "LOCK /a HTTP/1.1\r\n" + host + small_chunked, "", "", true},
      // Announced larger than what is dropped: answered before the client sends it.
      {"a large body trickled in", "PUT /a HTTP/1.1\r\n" + host + "Content-Length: 1000000\r\n\r\n",
       std::string(20'000, 'b'), std::string(20'000, 'b'), false},
      {"a large body not sent yet", "PUT /a HTTP/1.1\r\n" + host + "Content-Length: 5000000\r\n\r\n", "", "", false},
  };
  for (const auto& c : cases) {
    RawConnection conn(server->port());
    ASSERT_TRUE(conn.connected());
    conn.send(c.head + c.body);
    std::string answer;
    while (answer.find("answer of /a") == std::string::npos) {
      std::string got = conn.read_some(REPLY_PATIENCE);
      if (got.empty()) break;
      answer += got;
    }
    ASSERT_NE(answer.find("answer of /a"), std::string::npos) << c.name << ": " << answer;
    if (c.keeps_connection) {
      EXPECT_EQ(answer.find("Connection: close"), std::string::npos) << c.name;
      conn.send(next);
      const Answers rest = answers_until_closed(conn);
      EXPECT_TRUE(rest.text.ends_with("answer of /next")) << c.name << ": " << rest.text;
    } else {
      EXPECT_NE(answer.find("Connection: close"), std::string::npos) << c.name;
      conn.send(c.later);
      // Closed gracefully: the answer came whole, then the server's end of the connection.
      EXPECT_TRUE(answers_until_closed(conn).closed) << c.name;
    }
  }
  // Real clients send an XML body with every PROPFIND: the connection carries the next one.
  LoopbackClient client(Protocol::Http1);
  for (int i = 0; i < 3; ++i) {
    const Reply r = client.request("PROPFIND", url("/a"), xml, {"Depth: 1", "Content-Type: application/xml"});
    EXPECT_EQ(r.body, "answer of /a");
    EXPECT_EQ(r.new_connections, i == 0 ? 1 : 0) << "request " << i;
  }
}

TEST_F(LimitsTest, BodiesTrickledInAreBoundForTheWholeBody) {
  ServerOptions options;
  options.drain_timeout = milliseconds(2'000);
  options.body_timeout = milliseconds(2'000);
  options.wants_body = [](const LoopbackRequest& head) { return head.method == "POST"; };
  start(options);
  // Each sends a piece well within the idle time, but the body never ends: one nobody wants is
  // answered once its bound has passed, one the handler waits for ends its connection.
  struct Case {
    const char* name;
    std::string head;
    bool answered;
  } cases[] = {
      {"unwanted, of a small length", "PROPFIND /a HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 1000\r\n\r\n", true},
      {"unwanted, chunked", "LOCK /a HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n1000\r\n", true},
      {"wanted", "POST /a HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 1000\r\n\r\n", false},
  };
  for (const auto& c : cases) {
    RawConnection conn(server->port());
    const auto opened = Clock::now();
    conn.send(c.head);
    std::string answer;
    while (!conn.closed_by_peer() && Clock::now() - opened < REPLY_PATIENCE) {
      conn.send("x");
      answer += conn.read_some(milliseconds(100));
    }
    EXPECT_TRUE(conn.closed_by_peer()) << c.name;
    EXPECT_GE(Clock::now() - opened, milliseconds(1'900)) << c.name;
    if (c.answered) {
      EXPECT_TRUE(answer.starts_with("HTTP/1.1 200")) << c.name << ": " << answer;
      EXPECT_NE(answer.find("Connection: close"), std::string::npos) << c.name;
      EXPECT_TRUE(answer.ends_with("answer of /a")) << c.name;
    } else {
      EXPECT_EQ(answer, "") << c.name;
    }
  }
}

TEST_F(LimitsTest, AtTheCapTheSlowestBodyMakesRoom) {
  ServerOptions options;
  options.max_connections = 4;
  options.wants_body = [](const LoopbackRequest& head) { return head.method == "POST"; };
  start(options);
  // Four connections sending bodies fill the table; the one whose body has come slowest goes.
  std::vector<std::unique_ptr<RawConnection>> senders;
  for (size_t sent : {2000, 2000, 10, 2000}) {
    senders.push_back(std::make_unique<RawConnection>(server->port()));
    senders.back()->send("POST /a HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 100000\r\n\r\n" +
                         std::string(sent, 'p'));
    ASSERT_TRUE(brivanta::testing::wait_until([&] { return server->stats().connections == senders.size(); }));
  }
  ASSERT_TRUE(brivanta::testing::wait_until([&] { return server->stats().request_body_bytes == 3 * 2000 + 10; }));
  auto r = LoopbackClient(Protocol::Http1).request("GET", url("/b"));
  EXPECT_EQ(r.rc, CURLE_OK) << curl_easy_strerror(r.rc);
  EXPECT_EQ(r.body, "answer of /b");
  EXPECT_TRUE(closed_by_server(*senders[2]));
  for (size_t i : {0, 1, 3}) {
    EXPECT_EQ(senders[i]->read_some(milliseconds(200)), "") << i;
    EXPECT_FALSE(senders[i]->closed_by_peer()) << i;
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

// `waiting_path`: the answers the waiting connections hold, from the handler or answered at once.
void the_connection_waiting_longest_makes_room(LimitsTest& t, const char* waiting_path) {
  ServerOptions options;
  options.max_connections = 3;
  options.h2_stall_timeout = milliseconds(120'000);  // never reached here
  t.start(options);
  auto& server = t.server;
  // Two HTTP/2 connections whose answers wait for a window their clients never grant, and one
  // whose handler runs.
  const std::vector<nghttp2_settings_entry> no_window = {{NGHTTP2_SETTINGS_INITIAL_WINDOW_SIZE, 0}};
  std::vector<std::unique_ptr<H2TestClient>> waiting;
  for (int i = 0; i < 2; ++i) {
    waiting.push_back(std::make_unique<H2TestClient>(server->port(), no_window));
    auto& c = *waiting.back();
    const int32_t id = c.request("GET", waiting_path);
    ASSERT_TRUE(c.run_until([&] { return c.streams[id].status == 200; }, REPLY_PATIENCE)) << i;
  }
  RawConnection busy(server->port());
  busy.send("GET /hold HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
  ASSERT_TRUE(brivanta::testing::wait_until([&] { return t.holding == 1; }, REPLY_PATIENCE));
  ASSERT_EQ(server->stats().connections, 3u);

  // A new client is answered in place of the one that has waited longest.
  auto r = LoopbackClient(Protocol::Http1).request("GET", t.url("/b"));
  EXPECT_EQ(r.rc, CURLE_OK) << curl_easy_strerror(r.rc);
  EXPECT_EQ(r.body, "answer of /b");
  EXPECT_TRUE(waiting[0]->run_until([&] { return waiting[0]->closed_by_peer; }, REPLY_PATIENCE));
  EXPECT_FALSE(waiting[1]->run_until([&] { return waiting[1]->closed_by_peer; }, milliseconds(300)))
      << "only as many closed as the new one needed";
  // So is a new HTTP/2 client; a connection whose handler runs is kept through both.
  ASSERT_TRUE(brivanta::testing::wait_until([&] { return server->stats().connections < 3; }, REPLY_PATIENCE));
  auto h2 = LoopbackClient(Protocol::Http2).request("GET", t.url("/b"));
  EXPECT_EQ(h2.rc, CURLE_OK) << curl_easy_strerror(h2.rc);
  EXPECT_EQ(h2.body, "answer of /b");
  t.release = true;
  std::string answer;
  EXPECT_TRUE(closed_by_server(busy, &answer));
  EXPECT_TRUE(answer.ends_with("answer of /hold")) << answer;
}

TEST_F(LimitsTest, AtTheCapTheConnectionWaitingLongestForItsClientsWindowMakesRoom) {
  the_connection_waiting_longest_makes_room(*this, "/a");
}

TEST_F(LimitsTest, AtTheCapAConnectionWaitingWithAnswersAtOnceMakesRoomToo) {
  the_connection_waiting_longest_makes_room(*this, "/now");
}

}  // namespace
}  // namespace brivanta::net
