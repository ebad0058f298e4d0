/*
 * Checks the registry of pending sign-in attempts, where each attempt is an entry under a window
 * name with its own cancel flag. A second attempt under the same name sets the first one's flag,
 * and a release or guard removes the entry only for the flag it holds. A sign-in window label lets
 * closing that window cancel the attempt, unless the label was forgotten first. The file also
 * checks the auth log's lines and progress events, and the line logged for the platform's Entra
 * join. Every test points XDG_DATA_HOME at a fresh folder, so the log starts empty at a known
 * path.
 */
#include "auth/pending_logins.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "auth/auth_log.h"
#include "auth/entra_join.h"
#include "shell/fake_app.h"
#include "testing/temp_dir.h"

namespace brivanta::auth {
namespace {

namespace fs = std::filesystem;

// A new flag that is not yet set; a test reads it afterwards to see whether the registry cancelled
// that attempt.
CancelFlag new_flag() {
  return std::make_shared<std::atomic<bool>>(false);
}

// Every test writes its log lines below a fresh local data folder.
class WithLog : public ::testing::Test {
 protected:
  testing::TempDir data;
  // Members are built in declaration order, so `data` exists before its path is placed in
  // XDG_DATA_HOME while the fixture lives.
  testing::ScopedEnv xdg{"XDG_DATA_HOME", data.path().string()};
  // The path where the tests expect auth_log to write, below the data folder.
  fs::path log_file = data.path() / "Brivanta" / "logs" / "brivanta.log";

