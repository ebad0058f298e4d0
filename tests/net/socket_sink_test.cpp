// The sink through which a body's producer writes to the client itself: what it takes, when it
// takes nothing, and what it counts, over a socket pair.
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "net/loopback_client.h"
#include "net/loopback_fixture.h"
#include "net/loopback_session.h"

namespace brivanta::net::detail {
namespace {

// A connected pair: the server's end (whose duplicate the sink gets) and the client's.
struct Pair {
  int server = -1;
  int client = -1;
  Pair() {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) == 0) {
      server = fds[0];
      client = fds[1];
    }
  }
  ~Pair() {
    if (server >= 0) ::close(server);
    if (client >= 0) ::close(client);
  }
  Pair(const Pair&) = delete;
  Pair& operator=(const Pair&) = delete;
  std::shared_ptr<SocketSink> sink(uint64_t length, std::shared_ptr<std::atomic<uint64_t>> progress) const {
    return std::make_shared<SocketSink>(::fcntl(server, F_DUPFD_CLOEXEC, 0), length, std::move(progress));
  }
  // What has arrived at the client's end.
  std::string arrived() const {
    std::string got;
    char buf[64 * 1024];
    for (;;) {
      const ssize_t n = ::recv(client, buf, sizeof buf, MSG_DONTWAIT);
      if (n <= 0) return got;
      got.append(buf, static_cast<size_t>(n));
    }
  }
};

TEST(SocketSink, WritesWithinTheDeclaredLengthAndCountsWhatItWrote) {
  Pair pair;
  ASSERT_GE(pair.server, 0);
  auto progress = std::make_shared<std::atomic<uint64_t>>(100);  // an earlier answer's bytes
  auto sink = pair.sink(12, progress);
  EXPECT_EQ(sink->write_some("abcd"), 4u);
  EXPECT_EQ(sink->write_some("efghijklm"), 0u) << "past the length: refused whole";
  // The server writes a piece of its own: nothing goes through the sink meanwhile.
  sink->hold();
  EXPECT_EQ(sink->write_some("e"), 0u);
  ASSERT_EQ(::send(pair.server, "efg", 3, 0), 3);
  sink->open(3);
  EXPECT_EQ(sink->write_some("hijkl"), 5u) << "exactly what is left of the length";
  EXPECT_EQ(sink->write_some("m"), 0u);
  EXPECT_EQ(sink->written(), 9u);
  EXPECT_EQ(progress->load(), 109u) << "what the writer's watch sees";
  EXPECT_EQ(pair.arrived(), "abcdefghijkl");
}

TEST(SocketSink, AFullSocketTakesPartThenNothingAndAFailedOneSaysSo) {
  Pair pair;
  ASSERT_GE(pair.server, 0);
  const int small = 16 * 1024;
  ::setsockopt(pair.server, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  auto sink = pair.sink(64 * 1024 * 1024, std::make_shared<std::atomic<uint64_t>>(0));
  const std::string big(4 * 1024 * 1024, 'x');
  const auto first = sink->write_some(big);
  ASSERT_TRUE(first);
  EXPECT_GT(*first, 0u);
  EXPECT_LT(*first, big.size()) << "a sink never waits for room";
  EXPECT_EQ(sink->write_some(big), 0u);
  EXPECT_EQ(pair.arrived().size(), *first);
  ::close(pair.client);
  pair.client = -1;
  EXPECT_EQ(sink->write_some("x"), std::nullopt);
}

TEST(SocketSink, OnceClosedItTakesNothingAndLetsTheSocketGo) {
  Pair pair;
  ASSERT_GE(pair.server, 0);
  auto sink = pair.sink(100, std::make_shared<std::atomic<uint64_t>>(0));
  EXPECT_EQ(sink->write_some("a"), 1u);
  sink->close();
  EXPECT_EQ(sink->write_some("b"), 0u);
  // With the server's own end closed too, the client sees the end: the sink's descriptor is gone.
  ::close(pair.server);
  pair.server = -1;
  char buf[8];
  EXPECT_EQ(::recv(pair.client, buf, sizeof buf, 0), 1);
  EXPECT_EQ(::recv(pair.client, buf, sizeof buf, 0), 0);
}

// A body of `length` declared bytes whose source writes the `sunk` steps to its sink itself, as a
// download does, giving what the sink does not take as a piece, and the other steps as pieces.
struct Step {
  bool sunk;
  std::string bytes;
};
class SinkingBody : public ResponseBodySource {
 public:
  explicit SinkingBody(std::vector<Step> steps) : steps_(std::move(steps)) {}
  asio::awaitable<std::expected<std::optional<std::string>, std::string>> next() override {
    while (at_ < steps_.size()) {
      Step& step = steps_[at_++];
      if (step.sunk && sink_) {
        const std::optional<size_t> taken = sink_->write_some(step.bytes);
        if (!taken) co_return std::unexpected(std::string("the connection failed"));
        step.bytes.erase(0, *taken);
      }
      if (!step.bytes.empty()) co_return std::optional<std::string>(std::move(step.bytes));
    }
    co_return std::optional<std::string>{};
  }
  bool writes_to_sink() const override { return true; }
  void write_to(std::shared_ptr<BodySink> sink) override { sink_ = std::move(sink); }

 private:
  std::vector<Step> steps_;
  size_t at_ = 0;
  std::shared_ptr<BodySink> sink_;
};

struct SinkServer : brivanta::testing::LoopbackServerFixture {};

// The server's count of a body covers what the sink wrote: a body is whole only when the pieces and
// the sink's writes together make its declared length, in order, and never longer.
TEST_F(SinkServer, ABodyIsWholeOnlyWhenPiecesAndSinkWritesMakeItsLength) {
  struct Case {
    const char* what;
    std::vector<Step> steps;
    size_t length;
    bool whole;
  };
  const std::vector<Case> cases = {
      {"pieces and sink writes in turn", {{false, "abcd"}, {true, "efgh"}, {false, "ij"}}, 10, true},
      {"the sink alone", {{true, "abcdefghij"}}, 10, true},
      {"a sink write past the length", {{false, "abcd"}, {true, "efghijklmn"}}, 10, false},
      {"a piece past the length", {{true, "abcd"}, {false, "efghijklmn"}}, 10, false},
      {"short of the length", {{false, "abc"}, {true, "de"}}, 10, false},
  };
  size_t next_case = 0;
  start_server([&](LoopbackRequest) -> asio::awaitable<LoopbackResponse> {
    const Case& c = cases.at(next_case++);
    LoopbackResponse out = LoopbackResponse::empty(200);
    out.headers.emplace_back("Content-Length", std::to_string(c.length));
    out.stream = std::make_unique<SinkingBody>(c.steps);
    co_return out;
  });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string expected;
    for (const Step& step : c.steps) expected += step.bytes;
    const brivanta::testing::Reply r =
        brivanta::testing::LoopbackClient(brivanta::testing::Protocol::Http1).request("GET", url("/"));
    if (c.whole) {
      EXPECT_EQ(r.rc, CURLE_OK) << curl_easy_strerror(r.rc);
      EXPECT_EQ(r.body, expected);
    } else {
      EXPECT_NE(r.rc, CURLE_OK) << "a wrong body was seen as whole: \"" << r.body << "\"";
    }
  }
}

}  // namespace
}  // namespace brivanta::net::detail
