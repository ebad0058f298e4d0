// A large streamed body from a source that is always ready, read by a client that first stalls:
// the server must wait for room (not drop or reorder bytes) and must hold back the source
// meanwhile instead of buffering the body, over both protocols.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "net/loopback_client.h"
#include "net/loopback_server.h"
#include "support/runtime.h"
#include "testing/wait.h"

namespace brivanta::net {
namespace {

using testing::Protocol;

constexpr size_t PIECE = 64 * 1024 + 7;  // pieces and HTTP/2 frames never line up
constexpr size_t PIECES = 1024;          // 64 MiB
// What the server may hold besides the kernel's socket buffers while the client stalls.
constexpr size_t HELD_LIMIT = 24 * 1024 * 1024;

// Piece i is filled with the byte i % 251, so a lost, repeated or reordered piece shows.
class NumberedBody : public ResponseBodySource {
 public:
  explicit NumberedBody(std::atomic<size_t>& produced) : produced_(produced) {}
  boost::asio::awaitable<std::expected<std::optional<std::string>, std::string>> next() override {
    if (next_ == PIECES) co_return std::optional<std::string>{};
    std::string piece = std::move(spare_);
    piece.assign(PIECE, static_cast<char>(next_ % 251));
    ++next_;
    produced_ += PIECE;
    co_return std::optional<std::string>(std::move(piece));
  }
  void recycle(std::string piece) override { spare_ = std::move(piece); }

 private:
  std::atomic<size_t>& produced_;
  size_t next_ = 0;
  std::string spare_;
};

struct Received {
  std::atomic<size_t> bytes{0};
  std::atomic<size_t> produced_while_stalled{0};
  std::atomic<size_t>* produced = nullptr;
  LoopbackServer* server = nullptr;
  size_t first_bad = SIZE_MAX;
  bool stalled = false;
  bool held_back = false;  // the server stopped drawing from the source while the client stalled
};

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* r = static_cast<Received*>(user);
  const size_t n = size * count;
  if (!r->stalled) {
    // Stop reading until every buffer on the way is full and the server draws no more.
    r->stalled = true;
    r->held_back = brivanta::testing::wait_until([&] { return r->server->stats().held_back > 0; });
    r->produced_while_stalled = r->produced->load();
  }
  for (size_t i = 0; i < n && r->first_bad == SIZE_MAX; ++i) {
    const size_t at = r->bytes + i;
    if (static_cast<unsigned char>(data[i]) != (at / PIECE) % 251) r->first_bad = at;
  }
  r->bytes += n;
  return n;
}

class LoopbackStreamTest : public ::testing::TestWithParam<Protocol> {};

TEST_P(LoopbackStreamTest, StalledClientGetsTheWholeBodyWhileTheSourceIsHeldBack) {
  Runtime runtime(2, 1);
  std::atomic<size_t> produced{0};
  auto bound =
      LoopbackServer::bind(runtime.executor(), [&](LoopbackRequest) -> boost::asio::awaitable<LoopbackResponse> {
        LoopbackResponse r = LoopbackResponse::empty(200);
        r.headers.emplace_back("Content-Length", std::to_string(PIECE * PIECES));
        r.stream = std::make_unique<NumberedBody>(produced);
        co_return r;
      });
  ASSERT_TRUE(bound) << bound.error();
  auto server = *bound;
  runtime.spawn([server]() -> boost::asio::awaitable<void> { (void)co_await server->run(); });

  Received got;
  got.produced = &produced;
  got.server = server.get();
  CURL* c = curl_easy_init();
  const std::string url = "http://127.0.0.1:" + std::to_string(server->port()) + "/big";
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(c, CURLOPT_TIMEOUT, 60L);
  curl_easy_setopt(c, CURLOPT_HTTP_VERSION,
                   GetParam() == Protocol::Http2 ? CURL_HTTP_VERSION_2_PRIOR_KNOWLEDGE : CURL_HTTP_VERSION_1_1);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &on_body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &got);
  const CURLcode rc = curl_easy_perform(c);
  curl_easy_cleanup(c);
  EXPECT_TRUE(brivanta::testing::stops(*server));
  runtime.stop();

  EXPECT_EQ(rc, CURLE_OK) << curl_easy_strerror(rc);
  EXPECT_EQ(got.bytes.load(), PIECE * PIECES);
  EXPECT_EQ(got.first_bad, SIZE_MAX) << "wrong byte at offset " << got.first_bad;
  EXPECT_TRUE(got.held_back) << "the server never held the source back";
  EXPECT_LE(got.produced_while_stalled.load(), HELD_LIMIT)
      << "the server drew " << got.produced_while_stalled.load() << " bytes from the source for a stalled client";
}

INSTANTIATE_TEST_SUITE_P(Protocols, LoopbackStreamTest, ::testing::Values(Protocol::Http1, Protocol::Http2),
                         [](const auto& p) { return p.param == Protocol::Http1 ? "Http1" : "Http2"; });

}  // namespace
}  // namespace brivanta::net