  // Reads the whole log file; when nothing was logged and the file is absent, this gives an empty
  // string, which is what a test expecting no log line compares against.
  std::string log() const {
    std::ifstream in(log_file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }
};

using PendingLoginsTest = WithLog;

// Registering `second` sets `first`'s flag. When the guard releases "main" with `first`, that
// entry must survive, because it now carries `second`'s flag.
TEST_F(PendingLoginsTest, ASecondAttemptOfTheSameWindowCancelsTheFirst) {
  PendingLogins reg;
  auto first = new_flag();
  auto second = new_flag();
  {
    PendingLoginGuard first_guard(reg, "main", first);
    reg.register_login("main", first);
    reg.register_login("main", second);
    EXPECT_TRUE(first->load());
    EXPECT_FALSE(second->load());
  }  // the first attempt ends: its release leaves the second one's entry
  EXPECT_TRUE(reg.has_entry("main"));
  EXPECT_EQ(log(), "[auth-backend] perform_login: tentativa anterior da mesma janela cancelada\n");
  reg.release("main", second);
  EXPECT_FALSE(reg.has_entry("main"));
}

// cancel_for_window acts only on an exact label tied to an entry. cancel answers true only while
// an entry is there, so a second cancel of "office-save" gives false.
TEST_F(PendingLoginsTest, CancelByOwnerAndByClosingTheSignInWindow) {
  PendingLogins reg;
  auto in_app = new_flag();
  auto browser = new_flag();
  reg.register_login("main", in_app);
  reg.register_login("office-save", browser);
  reg.set_login_window_label("main", "microsoft-login-main-0");
  reg.set_login_window_label("nobody", "microsoft-login-nobody-1");  // no entry: nothing

  reg.cancel_for_window("microsoft-login-other-9");  // matches nothing
  reg.cancel_for_window("microsoft-login-main-");    // exact labels only
  EXPECT_FALSE(in_app->load());
  EXPECT_EQ(log(), "");

  reg.cancel_for_window("microsoft-login-main-0");
  EXPECT_TRUE(in_app->load());
  EXPECT_FALSE(browser->load());  // a system-browser attempt has no window to close
  EXPECT_FALSE(reg.has_entry("main"));
  EXPECT_EQ(log(), "[auth-backend] janela de login fechada pelo usuario: tentativa cancelada\n");

  EXPECT_FALSE(reg.cancel("main"));
  EXPECT_TRUE(reg.cancel("office-save"));
  EXPECT_TRUE(browser->load());
  EXPECT_FALSE(reg.cancel("office-save"));
}

// Forgetting the window with the attempt's own flag removes the label, so the program closing that
// window later does not cancel the attempt.
TEST_F(PendingLoginsTest, TheProgramsOwnCloseOfTheWindowIsNoCancel) {
  PendingLogins reg;
  auto flag = new_flag();
  reg.register_login("main", flag);
  reg.set_login_window_label("main", "microsoft-login-main-3");
  reg.forget_login_window("main", new_flag(), "microsoft-login-main-3");  // another attempt's flag: kept
  reg.forget_login_window("main", flag, "microsoft-login-main-3");
  reg.cancel_for_window("microsoft-login-main-3");
  EXPECT_FALSE(flag->load());
  EXPECT_TRUE(reg.has_entry("main"));
}

using AuthLogTest = WithLog;

// Line breaks in a message become spaces, so "\r\n" gives two spaces. emit_auth_progress both logs
// a line and emits one event to the given window label.
TEST_F(AuthLogTest, OneLinePerMessageAndProgressBothWays) {
  auth_log("perform_login: start");
  auth_log("refresh token failed: a\r\nb\nc");
  testing::FakeApp app(1, 1);
  emit_auth_progress(app, "main", "waiting_callback");
  EXPECT_EQ(log(),
            "[auth-backend] perform_login: start\n"
            "[auth-backend] refresh token failed: a  b c\n"
            "[auth-backend] progress: waiting_callback\n");
  auto events = app.emitted();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].event, "brivanta://auth-progress");
  EXPECT_EQ(events[0].source_label, "main");
  EXPECT_EQ(events[0].payload, "waiting_callback");
}

// The first write creates the missing log folders. When a file stands where the Brivanta folder
// should be, auth_log neither throws nor replaces that file.
TEST_F(AuthLogTest, AMissingLogFolderIsMadeAndAnImpossibleOneIsIgnored) {
  auth_log("x");
  EXPECT_TRUE(fs::exists(log_file));
  testing::TempDir blocked;
  { std::ofstream(blocked.path() / "Brivanta") << "a file where the folder should be"; }
  testing::ScopedEnv elsewhere("XDG_DATA_HOME", blocked.path().string());
  auth_log("goes nowhere");  // no throw, no file
  EXPECT_FALSE(fs::is_directory(blocked.path() / "Brivanta"));
}

using EntraJoinTest = WithLog;

// The platform's answer, as the sign-in logs it.
TEST_F(EntraJoinTest, LogsWhichJoinThePlatformReports) {
  // A probe that always reports the join it was built with, so each answer's log line can be
  // checked.
  struct FixedJoin final : platform::EntraJoinProbe {
    platform::EntraJoin answer;
    explicit FixedJoin(platform::EntraJoin a) : answer(a) {}
    platform::EntraJoin join() const override { return answer; }
  };
  const struct {
    platform::EntraJoin join;
    bool joined;
    const char* line;
  } cases[] = {
      {platform::EntraJoin::Device, true, "sso: dispositivo ingressado no Entra"},
      {platform::EntraJoin::Workplace, true, "sso: usuario com Workplace Join"},
      {platform::EntraJoin::None, false, "sso: sem vinculo com o Entra nesta maquina"},
  };
  for (const auto& c : cases) {
    // Removes the log before each case, so log() holds only that case's line.
    fs::remove(log_file);
    EXPECT_EQ(detect_entra_join(FixedJoin(c.join)), c.joined) << c.line;
    EXPECT_EQ(log(), "[auth-backend] " + std::string(c.line) + "\n");
  }
  fs::remove(log_file);
  EXPECT_FALSE(detect_entra_join(platform::system_entra_join())) << "Linux has no Entra join";
}

}  // namespace
}  // namespace brivanta::auth
