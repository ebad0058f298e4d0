#include "webdav/server.h"
#include "testing/wait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <stdexcept>
#include <thread>

#include "net/h2_test_client.h"
#include "net/loopback_client.h"
#include "net/loopback_fixture.h"
#include "platform/linux/drive_mounter_gio.h"
#include "webdav/webdav_test_support.h"

namespace brivanta::webdav {
namespace {

using namespace testing;

TEST(WebDavServerStart, CleansUpFirstThenPublishesThePortAndServes) {
  Runtime runtime{2, 1};
  StateHarness h;
  std::atomic<int> port_during_cleanup{-1};
  auto started = std::make_shared<std::promise<std::shared_ptr<net::LoopbackServer>>>();
  runtime.spawn([&, started]() -> asio::awaitable<void> {
    auto server = co_await start_webdav_server(runtime, *h.state, [&] {
      port_during_cleanup = h.state->port.load();
      throw std::runtime_error("the clean-up failed");  // ignored
    });
    started->set_value(server);
  });
  auto server = started->get_future().get();
  ASSERT_TRUE(server);
  EXPECT_EQ(port_during_cleanup, 0);
  ASSERT_NE(h.state->port.load(), 0);
  EXPECT_EQ(server->port(), h.state->port.load());
  EXPECT_TRUE(h.log->take().empty());

  for (auto protocol : {brivanta::testing::Protocol::Http1, brivanta::testing::Protocol::Http2}) {
    brivanta::testing::LoopbackClient client(protocol);
    auto r = client.request("OPTIONS", "http://127.0.0.1:" + std::to_string(h.state->port.load()) + "/Brivanta/");
    EXPECT_EQ(r.status, 200) << protocol_name(protocol);
    EXPECT_EQ(r.header("dav") ? *r.header("dav") : "", "1, 2");
    auto web_page = client.request("GET", "http://127.0.0.1:" + std::to_string(h.state->port.load()) + "/Brivanta/x/y",
                                   "", {"Origin: http://attacker.example"});
    EXPECT_EQ(web_page.status, 403) << protocol_name(protocol);
  }
  // A target in absolute form reaches the handler as sent, and its authority is held to the Host.
  const std::string authority = "127.0.0.1:" + std::to_string(h.state->port.load());
  const std::pair<std::string, std::string> absolute[] = {{"http://evil.example/Brivanta/", "400"},
                                                          {"http://" + authority + "/Brivanta/", "200"}};
  for (const auto& [target, status] : absolute) {
    brivanta::testing::RawConnection conn(h.state->port.load());
    conn.send("OPTIONS " + target + " HTTP/1.1\r\nHost: " + authority + "\r\nConnection: close\r\n\r\n");
    EXPECT_TRUE(conn.read_all().starts_with("HTTP/1.1 " + status)) << target;
  }
  // Another run's clean-up of stale mounts leaves this server's drive alone, dialog or not.
  EXPECT_FALSE(picker_gate_open(*h.state));
  const uint16_t port = h.state->port.load();
  EXPECT_EQ(platform::share_server_at(port), platform::ShareServer::Live);
  EXPECT_TRUE(brivanta::testing::stops(*server));
  EXPECT_EQ(platform::share_server_at(port), platform::ShareServer::Gone);
  runtime.stop();
}

TEST(WebDavServerStart, ABurstOfStreamsGrantingNoWindowLocksNoClientOut) {
  Runtime runtime{2, 1};
  StateHarness h;
  h.ready(false);  // the root answers with a body, gate shut or open
  auto started = std::make_shared<std::promise<std::shared_ptr<net::LoopbackServer>>>();
  runtime.spawn([&, started]() -> asio::awaitable<void> {
    started->set_value(co_await start_webdav_server(runtime, *h.state, {}));
  });
  auto server = started->get_future().get();
  ASSERT_TRUE(server);
  const uint16_t port = server->port();
  // As many connections as the drive keeps open, each with streams of root PROPFINDs whose
  // answers can never go out.
  constexpr int STREAMS = 8;
  auto burst = brivanta::testing::no_window_burst(port, 256, [](brivanta::testing::H2TestClient& c) {
    for (int i = 0; i < STREAMS; ++i) c.request("PROPFIND", "/Brivanta/", {{"depth", "1"}});
  });
  ASSERT_TRUE(brivanta::testing::wait_until([&] { return server->stats().connections == 256; }));

  // New clients are answered all the same, over either protocol, each in place of a burst connection.
  for (auto protocol : {brivanta::testing::Protocol::Http1, brivanta::testing::Protocol::Http2}) {
    brivanta::testing::LoopbackClient client(protocol);
    auto r = client.request("OPTIONS", "http://127.0.0.1:" + std::to_string(port) + "/Brivanta/");
    EXPECT_EQ(r.rc, CURLE_OK) << protocol_name(protocol) << ": " << curl_easy_strerror(r.rc);
    EXPECT_EQ(r.status, 200) << protocol_name(protocol);
  }
  // And every burst stream still open has had the head of its answer: none waits for a slot
  // that an answer without window holds.
  for (auto& c : burst) {
    EXPECT_TRUE(c->run_until(
        [&] {
          return c->closed_by_peer || std::all_of(c->streams.begin(), c->streams.end(),
                                                  [](const auto& s) { return s.second.status == 207; });
        },
        brivanta::testing::DEFAULT_WAIT));
  }
  EXPECT_TRUE(brivanta::testing::stops(*server));
  runtime.stop();
}

struct WebDavServerFaults : brivanta::testing::LoopbackServerFixture {};

TEST_F(WebDavServerFaults, AreLoggedOnceAMinuteWithoutTheGraphToken) {
  StateHarness h;
  const std::string token = "the-users-graph-token";
  h.state->set_token(token);
  const net::ServerOptions options = webdav_server_options(*h.state);
  EXPECT_TRUE(options.cancel_on_disconnect);
  start_server(
      [&token](net::LoopbackRequest) -> asio::awaitable<net::LoopbackResponse> {
        throw std::runtime_error("Graph refused \"Bearer " + token + "\"\nat once");
        co_return net::LoopbackResponse::empty(200);
      },
      options);
  for (auto protocol : {brivanta::testing::Protocol::Http1, brivanta::testing::Protocol::Http2}) {
    EXPECT_EQ(brivanta::testing::LoopbackClient(protocol).request("GET", url("/Brivanta/")).status, 500);
  }
  EXPECT_EQ(h.log->take(),
            std::vector<std::string>{"[webdav] request handler failed: Graph refused \"Bearer [hidden]\" at once"});
}

}  // namespace
}  // namespace brivanta::webdav
