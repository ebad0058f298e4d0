// Clients that read their answers slowly but steadily, with small receive buffers, are served to
// the end however long that takes, while a client that stops reading is cut after the write
// time-out (HTTP/1.1 and HTTP/2); at the connection cap, a client that has stopped gives way
// before one that reads slowly.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "net/h2_test_client.h"
#include "net/loopback_client.h"
#include "net/loopback_fixture.h"
#include "net/loopback_server.h"
#include "net/loopback_socket.h"
#include "support/runtime.h"
#include "testing/wait.h"

namespace brivanta::net {
namespace slow_readers {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using testing::H2TestClient;
using testing::Protocol;

// The write time-out (and HTTP/2's stall time), long enough for the sanitizer build on two busy cores.
constexpr milliseconds TIMEOUT{2'000};
// The steady readers read slowly for longer than three time-outs, then as fast as they can.
constexpr milliseconds SLOW_PHASE = TIMEOUT * 7 / 2;
// The slow pace: at most SLOW_READ bytes a read, with a pause after each (about 40 kB/s).
constexpr size_t SLOW_READ = 1024;
constexpr milliseconds SLOW_PAUSE{25};
constexpr int SMALL_RECEIVE_BUFFER = 4096;
constexpr size_t BODY = 8 * 1024 * 1024;  // far more than the slow phase reads
constexpr size_t PIECE = 48 * 1024 + 5;   // pieces, reads and frames never line up
constexpr int32_t WIDE_WINDOW = 1 << 30;  // HTTP/2: flow control never holds the answer back
constexpr milliseconds PATIENCE{30'000};

long long ms(Clock::duration d) {
  return std::chrono::duration_cast<milliseconds>(d).count();
}

// Byte i of every body: a lost, repeated or reordered stretch shows.
char byte_at(size_t i) {
  return static_cast<char>((i + i / 4099) % 251);
}

// Where `body` first differs from the pattern (its size when it is a short prefix of it), or
// npos when it is the whole body.
size_t first_difference(const std::string& body) {
  for (size_t i = 0; i < body.size(); ++i) {
    if (body[i] != byte_at(i)) return i;
  }
  return body.size() == BODY ? std::string::npos : body.size();
}

// When each answer's body source ended (its answer done or dropped), by request path.
class Ledger {
 public:
  void end(const std::string& path) {
    const std::lock_guard lock(mutex_);
    ended_[path] = Clock::now();
  }
  std::optional<Clock::time_point> ended_at(const std::string& path) {
    const std::lock_guard lock(mutex_);
    auto it = ended_.find(path);
    if (it == ended_.end()) return std::nullopt;
    return it->second;
  }

 private:
  std::mutex mutex_;
  std::map<std::string, Clock::time_point> ended_;
};

// BODY bytes in pieces; with `direct`, the source writes what the client takes to its sink itself,
// as a download does, and gives the rest in pieces.
class PatternBody : public ResponseBodySource {
 public:
  PatternBody(Ledger& ledger, std::string path, bool direct)
      : ledger_(ledger), path_(std::move(path)), direct_(direct) {}
  ~PatternBody() override { ledger_.end(path_); }
  PatternBody(const PatternBody&) = delete;
  PatternBody& operator=(const PatternBody&) = delete;

  boost::asio::awaitable<std::expected<std::optional<std::string>, std::string>> next() override {
    if (sink_) write_to_sink();
    if (at_ == BODY) co_return std::optional<std::string>{};
    std::string piece(std::min(PIECE, BODY - at_), '\0');
    for (char& c : piece) c = byte_at(at_++);
    co_return std::optional<std::string>(std::move(piece));
  }
  bool writes_to_sink() const override { return direct_; }
  void write_to(std::shared_ptr<BodySink> sink) override { sink_ = std::move(sink); }

 private:
  void write_to_sink() {
    char buf[16 * 1024];
    while (at_ < BODY) {
      const size_t n = std::min(sizeof buf, BODY - at_);
      for (size_t i = 0; i < n; ++i) buf[i] = byte_at(at_ + i);
      const std::optional<size_t> taken = sink_->write_some(std::string_view(buf, n));
      if (!taken || *taken == 0) return;
      at_ += *taken;
    }
  }

  Ledger& ledger_;
  std::string path_;
  bool direct_;
  size_t at_ = 0;
  std::shared_ptr<BodySink> sink_;
};

// A connected TCP socket with a small receive buffer, closed with the object.
class SmallSocket {
 public:
  explicit SmallSocket(uint16_t port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &SMALL_RECEIVE_BUFFER, sizeof SMALL_RECEIVE_BUFFER);
    connected_ = testing::connect_loopback(fd_, port);
  }
  ~SmallSocket() { ::close(fd_); }
  SmallSocket(const SmallSocket&) = delete;
  SmallSocket& operator=(const SmallSocket&) = delete;
  bool connected() const { return connected_; }
  int fd() const { return fd_; }
  bool send_get(const std::string& path) {
    const std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    return ::send(fd_, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size());
  }
  // At most `most` bytes, once some have come within PATIENCE; empty at the end or on a failure.
  std::string read_some(size_t most) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(PATIENCE.count())) <= 0) return {};
    std::string buf(most, '\0');
    const ssize_t n = ::recv(fd_, buf.data(), most, 0);
    buf.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return buf;
  }

