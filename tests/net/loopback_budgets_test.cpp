// What the loopback server holds for clients that do not play along, measured by the bytes the
// server itself reports: HTTP/2 streams given no window, streams waiting for their turn, header
// lists of requests that never end, PINGs and empty DATA frames on a connection with nothing else
// to do; HTTP/1.1 clients that never read their answers or pipeline without end; and requests
// whose authority is in doubt or whose framing is broken.
#include <netinet/in.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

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

constexpr size_t BIG_PIECE = 64 * 1024;
constexpr size_t BIG_PIECES = 1024;  // 64 MiB: never all sent in these tests
constexpr size_t MID_PIECES = 32;    // 2 MiB: more than a stream queues before its pump waits
constexpr milliseconds BUDGET_PATIENCE{15'000};

// A body of `pieces` pieces of BIG_PIECE bytes, always ready; counts the bodies alive.
class BigBody : public ResponseBodySource {
 public:
  BigBody(std::atomic<int>& alive, size_t pieces) : alive_(alive), left_(pieces) { ++alive_; }
  ~BigBody() override { --alive_; }
  boost::asio::awaitable<std::expected<std::optional<std::string>, std::string>> next() override {
    if (left_ == 0) co_return std::optional<std::string>{};
    --left_;
    co_return std::optional<std::string>(std::string(BIG_PIECE, 'b'));
  }

 private:
  std::atomic<int>& alive_;
  size_t left_;
};

struct BudgetsTest : brivanta::testing::LoopbackServerFixture {
  std::atomic<int> bodies_alive{0};
  std::atomic<int> holding{0};        // handlers of "/hold" running
  std::atomic<int> holds_started{0};  // handlers of "/hold" started, as "/holds" answers
  std::atomic<int> to_release{0};     // "/hold" handlers the test lets end, one each
  std::atomic<bool> release_all{false};

  void start(ServerOptions options) {
    answer_now_at_once(options);
    start_server(
        [this](LoopbackRequest r) -> asio::awaitable<LoopbackResponse> {
          LoopbackResponse out = LoopbackResponse::empty(200);
          if (r.target == "/big" || r.target == "/mid") {
            const size_t pieces = r.target == "/big" ? BIG_PIECES : MID_PIECES;
            out.headers.emplace_back("Content-Length", std::to_string(BIG_PIECE * pieces));
            out.stream = std::make_unique<BigBody>(bodies_alive, pieces);
          } else if (r.target == "/holds") {
            out.body = std::to_string(holds_started.load());
          } else if (r.target == "/hold") {
            ++holding;
            ++holds_started;
            asio::steady_timer timer(co_await asio::this_coro::executor);
            for (;;) {
              int left = to_release.load();
              if (release_all || (left > 0 && to_release.compare_exchange_weak(left, left - 1))) break;
              timer.expires_after(milliseconds(5));
              co_await timer.async_wait(asio::as_tuple(asio::use_awaitable));
            }
            --holding;
            out.body = "answer of /hold";
          } else {
            out.body = "answer of " + r.target;
          }
          co_return out;
        },
        options);
  }
  void TearDown() override {
    release_all = true;
    LoopbackServerFixture::TearDown();
  }

  // Waits until `done` holds.
  static bool eventually(const std::function<bool()>& done) {
    return brivanta::testing::wait_until(done, BUDGET_PATIENCE);
  }
};

bool all_closed(const H2TestClient& c) {
  for (const auto& [id, s] : c.streams)
    if (!s.closed) return false;
  return true;
}

TEST_F(BudgetsTest, Http2StreamsWithoutWindowHoldLittleAndAreResetWithTheirBodies) {
  ServerOptions options;
  options.h2_stall_timeout = milliseconds(300);
  start(options);
  // The client grants no window at all: nothing the server queues can go out.
  H2TestClient client(server->port(), {{NGHTTP2_SETTINGS_INITIAL_WINDOW_SIZE, 0}});
  ASSERT_TRUE(client.connected());
  // Once the server's SETTINGS are in, the client holds back the streams past its limit.
  ASSERT_TRUE(client.run_until([&] { return !client.server_settings.empty(); }, BUDGET_PATIENCE));
  constexpr int STREAMS = 40;
  for (int i = 0; i < STREAMS; ++i) client.request("GET", "/big");
  size_t most = 0;
  const bool ended = client.run_until(
      [&] {
        most = std::max(most, server->stats().response_bytes);
        return all_closed(client);
      },
      BUDGET_PATIENCE);
  EXPECT_TRUE(ended) << "every stream is reset once it has stalled";
  for (const auto& [id, s] : client.streams) {
    EXPECT_EQ(s.error, static_cast<uint32_t>(NGHTTP2_CANCEL)) << "stream " << id;
    EXPECT_EQ(s.body_bytes, 0u);
  }
  // At most the connection's buffer, and one piece in hand per stream answered at once.
  EXPECT_LE(most, options.h2_connection_buffer + options.h2_max_answering * BIG_PIECE);
  EXPECT_GT(most, 0u);
  EXPECT_TRUE(eventually([&] { return bodies_alive == 0; })) << "a reset stream lets its body's producer go";
  EXPECT_TRUE(eventually([&] { return server->stats().response_bytes == 0; }));
  EXPECT_EQ(client.server_settings[NGHTTP2_SETTINGS_MAX_CONCURRENT_STREAMS], options.h2_max_streams);
  EXPECT_EQ(client.server_settings[NGHTTP2_SETTINGS_MAX_HEADER_LIST_SIZE], options.header_limit);

  // A client that reads gets the whole body over the same kind of connection.
  H2TestClient reader(server->port(), {});
  const int32_t id = reader.request("GET", "/big");
  EXPECT_TRUE(reader.run_until([&] { return reader.streams[id].closed; }, BUDGET_PATIENCE));
  EXPECT_EQ(reader.streams[id].error, 0u);
  EXPECT_EQ(reader.streams[id].body_bytes, BIG_PIECE * BIG_PIECES);
}

TEST_F(BudgetsTest, Http2AnswersAtOnceWithoutWindowAreResetAtTheStallTime) {
  ServerOptions options;
  options.h2_stall_timeout = milliseconds(300);
  start(options);
  const std::string body = NOW_BODY;
  // Streams that grant no window: their answers at once wait whole, then are reset at the stall
  // time, and nothing of them stays counted.
  {
    H2TestClient client(server->port(), {{NGHTTP2_SETTINGS_INITIAL_WINDOW_SIZE, 0}});
    ASSERT_TRUE(client.run_until([&] { return !client.server_settings.empty(); }, BUDGET_PATIENCE));
    const auto sent = Clock::now();
    for (int i = 0; i < 4; ++i) client.request("GET", "/now");
    EXPECT_TRUE(client.run_until([&] { return all_closed(client); }, BUDGET_PATIENCE));
    EXPECT_GE(Clock::now() - sent, milliseconds(250)) << "reset at the stall time, not before";
    ASSERT_EQ(client.streams.size(), 4u);
    for (const auto& [id, st] : client.streams) {
      EXPECT_EQ(st.status, 200) << id;
      EXPECT_EQ(st.error, static_cast<uint32_t>(NGHTTP2_CANCEL)) << id;
      EXPECT_EQ(st.body_bytes, 0u) << id;
    }
    EXPECT_TRUE(eventually([&] { return server->stats().response_bytes == 0; }));
  }
  // Streams whose window is smaller than the body: the answers go on as the client credits it
  // back, whole and without reset.
  {
    H2TestClient client(server->port(), {{NGHTTP2_SETTINGS_INITIAL_WINDOW_SIZE, 5}});
    client.keep_bodies = true;
    ASSERT_TRUE(client.run_until([&] { return !client.server_settings.empty(); }, BUDGET_PATIENCE));
    for (int i = 0; i < 4; ++i) client.request("GET", "/now");
    EXPECT_TRUE(client.run_until([&] { return all_closed(client); }, BUDGET_PATIENCE));
    for (const auto& [id, st] : client.streams) {
      EXPECT_EQ(st.error, 0u) << id;
      EXPECT_EQ(st.body, body) << id;
    }
  }
  // A client that reads gets the answers whole.
  H2TestClient reader(server->port(), {});
  reader.keep_bodies = true;
  const int32_t id = reader.request("GET", "/now");
  EXPECT_TRUE(reader.run_until([&] { return reader.streams[id].closed; }, BUDGET_PATIENCE));
  EXPECT_EQ(reader.streams[id].error, 0u);
  EXPECT_EQ(reader.streams[id].body, body);
}

TEST_F(BudgetsTest, Http2BuffersOfAllConnectionsStayWithinTheServersBudget) {
  ServerOptions options;
  options.h2_stall_timeout = milliseconds(600);
  options.server_buffer = 512 * 1024;
  start(options);
  std::vector<std::unique_ptr<H2TestClient>> clients;
  for (int c = 0; c < 4; ++c) {
    clients.push_back(std::make_unique<H2TestClient>(
        server->port(), std::vector<nghttp2_settings_entry>{{NGHTTP2_SETTINGS_INITIAL_WINDOW_SIZE, 0}}));
    for (int i = 0; i < 8; ++i) clients.back()->request("GET", "/big");
  }
  size_t most = 0;
  for (auto& c : clients) {
    EXPECT_TRUE(c->run_until(
        [&] {
          most = std::max(most, server->stats().response_bytes);
          return all_closed(*c);
        },
        BUDGET_PATIENCE));
  }
  // Each body waiting for room may hold the piece it has in hand.
  EXPECT_LE(most, options.server_buffer + 4 * options.h2_max_answering * BIG_PIECE);
}

TEST_F(BudgetsTest, Http2StreamsAnsweredAtOnceAcrossConnectionsStayWithinTheServersCap) {
  ServerOptions options;
  options.h2_max_answering = 4;
  options.server_max_answering = 6;
  start(options);
  // Several connections, each with as many streams as it may have answered at once, whose
  // handlers run until the test lets them end: together they ask for more than the server
  // answers at once.
  constexpr int CONNECTIONS = 5;
  std::vector<std::unique_ptr<H2TestClient>> holders;
  for (int c = 0; c < CONNECTIONS; ++c) {
    holders.push_back(std::make_unique<H2TestClient>(server->port(), std::vector<nghttp2_settings_entry>{}));
    for (size_t i = 0; i < options.h2_max_answering; ++i) holders.back()->request("GET", "/hold");
    ASSERT_TRUE(holders.back()->run_until([&] { return !holders.back()->server_settings.empty(); }, BUDGET_PATIENCE));
  }
  ASSERT_TRUE(eventually([&] { return holding == static_cast<int>(options.server_max_answering); }));
  EXPECT_EQ(server->stats().answering, options.server_max_answering);

  // A client arriving last waits a turn of each connection ahead of it in line, not for every
  // handler to end.
  H2TestClient reader(server->port(), {});
  const int32_t id = reader.request("GET", "/a");
  int released = 0;
  const bool answered = reader.run_until([&] { return reader.streams[id].closed; }, BUDGET_PATIENCE,
                                         [&] {
                                           if (to_release == 0 && released < CONNECTIONS) {
                                             ++released;
                                             ++to_release;
                                           }
                                         });
  EXPECT_TRUE(answered);
  EXPECT_EQ(reader.streams[id].status, 200);
  EXPECT_LE(released, CONNECTIONS) << "released before the reader had its turn";
  EXPECT_GT(holding.load(), 0) << "the reader waited for every handler";

  release_all = true;
  for (auto& c : holders) {
    EXPECT_TRUE(c->run_until([&] { return all_closed(*c); }, BUDGET_PATIENCE));
    for (const auto& [sid, st] : c->streams) EXPECT_EQ(st.status, 200) << sid;
  }
  EXPECT_EQ(server->stats().most_answering, options.server_max_answering);
  EXPECT_TRUE(eventually([&] { return server->stats().answering == 0; }));
}

TEST_F(BudgetsTest, Http2ANewClientGoesBeforeConnectionsWithAnswersInProgress) {
  ServerOptions options;
  options.h2_max_answering = 4;
  options.server_max_answering = 1;
  start(options);
  // One connection holds the server's only slot, and more of its streams wait in line.
  H2TestClient busy(server->port(), {});
  for (int i = 0; i < 3; ++i) busy.request("GET", "/hold");
  ASSERT_TRUE(busy.run_until([&] { return holding == 1 && server->stats().in_line == 1; }, BUDGET_PATIENCE));
  // A client arriving later, with no answer yet, takes the next slot.
  H2TestClient reader(server->port(), {});
  reader.keep_bodies = true;
  const int32_t id = reader.request("GET", "/holds");
  ASSERT_TRUE(reader.run_until([&] { return server->stats().in_line == 2; }, BUDGET_PATIENCE));
  ++to_release;
  EXPECT_TRUE(reader.run_until([&] { return reader.streams[id].closed; }, BUDGET_PATIENCE));
  EXPECT_EQ(reader.streams[id].status, 200);
  EXPECT_EQ(reader.streams[id].body, "1") << "the busy connection's next stream went first";
  release_all = true;
  EXPECT_TRUE(busy.run_until([&] { return all_closed(busy); }, BUDGET_PATIENCE));
}

TEST_F(BudgetsTest, Http2AnswersWaitingForTheirWindowLeaveTheServersSlotsToOthers) {
  ServerOptions options;
  options.h2_max_answering = 4;
  options.server_max_answering = 2;
  options.h2_stall_timeout = milliseconds(120'000);  // never reached here
  start(options);
  // Two connections grant no window: their answers, held or streamed, wait for it, more than the
  // server's slots (streamed ones no more than it lets wait besides).
  const std::vector<nghttp2_settings_entry> no_window = {{NGHTTP2_SETTINGS_INITIAL_WINDOW_SIZE, 0}};
  H2TestClient held(server->port(), no_window);
  H2TestClient streamed(server->port(), no_window);
  for (int i = 0; i < 4; ++i) held.request("GET", "/a");
  streamed.request("GET", "/mid");
  auto have_headers = [](const H2TestClient& c) {
    for (const auto& [id, st] : c.streams)
      if (st.status != 200) return false;
    return true;
  };
  ASSERT_TRUE(held.run_until([&] { return have_headers(held); }, BUDGET_PATIENCE));
  ASSERT_TRUE(streamed.run_until([&] { return have_headers(streamed); }, BUDGET_PATIENCE));
  EXPECT_TRUE(eventually([&] { return server->stats().answering == 0; })) << "waiting answers keep their slots";
  EXPECT_EQ(server->stats().parked, 1u);

  // Another client is answered meanwhile, a held body and a streamed one, whole.
  H2TestClient reader(server->port(), {});
  const int32_t small = reader.request("GET", "/a");
  const int32_t body = reader.request("GET", "/mid");
  EXPECT_TRUE(reader.run_until([&] { return all_closed(reader); }, BUDGET_PATIENCE));
  EXPECT_EQ(reader.streams[small].error, 0u);
  EXPECT_EQ(reader.streams[small].body_bytes, std::string("answer of /a").size());
  EXPECT_EQ(reader.streams[body].error, 0u);
  EXPECT_EQ(reader.streams[body].body_bytes, BIG_PIECE * MID_PIECES);

  // Once the windows open, the waiting answers go on (a streamed one taking a slot again before
  // it draws more) and come whole, never more of them answered at once than the server allows.
  for (H2TestClient* c : {&held, &streamed}) {
    c->widen_connection_window(1 << 30);
    for (const auto& [id, st] : c->streams) c->widen_stream_window(id, 1 << 30);
    EXPECT_TRUE(c->run_until([&] { return all_closed(*c); }, BUDGET_PATIENCE));
  }
  for (const auto& [id, st] : held.streams) EXPECT_EQ(st.body_bytes, std::string("answer of /a").size()) << id;
  for (const auto& [id, st] : streamed.streams) {
    EXPECT_EQ(st.error, 0u) << id;
    EXPECT_EQ(st.body_bytes, BIG_PIECE * MID_PIECES) << id;
  }
  EXPECT_LE(server->stats().most_answering, options.server_max_answering);
  EXPECT_TRUE(eventually([&] { return bodies_alive == 0 && server->stats().answering == 0; }));
}

TEST_F(BudgetsTest, Http2StreamedAnswersWaitingForTheirClientsAreBoundedOverAllConnections) {
  ServerOptions options;
  options.h2_max_answering = 4;
  options.server_max_answering = 2;  // and as many streamed answers waiting besides
  options.h2_stall_timeout = milliseconds(120'000);
  start(options);
  const std::vector<nghttp2_settings_entry> no_window = {{NGHTTP2_SETTINGS_INITIAL_WINDOW_SIZE, 0}};
  auto answered = [](H2TestClient& c) {
    return c.run_until(
        [&] {
          for (const auto& [id, st] : c.streams)
            if (st.status != 200) return false;
          return true;
        },
        BUDGET_PATIENCE);
  };
  H2TestClient first(server->port(), no_window);
  first.request("GET", "/mid");
  first.request("GET", "/mid");
  ASSERT_TRUE(answered(first));
  ASSERT_TRUE(eventually([&] { return server->stats().parked == 2 && bodies_alive == 2; }));

  // One more, on another connection: the one that has waited longest is reset, its producer gone.
  H2TestClient second(server->port(), no_window);
  const int32_t later = second.request("GET", "/mid");
  ASSERT_TRUE(answered(second));
  EXPECT_TRUE(first.run_until(
      [&] {
        return std::any_of(first.streams.begin(), first.streams.end(), [](const auto& st) { return st.second.closed; });
      },
      BUDGET_PATIENCE));
  EXPECT_TRUE(eventually([&] { return server->stats().parked == 2 && bodies_alive == 2; }));

  // The others come whole once their windows open.
  for (H2TestClient* c : {&first, &second}) {
    c->widen_connection_window(1 << 30);
    for (const auto& [id, st] : c->streams) c->widen_stream_window(id, 1 << 30);
    EXPECT_TRUE(c->run_until([&] { return all_closed(*c); }, BUDGET_PATIENCE));
  }
  size_t reset = 0;
  for (const auto& [id, st] : first.streams) {
    if (st.error == static_cast<uint32_t>(NGHTTP2_CANCEL)) {
      ++reset;
    } else {
      EXPECT_EQ(st.body_bytes, BIG_PIECE * MID_PIECES) << id;
    }
  }
  EXPECT_EQ(reset, 1u);
  EXPECT_EQ(second.streams[later].error, 0u);
  EXPECT_EQ(second.streams[later].body_bytes, BIG_PIECE * MID_PIECES);
  EXPECT_TRUE(eventually([&] { return bodies_alive == 0 && server->stats().parked == 0; }));
}

TEST_F(BudgetsTest, Http2StreamsWaitingForTheirTurnAreRefusedAtTheRequestDeadline) {
  ServerOptions options;
  options.h2_max_answering = 1;
  options.h2_request_timeout = milliseconds(400);
  start(options);
  H2TestClient client(server->port(), {});
  const int32_t first = client.request("GET", "/hold");
  ASSERT_TRUE(client.run_until([&] { return holding == 1; }, BUDGET_PATIENCE));
  // Ended requests behind it, whose handlers cannot start while it runs.
  const auto sent = Clock::now();
  const int32_t second = client.request("GET", "/a");
  const int32_t third = client.request("GET", "/a");
  EXPECT_TRUE(
      client.run_until([&] { return client.streams[second].closed && client.streams[third].closed; }, BUDGET_PATIENCE));
  EXPECT_GE(Clock::now() - sent, milliseconds(350)) << "refused at the deadline, not before";
  for (int32_t id : {second, third}) {
    EXPECT_EQ(client.streams[id].error, static_cast<uint32_t>(NGHTTP2_REFUSED_STREAM)) << id;
    EXPECT_EQ(client.streams[id].status, 0) << id;
  }
  // A stream whose handler has started is answered however long it takes.
  EXPECT_FALSE(client.streams[first].closed);
  ++to_release;
  EXPECT_TRUE(client.run_until([&] { return client.streams[first].closed; }, BUDGET_PATIENCE));
  EXPECT_EQ(client.streams[first].status, 200);
  EXPECT_EQ(client.streams[first].error, 0u);
  // The connection goes on.
  const int32_t after = client.request("GET", "/a");
  EXPECT_TRUE(client.run_until([&] { return client.streams[after].closed; }, BUDGET_PATIENCE));
  EXPECT_EQ(client.streams[after].status, 200);
}

TEST_F(BudgetsTest, Http2UnfinishedRequestsHoldTheirHeadersWithinTheBudgetUntilTheDeadline) {
  ServerOptions options;
  options.h2_request_timeout = milliseconds(400);
  start(options);
  H2TestClient client(server->port(), {});
  // One long field, sent once and then referenced from the HPACK table: a few bytes on the wire
  // stand for 3,000 held each time.
  const std::string pad(3000, 'p');
  std::vector<std::pair<std::string, std::string>> fields;
  for (int i = 0; i < 16; ++i) fields.emplace_back("x-pad", pad);
  constexpr int STREAMS = 30;
  for (int i = 0; i < STREAMS; ++i) client.request("GET", "/a", fields, false);
  size_t most = 0;
  const auto opened = Clock::now();
  const bool ended = client.run_until(
      [&] {
        most = std::max(most, server->stats().request_header_bytes);
        return all_closed(client);
      },
      BUDGET_PATIENCE);
  EXPECT_TRUE(ended) << "a request that does not end is reset at its deadline";
  EXPECT_GE(Clock::now() - opened, milliseconds(350));
  EXPECT_LE(most, options.h2_header_budget);
  EXPECT_GT(most, 16 * pad.size()) << "at least one stream's headers were held";
  EXPECT_TRUE(eventually([&] { return server->stats().request_header_bytes == 0; }));
  EXPECT_FALSE(client.closed_by_peer) << "the connection itself goes on";
  const int32_t id = client.request("GET", "/after");
  EXPECT_TRUE(client.run_until([&] { return client.streams[id].closed; }, BUDGET_PATIENCE));
  EXPECT_EQ(client.streams[id].status, 200);
}

TEST_F(BudgetsTest, Http2PingsDoNotKeepAConnectionWithoutRequestsOpen) {
  ServerOptions options;
  options.idle_timeout = milliseconds(400);
  options.h2_request_timeout = milliseconds(300);
  start(options);
  H2TestClient client(server->port(), {});
  client.request("GET", "/a", {}, false);
  auto last_ping = Clock::now();
  const auto opened = Clock::now();
  const bool closed = client.run_until([&] { return client.closed_by_peer; }, BUDGET_PATIENCE,
                                       [&] {
                                         if (Clock::now() - last_ping < milliseconds(50)) return;
                                         client.ping();
                                         last_ping = Clock::now();
                                       });
  EXPECT_TRUE(closed) << "closed at the idle time although PINGs kept coming";
  EXPECT_GE(Clock::now() - opened, milliseconds(350));
  EXPECT_TRUE(all_closed(client));
}

// A connection whose client reads nothing: a receive buffer of 2 KiB.
class NonReader {
 public:
  explicit NonReader(uint16_t port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    const int small = 2048;
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  }
  ~NonReader() { ::close(fd_); }
  NonReader(const NonReader&) = delete;
  NonReader& operator=(const NonReader&) = delete;
  bool connected() const { return connected_; }
  void send(const std::string& bytes) { (void)::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL); }

 private:
  int fd_ = -1;
  bool connected_ = false;
};

std::string pipelined(const std::string& path, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  return out;
}

TEST_F(BudgetsTest, Http1ClientsThatNeverReadDoNotLockOthersOut) {
  ServerOptions options;
  options.max_connections = 4;
  start(options);
  std::vector<std::unique_ptr<NonReader>> stuck;
  for (int i = 0; i < 12; ++i) {
    stuck.push_back(std::make_unique<NonReader>(server->port()));
    stuck.back()->send(pipelined("/big", 4));
  }
  // Every place is taken by an answer that is being sent and never read.
  ASSERT_TRUE(eventually([&] { return bodies_alive == 4 && server->stats().connections == 4; }));
  // A new client is served in place of one that reads nothing (perhaps after a few tries, until
  // the answers in their places wait for room).
  bool served = eventually([&] {
    LoopbackClient client(Protocol::Http1);
    return client.request("GET", url("/a")).body == "answer of /a";
  });
  EXPECT_TRUE(served);
}

TEST_F(BudgetsTest, Http1AnswerThatIsNotReadEndsItsConnectionAtTheWriteDeadline) {
  ServerOptions options;
  options.write_timeout = milliseconds(300);
  start(options);
  NonReader stuck(server->port());
  ASSERT_TRUE(stuck.connected());
  stuck.send(pipelined("/big", 1));
  ASSERT_TRUE(eventually([&] { return bodies_alive == 1; }));
  EXPECT_TRUE(eventually([&] { return server->stats().connections == 0; }));
  EXPECT_TRUE(eventually([&] { return bodies_alive == 0; }));
}

TEST_F(BudgetsTest, Http1PipelinedRequestsAreBounded) {
  ServerOptions options;
  options.max_pipelined = 3;
  start(options);
  RawConnection c(server->port());
  c.send(pipelined("/a", 10));
  const std::string got = c.read_all(BUDGET_PATIENCE);
  EXPECT_TRUE(c.closed_by_peer());
  EXPECT_EQ(testing::count_of(got, "HTTP/1.1 200"), 4u) << "the first and three pipelined behind it";
  EXPECT_EQ(testing::count_of(got, "Connection: close"), 1u);
  // Requests sent one after another's answer are not pipelined.
  RawConnection paced(server->port());
  for (int i = 0; i < 6; ++i) {
    paced.send(pipelined("/a", 1));
    std::string answer;
    while (!answer.ends_with("answer of /a") && !paced.closed_by_peer()) answer += paced.read_some(BUDGET_PATIENCE);
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 200")) << i;
    EXPECT_EQ(answer.find("Connection: close"), std::string::npos) << i;
  }
}

TEST_F(BudgetsTest, Http1HostFieldsDecideBetweenAnswerAndRefusal) {
  start({});
  struct Case {
    const char* name;
    std::string head;
    const char* status;
  } cases[] = {
      {"one Host", "GET /a HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", "HTTP/1.1 200"},
      {"any Host value", "GET /a HTTP/1.1\r\nHost: elsewhere.example\r\n\r\n", "HTTP/1.1 200"},
      {"no Host", "GET /a HTTP/1.1\r\n\r\n", "HTTP/1.1 200"},
      {"two Host fields", "GET /a HTTP/1.1\r\nHost: 127.0.0.1\r\nHost: 127.0.0.1\r\n\r\n", "HTTP/1.1 400"},
      {"two different Hosts", "GET /a HTTP/1.1\r\nHost: a\r\nX: y\r\nhost: b\r\n\r\n", "HTTP/1.1 400"},
      {"two Hosts, HTTP/1.0", "GET /a HTTP/1.0\r\nHost: a\r\nHost: a\r\n\r\n", "HTTP/1.0 400"},
  };
  for (const auto& c : cases) {
    RawConnection conn(server->port());
    conn.send(c.head + "GET /next HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    const std::string got = conn.read_all(BUDGET_PATIENCE);
    EXPECT_TRUE(conn.closed_by_peer()) << c.name;
    EXPECT_TRUE(got.starts_with(c.status)) << c.name << ": " << got;
    const bool refused = std::string_view(c.status).ends_with("400");
    EXPECT_EQ(got.find("answer of /next") != std::string::npos, !refused) << c.name << ": " << got;
  }
}

TEST_F(BudgetsTest, Http1BrokenFramingIsAnswered400WithCloseBeforeTheConnectionEnds) {
  ServerOptions options;
  options.header_limit = 4096;
  options.wants_body = [](const LoopbackRequest& head) { return head.method == "PUT"; };
  start(options);
  const std::string host = "Host: 127.0.0.1\r\n";
  static constexpr char NUL_FIELD[] = "X-A: a\0b\r\n\r\n";
  struct Case {
    const char* name;
    std::string request;
    const char* status;
  } cases[] = {
      {"a length with chunked coding",
       "POST /a HTTP/1.1\r\n" + host + "Content-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", "400"},
      {"chunked coding with a length",
       "POST /a HTTP/1.1\r\n" + host + "Transfer-Encoding: chunked\r\nContent-Length: 5\r\n\r\n0\r\n\r\n", "400"},
      {"two lengths", "POST /a HTTP/1.1\r\n" + host + "Content-Length: 5\r\nContent-Length: 6\r\n\r\nabcdef", "400"},
      // One length said twice is one length (RFC 9112 6.3 lets a recipient take it so).
      {"two equal lengths", "POST /a HTTP/1.1\r\n" + host + "Content-Length: 5\r\nContent-Length: 5\r\n\r\nabcde",
       "200"},
      {"a length that is no number", "POST /a HTTP/1.1\r\n" + host + "Content-Length: 5a\r\n\r\nabcde", "400"},
      {"a bad chunk size, body dropped",
       "POST /a HTTP/1.1\r\n" + host + "Transfer-Encoding: chunked\r\n\r\nzz\r\nabc\r\n0\r\n\r\n", "400"},
      {"a bad chunk size, body read",
       "PUT /a HTTP/1.1\r\n" + host + "Transfer-Encoding: chunked\r\n\r\n3\r\nabc\r\nq\r\n0\r\n\r\n", "400"},
      {"a NUL in a field", "GET /a HTTP/1.1\r\n" + host + std::string(NUL_FIELD, sizeof NUL_FIELD - 1), "400"},
      {"a request line without a version", "GET /a\r\n" + host + "\r\n", "400"},
      {"a head past the limit", "GET /a HTTP/1.1\r\n" + host + "X-Pad: " + std::string(5000, 'p') + "\r\n\r\n", "431"},
  };
  for (const auto& c : cases) {
    RawConnection conn(server->port());
    conn.send(c.request + "GET /next HTTP/1.1\r\n" + host + "Connection: close\r\n\r\n");
    const std::string got = conn.read_all(BUDGET_PATIENCE);
    EXPECT_TRUE(conn.closed_by_peer()) << c.name;
    EXPECT_TRUE(got.starts_with(std::string("HTTP/1.1 ") + c.status)) << c.name << ": " << got;
    if (std::string_view(c.status) == "200") {
      EXPECT_TRUE(got.ends_with("answer of /next")) << c.name << ": " << got;
      continue;
    }
    EXPECT_NE(got.find("Connection: close"), std::string::npos) << c.name << ": " << got;
    EXPECT_EQ(got.find("answer of"), std::string::npos) << c.name << ": " << got;
  }
  // A client that only goes away is not answered.
  RawConnection gone(server->port());
  gone.send("GET /a HTTP/1.1\r\n" + host);
  ::shutdown(gone.fd(), SHUT_WR);
  EXPECT_EQ(gone.read_all(BUDGET_PATIENCE), "");
  EXPECT_TRUE(gone.closed_by_peer());
}

// An empty DATA frame (no payload, no END_STREAM) on stream `id`, padded when `padded`.
std::string empty_data_frame(int32_t id, bool padded) {
  std::string f = padded ? std::string("\0\0\x01\0\x08", 5) : std::string("\0\0\0\0\0", 5);
  for (int shift : {24, 16, 8, 0}) f.push_back(static_cast<char>((id >> shift) & 0xff));
  if (padded) f.push_back('\0');  // Pad Length 0: the frame holds its padding field alone
  return f;
}

TEST_F(BudgetsTest, Http2EmptyDataFramesAreBoundedPerConnection) {
  start({});
  // A few empty frames in a body are harmless: the request is answered.
  H2TestClient modest(server->port(), {});
  const int32_t id = modest.request("POST", "/a", {}, false);
  std::string frames;
  for (int i = 0; i < 100; ++i) frames += empty_data_frame(id, i % 2 == 1);
  frames += std::string("\0\0\0\0\x01", 5);  // the end of the request: empty, with END_STREAM
  for (int shift : {24, 16, 8, 0}) frames.push_back(static_cast<char>((id >> shift) & 0xff));
  ASSERT_TRUE(modest.send_raw(frames));
  // The client's session did not send that end itself: it sees the answer, not the stream's close.
  const size_t answer = std::string("answer of /a").size();
  EXPECT_TRUE(modest.run_until([&] { return modest.streams[id].body_bytes == answer; }, BUDGET_PATIENCE));
  EXPECT_EQ(modest.streams[id].status, 200);
  EXPECT_FALSE(modest.goaway);

  // A flood of them, plain or padded, ends its connection with GOAWAY.
  for (bool padded : {false, true}) {
    H2TestClient flood(server->port(), {});
    const int32_t sid = flood.request("POST", "/a", {}, false);
    std::string burst;
    for (int i = 0; i < 2'000; ++i) burst += empty_data_frame(sid, padded);
    const bool sent = flood.send_raw(burst) && flood.send_raw(burst) && flood.send_raw(burst);
    (void)sent;  // the server may close before it has taken them all
    EXPECT_TRUE(flood.run_until([&] { return flood.closed_by_peer; }, BUDGET_PATIENCE)) << padded;
    EXPECT_TRUE(flood.goaway) << padded;
    EXPECT_EQ(flood.goaway_error, static_cast<uint32_t>(NGHTTP2_ENHANCE_YOUR_CALM)) << padded;
  }
}

}  // namespace
}  // namespace brivanta::net
