// The transfer lanes against the fake services: the client's rules on every hop, connections
// kept between requests, many requests on a fixed number of threads, pause and resume, cancel.
#include "net/http_transfers.h"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include <atomic>
#include <future>
#include <mutex>
#include <thread>

#include "fakes/fake_services.h"
#include "testing/threads.h"
#include "testing/wait.h"

namespace brivanta::net {
namespace {

using brivanta::testing::thread_count;
using brivanta::testing::wait_until;

using brivanta::fakes::FakeServices;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using Outcome = std::expected<HttpResponse, std::string>;

using fakes::DOCS_DRIVE;
constexpr milliseconds TRANSFER_PATIENCE{15'000};

struct HttpTransfersTest : ::testing::Test {
  FakeServices& fake = FakeServices::shared();
  HttpClientOptions options() {
    HttpClientOptions o;
    o.http_allowed_origins = {fake.api_base(), fake.alt_base()};
    return o;
  }
  void SetUp() override { fake.reset(); }

  HttpRequest content_of(const std::string& path) {
    HttpRequest r;
    r.url = fake.graph_root() + "/drives/" + DOCS_DRIVE + "/root:/" + path + ":/content";
    r.bearer = std::string(FakeServices::kAccessToken);
    return r;
  }
  // The fake's log entries of downloads on its download host.
  std::vector<nlohmann::json> downloads() {
    std::vector<nlohmann::json> out;
    for (const auto& e : fake.request_log())
      if (e.at("server") == "alt") out.push_back(e);
    return out;
  }

  static Outcome perform(HttpTransfers& transfers, HttpRequest request) {
    boost::asio::io_context io;
    auto future = boost::asio::co_spawn(io, transfers.async_perform(std::move(request)), boost::asio::use_future);
    io.run();
    return future.get();
  }
};

TEST_F(HttpTransfersTest, TheClientsRulesOnEveryHopAndConnectionsKept) {
  HttpTransfers transfers(options());
  // The Graph content answers 302 to the download host: the bearer stays behind.
  auto got = perform(transfers, content_of("notas.txt"));
  ASSERT_TRUE(got) << got.error();
  EXPECT_EQ(got->status, 200);
  EXPECT_FALSE(got->body.empty());
  EXPECT_TRUE(got->url.starts_with(fake.alt_base())) << got->url;
  EXPECT_EQ(fake.violations().size(), 0u) << fake.violations().dump();

  HttpRequest blocked;
  blocked.url = "http://127.0.0.1:1/";
  auto refused = perform(transfers, blocked);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "address not allowed");

  // Later requests to the same hosts reuse the kept connections.
  const size_t opened = transfers.connections_opened();
  for (int i = 0; i < 6; ++i) {
    HttpRequest me;
    me.url = fake.graph_root() + "/me";
    me.bearer = std::string(FakeServices::kAccessToken);
    auto r = perform(transfers, me);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->status, 200);
  }
  // The requests take the lanes in turn, and each lane keeps its own connections.
  EXPECT_LE(transfers.connections_opened() - opened, HttpTransfers::DEFAULT_LANES - 1)
      << "one new connection for each lane that had none to the host, at most";
}

// Each answer is the last work of an io_context of its own, which is destroyed as soon as run()
// returns: by then the lane that handed the answer over must be done with the io_context. (A lane
// still waking it after the hand-over is a race that the ThreadSanitizer build reports.)
TEST_F(HttpTransfersTest, AnIoContextCanEndAsSoonAsItsAnswerIsTaken) {
  HttpTransfers transfers(options(), 1);
  HttpRequest blocked;
  blocked.url = "http://127.0.0.1:1/";
  for (int i = 0; i < 200; ++i) {
    auto refused = perform(transfers, blocked);
    ASSERT_FALSE(refused);
    ASSERT_EQ(refused.error(), "address not allowed");
  }
}

TEST_F(HttpTransfersTest, ManyRequestsAtOnceOnAFixedSetOfThreads) {
  HttpTransfers transfers(options(), 2);
  fake.set_fault({{"path", "/v1.0/me"}, {"delayMs", 3000}});
  // The lanes start with the first request.
  (void)perform(transfers, content_of("notas.txt"));
  const size_t before = thread_count();
  std::atomic<int> done{0};
  std::atomic<int> ok{0};
  for (int i = 0; i < 64; ++i) {
    HttpRequest me;
    me.url = fake.graph_root() + "/me";
    me.bearer = std::string(FakeServices::kAccessToken);
    HttpTransfers::Handlers h;
    h.on_done = [&](Outcome o) {
      ok += o && o->status == 200;
      ++done;
    };
    transfers.start(std::move(me), std::move(h));
  }
  // (The name look-ups of the first moment may run on short-lived threads of libcurl's own.)
  EXPECT_TRUE(wait_until([&] { return thread_count() <= before; }, milliseconds(2000))) << "no thread per request";
  EXPECT_EQ(transfers.running(), 64u) << "all still waiting for their answers";
  ASSERT_TRUE(wait_until([&] { return done == 64; }, TRANSFER_PATIENCE));
  EXPECT_EQ(ok, 64);
}

TEST_F(HttpTransfersTest, APausedTransferWaitsAndACancelledOneStopsAtOnce) {
  HttpTransfers transfers(options());
  const auto size = fake.item(DOCS_DRIVE, "Grandes/video-grande.mp4").at("content").at("size").get<size_t>();
  std::mutex mutex;
  size_t received = 0;
  bool hold = true;
  int offers_while_held = 0;
  std::promise<Outcome> finished;
  HttpTransfers::Handlers h;
  h.on_body = [&](std::string_view piece) {
    std::lock_guard lock(mutex);
    if (hold && received > 0) {
      ++offers_while_held;
      return HttpTransfers::Take::Pause;
    }
    received += piece.size();
    return HttpTransfers::Take::Taken;
  };
  h.on_done = [&](Outcome o) { finished.set_value(std::move(o)); };
  auto transfer = transfers.start(content_of("Grandes/video-grande.mp4"), std::move(h));
  auto received_now = [&] {
    std::lock_guard lock(mutex);
    return received;
  };
  auto offers = [&] {
    std::lock_guard lock(mutex);
    return offers_while_held;
  };
  // The piece after the first one is offered and refused: the transfer pauses.
  ASSERT_TRUE(wait_until([&] { return offers() > 0; }, TRANSFER_PATIENCE));
  // A transfer that did not pause would be offered the piece again at once.
  EXPECT_FALSE(wait_until([&] { return offers() > 1; }, milliseconds(300)));
  {
    std::lock_guard lock(mutex);
    EXPECT_LE(offers_while_held, 1) << "a paused transfer is not offered its body again until resumed";
    hold = false;
  }
  HttpTransfers::resume(transfer);
  auto outcome = finished.get_future().get();
  ASSERT_TRUE(outcome) << outcome.error();
  EXPECT_EQ(received_now(), size);
  EXPECT_EQ(transfers.running(), 0u);

  // A slow download cancelled after its first bytes ends at once, and so does its request.
  fake.clear_log();
  fake.set_fault({{"server", "alt"}, {"bytesPerSecond", 20000}});
  std::atomic<size_t> slow_bytes{0};
  std::promise<Outcome> cancelled;
  HttpTransfers::Handlers slow;
  auto held_by_handlers = std::make_shared<int>(0);  // stands for a download's buffers
  const std::weak_ptr<int> handlers_alive = held_by_handlers;
  slow.on_body = [&, held = std::move(held_by_handlers)](std::string_view piece) {
    slow_bytes += piece.size();
    return HttpTransfers::Take::Taken;
  };
  slow.on_done = [&](Outcome o) { cancelled.set_value(std::move(o)); };
  auto slow_transfer = transfers.start(content_of("Grandes/video-grande.mp4"), std::move(slow));
  ASSERT_TRUE(wait_until([&] { return slow_bytes > 0; }, TRANSFER_PATIENCE));
  HttpTransfers::cancel(slow_transfer);
  auto ended = cancelled.get_future().get();
  ASSERT_FALSE(ended);
  EXPECT_EQ(ended.error(), "cancelled");
  EXPECT_TRUE(wait_until(
      [&] {
        auto d = downloads();
        return !d.empty() && d.back().at("outcome") == "aborted";
      },
      TRANSFER_PATIENCE))
      << fake.request_log().dump();
  // What the handlers hold goes with the transfer, also when the lane has nothing else to do.
  slow_transfer.reset();
  EXPECT_TRUE(wait_until([&] { return handlers_alive.expired(); }, TRANSFER_PATIENCE));
}

}  // namespace
}  // namespace brivanta::net