 private:
  int fd_;
  bool connected_ = false;
};

std::vector<nghttp2_settings_entry> wide_windows() {
  return {{NGHTTP2_SETTINGS_INITIAL_WINDOW_SIZE, WIDE_WINDOW}};
}

// What a client got: the answer's body, whether it came whole and clean, and how much of it
// had come while it read slowly.
struct Got {
  std::string body;
  bool complete = false;
  size_t read_slowly = 0;
};

// Reads `path` slowly while `slow()` holds, then as fast as it can, to the end.
Got read_paced(Protocol protocol, uint16_t port, const std::string& path, const std::function<bool()>& slow) {
  Got got;
  if (protocol == Protocol::Http2) {
    H2TestClient client(port, wide_windows(), SMALL_RECEIVE_BUFFER);
    client.widen_connection_window(WIDE_WINDOW);
    client.keep_bodies = true;
    const int32_t id = client.request("GET", path);
    auto tick = [&] {
      const bool pace = slow();
      client.read_size = pace ? SLOW_READ : 16 * 1024;
      if (!pace) return;
      got.read_slowly = client.streams[id].body_bytes;
      std::this_thread::sleep_for(SLOW_PAUSE);
    };
    const bool closed = client.run_until([&] { return client.streams[id].closed; }, PATIENCE + SLOW_PHASE, tick);
    const auto& stream = client.streams[id];
    got.body = stream.body;
    got.complete = closed && stream.status == 200 && stream.error == 0;
    return got;
  }
  SmallSocket socket(port);
  if (!socket.connected() || !socket.send_get(path)) return got;
  std::string in;
  for (;;) {
    const bool pace = slow();
    const std::string piece = socket.read_some(pace ? SLOW_READ : 64 * 1024);
    if (piece.empty()) break;  // the server closes once the answer is out
    in += piece;
    if (!pace) continue;
    got.read_slowly = in.size();
    std::this_thread::sleep_for(SLOW_PAUSE);
  }
  const size_t head_end = in.find("\r\n\r\n");
  if (head_end == std::string::npos) return got;
  got.body = in.substr(head_end + 4);
  got.complete = in.starts_with("HTTP/1.1 200");
  return got;
}

// A client that reads the start of its answer, then stops reading (and keeps its connection).
class StoppedReader {
 public:
  StoppedReader(Protocol protocol, uint16_t port, const std::string& path) {
    if (protocol == Protocol::Http2) {
      h2_ = std::make_unique<H2TestClient>(port, wide_windows(), SMALL_RECEIVE_BUFFER);
      h2_->widen_connection_window(WIDE_WINDOW);
      const int32_t id = h2_->request("GET", path);
      started_ = h2_->run_until([&] { return h2_->streams[id].body_bytes > 0; }, PATIENCE);
    } else {
      raw_ = std::make_unique<SmallSocket>(port);
      started_ = raw_->connected() && raw_->send_get(path) && raw_->read_some(SLOW_READ).starts_with("HTTP/1.1 200");
    }
    stopped_at_ = Clock::now();
  }
  bool started() const { return started_; }
  Clock::time_point stopped_at() const { return stopped_at_; }

 private:
  std::unique_ptr<H2TestClient> h2_;
  std::unique_ptr<SmallSocket> raw_;
  bool started_ = false;
  Clock::time_point stopped_at_;
};

struct SlowReadersServer : brivanta::testing::LoopbackServerFixture {
  Ledger ledger;

  void start(ServerOptions options) {
    start_server(
        [this](LoopbackRequest r) -> asio::awaitable<LoopbackResponse> {
          LoopbackResponse out = LoopbackResponse::empty(200);
          if (r.target == "/a") {
            out.body = "answer of /a";
          } else {
            out.headers.emplace_back("Content-Length", std::to_string(BODY));
            out.stream = std::make_unique<PatternBody>(ledger, r.target, r.target.starts_with("/direct"));
          }
          co_return out;
        },
        options);
  }
};

