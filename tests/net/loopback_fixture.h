// A loopback server for one test on a run time of its own: started with the test's handler and
// options, stopped at the test's end (with every handler it ran) before its run time.
//
//   struct MyTest : brivanta::testing::LoopbackServerFixture {};
//   TEST_F(MyTest, Answers) {
//     start_server([](net::LoopbackRequest) -> asio::awaitable<net::LoopbackResponse> { … });
//     LoopbackClient(Protocol::Http1).request("GET", url("/a"));
//   }
//
// A fixture whose handlers wait for the test lets them go in its own TearDown, then calls this one.
#pragma once
#include <gtest/gtest.h>

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "net/loopback_server.h"
#include "support/runtime.h"
#include "testing/wait.h"

namespace brivanta::testing {

struct LoopbackServerFixture : ::testing::Test {
  Runtime runtime{2, 1};
  std::shared_ptr<net::LoopbackServer> server;

  // Binds a server and runs it; a bind that fails fails the test.
  void start_server(net::LoopbackHandler handler, net::ServerOptions options = {}) {
    // Its connections dealt over the run time's threads, as the program's servers are.
    auto bound = net::LoopbackServer::bind(runtime.executors(), std::move(handler), std::move(options));
    ASSERT_TRUE(bound) << bound.error();
    server = *bound;
    runtime.spawn([s = server]() -> boost::asio::awaitable<void> { (void)co_await s->run(); });
  }
  void TearDown() override {
    if (server) {
      EXPECT_TRUE(stops(*server));
    }
    runtime.stop();
  }

  // "/now" is answered at once, with NOW_BODY, without a handler.
  static constexpr const char* NOW_BODY = "answer of /now";
  static void answer_now_at_once(net::ServerOptions& options) {
    options.answer_at_once = [](const net::LoopbackRequest& r) -> std::optional<net::LoopbackResponse> {
      if (r.target != "/now") return std::nullopt;
      net::LoopbackResponse out = net::LoopbackResponse::empty(200);
      out.body = NOW_BODY;
      return out;
    };
  }

  uint16_t port() const { return server->port(); }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port()) + path; }
};

}  // namespace brivanta::testing
