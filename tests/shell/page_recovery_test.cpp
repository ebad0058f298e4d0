// What a window loads when its page's web process has ended: the page again with the load
// parameter, the failure page when the process's pages ended less than a minute before, nothing
// once the failure page ended; and the windows left ended loaded again when the user asks.
#include "shell/page_recovery.h"

#include <gtest/gtest.h>

#include "fake_app.h"
#include "shell/lifecycle.h"

namespace brivanta::shell {
namespace {

using namespace std::chrono_literals;
constexpr std::string_view PAGE = "brivanta://localhost/index.html";
const std::string RELOADED = "brivanta://localhost/index.html?reloadedAfterFailure=1";
const std::string FAILED = "brivanta://localhost/page-failed.html";

using Action = PageRecovery::Action;

struct Recovery {
  std::chrono::steady_clock::time_point now = std::chrono::steady_clock::time_point{} + 1000s;
  PageRecovery recovery{[this] { return now; }};
  Recovery() {
    recovery.add_window("main", "main", std::string(PAGE));
    recovery.add_window("office-save", "main", std::string(PAGE));  // in main's web process
    recovery.add_window("other", "other", std::string(PAGE));       // in a process of its own
  }
};

TEST(PageRecovery, ReloadsOnceThenShowsTheFailurePageWithinAMinuteThenLeavesTheWindows) {
  Recovery r;
  struct Step {
    std::chrono::seconds after;  // since the step before
    const char* label;
    bool failure_page_only;
    Action action;
    bool first_window;
  } steps[] = {
      {0s, "main", false, Action::Reload, true},                   // the first end of main's process
      {0s, "office-save", false, Action::Reload, false},           // the same end, seen by the other window
      {5s, "other", false, Action::Reload, true},                  // another process counts for itself
      {54s, "office-save", false, Action::ShowFailurePage, true},  // 59 s after the first end
      {0s, "main", false, Action::ShowFailurePage, false},
      // "Recarregar" pressed in main (office-save still shows the failure page); each end counts
      // from the one before.
      {59s, "office-save", false, Action::ShowFailurePage, true},
      {0s, "main", false, Action::ShowFailurePage, false},
      {70s, "main", true, Action::LeaveEnded, true},  // the failure page itself ended, however late
      {0s, "office-save", true, Action::LeaveEnded, false},
      {1s, "other", false, Action::Reload, true},  // 184 s after its process's end
  };
  for (const auto& s : steps) {
    r.now += s.after;
    const auto ended = r.recovery.page_ended(s.label, s.failure_page_only);
    SCOPED_TRACE(std::string(s.label) + " after " + std::to_string(s.after.count()) + " s");
    EXPECT_EQ(ended.action, s.action);
    EXPECT_EQ(ended.first_window, s.first_window);
    EXPECT_EQ(ended.url, s.action == Action::Reload ? RELOADED : s.action == Action::ShowFailurePage ? FAILED : "");
  }
  // A window the recovery does not know is left as it is.
  EXPECT_EQ(r.recovery.page_ended("microsoft-login-1", false).action, Action::LeaveEnded);
  EXPECT_EQ(r.recovery.windows_sharing_process_with("office-save"), (std::vector<std::string>{"main", "office-save"}));
  EXPECT_EQ(r.recovery.windows_sharing_process_with("other"), std::vector<std::string>{"other"});
  EXPECT_TRUE(r.recovery.windows_sharing_process_with("microsoft-login-1").empty());
}

TEST(PageRecovery, WindowsLeftEndedLoadAgainWhenAskedAtMostOnceAMinute) {
  using Loads = std::vector<std::pair<std::string, std::string>>;
  Recovery r;
  EXPECT_TRUE(r.recovery.reopen().loads.empty());  // nothing was left ended
  EXPECT_FALSE(r.recovery.reopen().retry_after);
  r.recovery.page_ended("main", false);
  r.now += 10s;
  r.recovery.page_ended("main", false);  // the failure page's process starts now
  r.now += 20s;
  r.recovery.page_ended("main", true);
  r.recovery.page_ended("office-save", true);

  // 20 s after the last web process was started for these windows: in 40 s, said once.
  auto asked = r.recovery.reopen();
  EXPECT_TRUE(asked.loads.empty());
  EXPECT_EQ(asked.retry_after, std::chrono::steady_clock::duration(40s));
  r.now += 15s;
  EXPECT_FALSE(r.recovery.reopen().retry_after);
  r.now += 25s;
  asked = r.recovery.reopen(true);
  EXPECT_EQ(asked.loads, (Loads{{"main", RELOADED}, {"office-save", RELOADED}}));
  EXPECT_FALSE(asked.retry_after);
  EXPECT_TRUE(r.recovery.reopen().loads.empty()) << "loaded once";

  // The page loaded so ends at once, and the failure page after it: each step is bounded.
  r.now += 1s;
  EXPECT_EQ(r.recovery.page_ended("main", false).action, Action::ShowFailurePage);
  r.now += 1s;
  EXPECT_EQ(r.recovery.page_ended("main", true).action, Action::LeaveEnded);
  asked = r.recovery.reopen();
  EXPECT_TRUE(asked.loads.empty());
  EXPECT_EQ(asked.retry_after, std::chrono::steady_clock::duration(59s));
  // A retry that comes early (or a second one) asks for the rest of the wait.
  r.now += 30s;
  EXPECT_EQ(r.recovery.reopen(true).retry_after, std::chrono::steady_clock::duration(29s));
  r.now += 29s;
  EXPECT_EQ(r.recovery.reopen(true).loads, (Loads{{"main", RELOADED}, {"office-save", RELOADED}}));
}

TEST(PageRecovery, Addresses) {
  EXPECT_EQ(reloaded_page_url("brivanta://localhost/index.html?x=1#top"),
            "brivanta://localhost/index.html?x=1&reloadedAfterFailure=1");
  EXPECT_EQ(page_failed_url("brivanta://localhost/index.html?x=1"), FAILED);
  EXPECT_TRUE(is_page_failed_url(FAILED));
  EXPECT_TRUE(is_page_failed_url(FAILED + "?a=1#b"));
  EXPECT_FALSE(is_page_failed_url(PAGE));
  EXPECT_FALSE(is_page_failed_url("brivanta://localhost/page-failed.html.js"));
  EXPECT_FALSE(is_page_failed_url(""));
  const std::string html = page_failed_html("/index.html");
  EXPECT_NE(html.find(R"(<form method="get" action="/index.html"><button type="submit">Recarregar</button></form>)"),
            std::string::npos);
  EXPECT_EQ(html.find("<script"), std::string::npos);
}

TEST(PageRecovery, TheWindowsLoadWhatTheRecoverySaysAndTheTrayLoadsWhatWasLeftEnded) {
  Recovery r;
  brivanta::testing::FakeApp app;
  auto& main = app.desktop_fake().add_window("main");
  auto& office = app.desktop_fake().add_window("office-save");
  main.shown_url = office.shown_url = std::string(PAGE);
  auto end = [&] {
    on_page_process_ended(r.recovery, app.window_host(), main, "crashed");
    on_page_process_ended(r.recovery, app.window_host(), office, "crashed");
    r.now += 30s;
  };
  end();
  end();
  main.shown_url = std::string(PAGE);  // "Recarregar" in main: its page, not the failure page, ends next
  end();
  end();
  const std::vector<std::string> ended{"load " + RELOADED, "load " + FAILED, "load " + FAILED};
  EXPECT_EQ(main.calls(), ended);
  EXPECT_EQ(office.calls(), ended);
  r.now += 60s;
  handle_tray_event(
      app, TrayMenuClicked{"abrir"}, [] {}, r.recovery);
  EXPECT_EQ(main.calls(), (std::vector<std::string>{"load " + RELOADED, "load " + FAILED, "load " + FAILED,
                                                    "load " + RELOADED, "show", "focus"}));
  EXPECT_EQ(office.calls().back(), "load " + RELOADED);
  on_second_instance(app, {}, "/", r.recovery);  // nothing left ended now
  EXPECT_EQ(office.calls().size(), 4u);

  // Loaded again, the page ends again: the page, the failure page, then left as they are until a
  // second launch loads them.
  end();
  end();
  end();
  const auto office_calls = office.calls();
  EXPECT_EQ(std::vector<std::string>(office_calls.end() - 2, office_calls.end()),
            (std::vector<std::string>{"load " + RELOADED, "load " + FAILED}));
  on_second_instance(app, {}, "/", r.recovery);
  EXPECT_EQ(office.calls().back(), "load " + RELOADED);
  const auto calls = main.calls();
  EXPECT_EQ(std::vector<std::string>(calls.end() - 4, calls.end()),
            (std::vector<std::string>{"load " + RELOADED, "unminimize", "show", "focus"}));
}

}  // namespace
}  // namespace brivanta::shell