struct SlowReadersTest : SlowReadersServer, ::testing::WithParamInterface<Protocol> {};

TEST_P(SlowReadersTest, SteadyReadersGetTheWholeBodyAndAStoppedOneIsCutAfterTheTimeout) {
  ServerOptions options;
  options.write_timeout = TIMEOUT;
  options.h2_stall_timeout = TIMEOUT;
  start(options);
  const auto slow_until = Clock::now() + SLOW_PHASE;
  auto slow = [slow_until] { return Clock::now() < slow_until; };
  // Over HTTP/1.1 the second body is written partly by its source itself, past the server's writer.
  const std::vector<std::string> steady_paths = {"/steady", "/direct"};
  std::vector<std::future<Got>> steady;
  for (const auto& path : steady_paths) {
    steady.push_back(std::async(std::launch::async, [&, path] { return read_paced(GetParam(), port(), path, slow); }));
  }

  const StoppedReader stopped(GetParam(), port(), "/stopped");
  ASSERT_TRUE(stopped.started());
  ASSERT_TRUE(brivanta::testing::wait_until([&] { return ledger.ended_at("/stopped").has_value(); }, PATIENCE));
  const auto cut_after = *ledger.ended_at("/stopped") - stopped.stopped_at();
  EXPECT_GE(cut_after, TIMEOUT) << ms(cut_after) << " ms";
  EXPECT_LE(cut_after, 3 * TIMEOUT) << ms(cut_after) << " ms";

  for (size_t i = 0; i < steady.size(); ++i) {
    const Got got = steady[i].get();
    const auto& path = steady_paths[i];
    EXPECT_TRUE(got.complete) << path;
    EXPECT_EQ(first_difference(got.body), std::string::npos) << path << ": " << got.body.size() << " bytes";
    EXPECT_LT(got.read_slowly, BODY / 2) << path << ": the answer was still on its way when the slow reading ended";
  }
}

INSTANTIATE_TEST_SUITE_P(Protocols, SlowReadersTest, ::testing::Values(Protocol::Http1, Protocol::Http2),
                         [](const auto& p) { return p.param == Protocol::Http1 ? "Http1" : "Http2"; });

TEST_F(SlowReadersServer, AtTheCapAStoppedReaderGivesWayBeforeASteadySlowOne) {
  ServerOptions options;
  options.write_timeout = TIMEOUT;
  options.max_connections = 2;
  start(options);
  std::atomic<bool> slow{true};
  auto steady = std::async(std::launch::async,
                           [&] { return read_paced(Protocol::Http1, port(), "/steady", [&] { return slow.load(); }); });
  struct Speedup {
    std::atomic<bool>& slow;
    ~Speedup() { slow = false; }  // before the reader is waited for, on every way out
  } speedup{slow};
  // The steady reader's answer waits for room from now on, its socket full; its writer looks a
  // few times a time-out and sees it read each time.
  ASSERT_TRUE(brivanta::testing::wait_until([&] { return server->stats().held_back == 1; }));
  std::this_thread::sleep_for(TIMEOUT);
  // The stopped reader's answer has waited for less time, but nothing of it is read: once the
  // steady reader's writer has looked again (and before the stopped one is cut, a whole time-out
  // after it stopped), it has been unread longest.
  const StoppedReader stopped(Protocol::Http1, port(), "/stopped");
  ASSERT_TRUE(stopped.started());
  ASSERT_TRUE(brivanta::testing::wait_until([&] { return server->stats().held_back == 2; }));
  std::this_thread::sleep_for(TIMEOUT / 2);
  ASSERT_FALSE(ledger.ended_at("/stopped").has_value())
      << "cut by its time-out already: the machine was too slow for this test";

  testing::LoopbackClient client(Protocol::Http1);
  EXPECT_EQ(client.request("GET", "http://127.0.0.1:" + std::to_string(port()) + "/a").body, "answer of /a");
  EXPECT_TRUE(brivanta::testing::wait_until([&] { return ledger.ended_at("/stopped").has_value(); }));
  slow = false;
  const Got got = steady.get();
  EXPECT_TRUE(got.complete);
  EXPECT_EQ(first_difference(got.body), std::string::npos) << got.body.size() << " bytes";
}

}  // namespace
}  // namespace slow_readers
}  // namespace brivanta::net
