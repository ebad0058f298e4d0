#include "webdav/server.h"

#include <gtest/gtest.h>

#include <future>
#include <stdexcept>
#include <thread>

#include "net/loopback_client.h"
#include "platform/fake_process_runner.h"
#include "webdav/webdav_test_support.h"

namespace brivanta::webdav {
namespace {

using brivanta::testing::FakeProcessRunner;
using namespace testing;

TEST(StaleMappings, OnlyThisProgramsMappingsAreNamed) {
  const std::string listing =
      "New connections will be remembered.\r\n"
      "\r\n"
      "Status       Local     Remote                    Network\r\n"
      "-------------------------------------------------------------------------------\r\n"
      "OK           Z:        \\\\localhost@53211\\DavWWWRoot\\Brivanta\r\n"
      "                                                Web Client Network\r\n"
      "Unavailable            \\\\LOCALHOST@4000\\DavWWWRoot\\brivanta  Web Client Network\r\n"
      "OK           Y:        \\\\localhost@8080\\DavWWWRoot\\OutroPrograma\r\n"
      "OK                     \\\\localhost@9000\\share\r\n"
      "OK           X:        \\\\fileserver\\Brivanta\r\n"
      "Disconnected w:        \\\\localhost@1\\DavWWWRoot\\Brivanta x\n"
      "OK           \\\\localhost@2\\DavWWWRoot\\Brivanta\\sub\r\n"
      "The command completed successfully.\r\n";
  EXPECT_EQ(stale_mapping_targets(listing),
            (std::vector<std::string>{"Z:", "\\\\LOCALHOST@4000\\DavWWWRoot\\brivanta", "w:"}));
  EXPECT_TRUE(stale_mapping_targets("").empty());
}

TEST(StaleMappings, ListsThenDeletesEachAndIgnoresOutcomes) {
  FakeProcessRunner runner;
  runner.respond = [](const std::vector<std::string>& argv) -> std::expected<platform::ProcessResult, std::string> {
    if (argv.size() == 2) {
      return platform::ProcessResult{
          1, false, "OK  Z:  \\\\localhost@1\\DavWWWRoot\\Brivanta\nOK  \\\\localhost@2\\DavWWWRoot\\Brivanta\n", ""};
    }
    return std::unexpected(std::string("cannot start net"));
  };
  remove_stale_webdav_mappings(runner);
  EXPECT_EQ(runner.argvs(), (std::vector<std::vector<std::string>>{
                                {"net", "use"},
                                {"net", "use", "Z:", "/delete", "/yes"},
                                {"net", "use", "\\\\localhost@2\\DavWWWRoot\\Brivanta", "/delete", "/yes"},
                            }));
  for (const auto& c : runner.calls()) EXPECT_EQ(c.time_limit, platform::DEFAULT_PROCESS_TIME_LIMIT);

  FakeProcessRunner absent;
  absent.respond = [](const std::vector<std::string>&) -> std::expected<platform::ProcessResult, std::string> {
    return std::unexpected(std::string("cannot start net: No such file or directory"));
  };
  remove_stale_webdav_mappings(absent);
  EXPECT_EQ(absent.calls().size(), 1u);
  EXPECT_FALSE(platform::has_net_use_mappings()) << "Linux has no net use mappings to clean";
}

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
  server->stop();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  runtime.stop();
}

}  // namespace
}  // namespace brivanta::webdav
