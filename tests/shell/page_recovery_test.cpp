// What a window loads when its page's web process has ended: the page again with the load
// parameter, or the failure page when the same window's page ended less than a minute before.
#include "shell/page_recovery.h"

#include <gtest/gtest.h>

#include "fake_app.h"

namespace brivanta::shell {
namespace {

using namespace std::chrono_literals;
constexpr std::string_view PAGE = "brivanta://localhost/index.html";
const std::string RELOADED = "brivanta://localhost/index.html?reloadedAfterFailure=1";
const std::string FAILED = "brivanta://localhost/page-failed.html";

TEST(PageRecovery, ReloadsOnceThenShowsTheFailurePageWithinAMinute) {
  auto now = std::chrono::steady_clock::time_point{} + 1000s;
  PageRecovery recovery([&] { return now; });
  struct Step {
    std::chrono::seconds after;  // since the step before
    const char* label;
    std::string url;
  } steps[] = {
      {0s, "main", RELOADED},         // the first end
      {5s, "office-save", RELOADED},  // another window's page counts for itself
      {54s, "main", FAILED},          // 59 s after main's first end
      {59s, "main", FAILED},          // each end counts from the one before
      {60s, "main", RELOADED},        // a minute later: loaded again
      {1s, "office-save", RELOADED},  // 120 s after its first end
      {59s, "office-save", FAILED},
  };
  for (const auto& s : steps) {
    now += s.after;
    EXPECT_EQ(recovery.next_url(s.label, PAGE), s.url) << s.label << " after " << s.after.count() << " s";
  }
}

TEST(PageRecovery, Addresses) {
  EXPECT_EQ(reloaded_page_url("brivanta://localhost/index.html?x=1#top"),
            "brivanta://localhost/index.html?x=1&reloadedAfterFailure=1");
  EXPECT_EQ(page_failed_url("brivanta://localhost/index.html?x=1"), FAILED);
  const std::string html = page_failed_html("/index.html");
  EXPECT_NE(html.find(R"(<form method="get" action="/index.html"><button type="submit">Recarregar</button></form>)"),
            std::string::npos);
  EXPECT_EQ(html.find("<script"), std::string::npos);
}

TEST(PageRecovery, TheWindowLoadsWhatTheRecoverySays) {
  auto now = std::chrono::steady_clock::time_point{} + 1000s;
  PageRecovery recovery([&] { return now; });
  brivanta::testing::FakeWindow window(platform::WindowSettings{.label = "main"});
  on_page_process_ended(recovery, window, PAGE, "crashed");
  now += 30s;
  on_page_process_ended(recovery, window, PAGE, "crashed");
  EXPECT_EQ(window.calls(), (std::vector<std::string>{"load " + RELOADED, "load " + FAILED}));
}

}  // namespace
}  // namespace brivanta::shell
