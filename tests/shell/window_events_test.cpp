/*
 * Checks how window events turn into actions. decide_close maps a window label and the
 * close-to-tray switch to a close action, and drop_position converts a cursor position into the
 * window's logical coordinates. handle_window_event applies both and forwards drops and scale
 * changes to the page as events. The fixture wires WindowEventServices to lambdas that read
 * to_tray and record cancelled sign-ins and exits, and gives it a PagePaths that drops are checked
 * against. send passes the event by value and returns the copy, so a test can read the prevent
 * flag the handler set.
 */
#include "shell/window_events.h"

#include <gtest/gtest.h>

#include "transfers/page_paths.h"

#include "shell/fake_app.h"

namespace brivanta::shell {
namespace {

using testing::FakeApp;

// The exact label office-save hides with either switch value. Labels beginning with
// microsoft-login cancel sign-in. A label short of that prefix, or differing in case, is handled
// like main.
TEST(DecideClose, ByLabelAndSwitch) {
  struct Case {
    const char* label;
    bool to_tray;
    CloseAction expected;
  } cases[] = {
      {"office-save", true, CloseAction::HideOfficeSave},
      {"office-save", false, CloseAction::HideOfficeSave},
      {"microsoft-login", false, CloseAction::CancelSignIn},
      {"microsoft-login-main-3", true, CloseAction::CancelSignIn},
      {"microsoft-logi", true, CloseAction::HideToTray},  // 14 bytes: like "main"
      {"microsoft-logi", false, CloseAction::ExitProgram},
      {"main", true, CloseAction::HideToTray},
      {"main", false, CloseAction::ExitProgram},
      {"other", false, CloseAction::ExitProgram},
      {"Office-save", true, CloseAction::HideToTray},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decide_close(c.label, c.to_tray), c.expected) << c.label << " " << c.to_tray;
  }
}

TEST(DropPosition, ArithmeticAndUnknowns) {
  // 150 px right of and 90 below the client corner on a 150 % screen.
  auto p = drop_position(platform::Point{1150, 590}, platform::Point{1000, 500}, 1.5);
  ASSERT_TRUE(p);
  EXPECT_DOUBLE_EQ(p->x, 100.0);
  EXPECT_DOUBLE_EQ(p->y, 60.0);
  auto negative = drop_position(platform::Point{10, 20}, platform::Point{40, 100}, std::nullopt);
  ASSERT_TRUE(negative);  // an unknown scale counts as 1.0; the position may lie outside
  // (10 − 40) / 1 = −30 and (20 − 100) / 1 = −80.
  EXPECT_DOUBLE_EQ(negative->x, -30.0);
  EXPECT_DOUBLE_EQ(negative->y, -80.0);
  // Without either the cursor or the client corner there is no position.
  EXPECT_FALSE(drop_position(std::nullopt, platform::Point{0, 0}, 1.0));
  EXPECT_FALSE(drop_position(platform::Point{0, 0}, std::nullopt, 1.0));
}

struct WindowEventsTest : ::testing::Test {
  FakeApp app;
  bool to_tray = true;
  std::vector<std::string> cancelled;
  int exits = 0;
  transfers::PagePaths page_paths;
  // The arguments, in order: the to-tray query, the sign-in cancel callback given the window
  // label, the exit callback and the grant store.
  WindowEventServices services{[this] { return to_tray; },
                               [this](std::string_view label) { cancelled.emplace_back(label); }, [this] { ++exits; },
                               &page_paths};

  platform::WindowEvent send(testing::FakeWindow& w, platform::WindowEvent e) {
    handle_window_event(app, w, e, services);
    return e;
  }
};

TEST_F(WindowEventsTest, CloseRequests) {
  auto& main = app.desktop_fake().add_window("main");
  auto& office = app.desktop_fake().add_window("office-save");
  auto& login = app.desktop_fake().add_window("microsoft-login-main");

  // With to_tray on, main is hidden and the close is prevented.
  auto e = send(main, platform::CloseRequested{});
  EXPECT_TRUE(std::get<platform::CloseRequested>(e).prevent);
  EXPECT_EQ(main.calls(), std::vector<std::string>{"hide"});

  to_tray = false;
  // office-save is hidden even with to_tray off.
  e = send(office, platform::CloseRequested{});
  EXPECT_TRUE(std::get<platform::CloseRequested>(e).prevent);
  EXPECT_EQ(office.calls(), std::vector<std::string>{"hide"});

  // A sign-in window closes normally. Its full label goes to the cancel callback, and the program
  // does not exit.
  e = send(login, platform::CloseRequested{});
  EXPECT_FALSE(std::get<platform::CloseRequested>(e).prevent);
  EXPECT_EQ(cancelled, std::vector<std::string>{"microsoft-login-main"});
  EXPECT_EQ(exits, 0);

  // With to_tray off, main lets the close through and calls exit once.
  e = send(main, platform::CloseRequested{});
  EXPECT_FALSE(std::get<platform::CloseRequested>(e).prevent);
  EXPECT_EQ(exits, 1);
}

TEST_F(WindowEventsTest, HideFailureStillPreventsClose) {
  auto& main = app.desktop_fake().add_window("main");
  main.fail_operations = true;
  // The hide fails, yet the close is still prevented.
  auto e = send(main, platform::CloseRequested{});
  EXPECT_TRUE(std::get<platform::CloseRequested>(e).prevent);
}

TEST_F(WindowEventsTest, FileDropEventsCarryPathsAndPosition) {
  auto& main = app.desktop_fake().add_window("main");
  main.inner_position_value = platform::Point{1000, 500};
  main.scale = 1.5;
  app.desktop_fake().cursor = platform::Point{1150, 590};

  // The position follows the DropPosition arithmetic: 100, 60. nlohmann::json orders object keys,
  // so paths prints before position.
  send(main, platform::FileDropHovered{{"/tmp/a.txt", "/tmp/b"}});
  send(main, platform::FileDropDropped{{"/tmp/a.txt"}});
  app.desktop_fake().cursor.reset();
  // The cursor is cleared first; the cancel event carries no paths and a null position.
  send(main, platform::FileDropCancelled{});

  auto events = app.emitted();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].event, "brivanta://file-drop-hover");
  EXPECT_EQ(events[0].source_label, "main");
  // With nothing refused, the payload has no refused key.
  EXPECT_EQ(events[0].payload.dump(), R"({"paths":["/tmp/a.txt","/tmp/b"],"position":{"x":100.0,"y":60.0}})");
  EXPECT_EQ(events[1].event, "brivanta://file-drop");
  EXPECT_EQ(events[1].payload.dump(), R"({"paths":["/tmp/a.txt"],"position":{"x":100.0,"y":60.0}})");
  EXPECT_EQ(events[2].event, "brivanta://file-drop-cancelled");
  EXPECT_EQ(events[2].payload.dump(), R"({"paths":[],"position":null})");
}

// A drop from another program may name anything: what the grant rules refuse reaches the page
// as refused, with the reason, and is not granted.
TEST_F(WindowEventsTest, ADropCarriesWhatTheGrantRulesRefused) {
  auto& main = app.desktop_fake().add_window("main");
  // The home folder lets the hidden-file rule recognise /home/ana/.ssh.
  page_paths.set_home("/home/ana");
  send(main, platform::FileDropDropped{{"/tmp/a.txt", "/", "/home/ana/.ssh", "file://remotehost/etc/passwd"}});
  auto events = app.emitted();
  ASSERT_EQ(events.size(), 1u);
  // Only the accepted path stays in paths. Refused entries keep their input order, each with a
  // reason.
  EXPECT_EQ(events[0].payload["paths"].dump(), R"(["/tmp/a.txt"])");
  EXPECT_EQ(events[0].payload["refused"].dump(),
            R"([{"path":"/","reason":"A pasta raiz do sistema não é enviada."},)"
            R"({"path":"/home/ana/.ssh","reason":"Arquivos e pastas ocultos da pasta pessoal não são enviados."},)"
            R"({"path":"file://remotehost/etc/passwd","reason":"Não é um arquivo deste computador."}])");
  // Only the accepted path is granted for reading. Nothing under the refused entries is, including
  // /etc/passwd named by the file URL.
  EXPECT_TRUE(page_paths.check_read("/tmp/a.txt"));
  EXPECT_FALSE(page_paths.check_read("/home/ana/.ssh/id_rsa"));
  EXPECT_FALSE(page_paths.check_read("/etc/passwd"));
}

TEST_F(WindowEventsTest, ScaleChangeResizesAndNotifies) {
  auto& main = app.desktop_fake().add_window("main");
  // The window takes the suggested physical size, and the page gets a notice with a null payload.
  send(main, platform::ScaleFactorChanged{2.0, platform::Size{2400, 1536}});
  EXPECT_EQ(main.calls(), std::vector<std::string>{"set_size 2400x1536"});
  auto events = app.emitted();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].event, "brivanta://scale-factor-changed");
  EXPECT_TRUE(events[0].payload.is_null());

  // Events of other kinds emit nothing.
  send(main, platform::OtherWindowEvent{});
  EXPECT_EQ(app.emitted().size(), 1u);
}

}  // namespace
}  // namespace brivanta::shell
