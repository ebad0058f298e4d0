/*
 * Tests the shell's lifecycle pieces: exit cleanup, the tray menu and its events, second-instance
 * handling, the hand-over text, the daily exports cleanup loop, setup order with the window
 * settings, and the Ctrl-C watcher. Each test drives the code through fakes: recording lambdas, a
 * FakeApp with fake windows, and a fake sleep. What gets checked is the sequence of recorded
 * steps, not real side effects. Coroutine tests run on a local io_context or on the FakeApp's run
 * time, and they wait on promises with a ten-second bound so that a hang fails the test.
 */
#include "shell/lifecycle.h"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>

#include <future>

#include "shell/fake_app.h"

namespace brivanta::shell {
namespace {

using testing::FakeApp;
namespace fs = std::filesystem;

// Builds ExitServices whose callbacks append to steps, so the order in which cleanup_before_exit
// calls them is what the test compares; base and port are what the two lookup callbacks answer.
struct ExitRecorder {
  std::vector<std::string> steps;
  std::optional<fs::path> base = fs::path("/home/u/.local/share");
  uint16_t port = 0;

  // Every lambda captures this, so the returned services must not outlive the recorder; each case
  // uses them within its own loop pass.
  ExitServices services() {
    ExitServices s;
    s.remove_ipc_json = [this] { steps.push_back("remove_ipc_json"); };
    s.local_app_data_dir = [this] { return base; };
    s.remove_all = [this](const fs::path& p) { steps.push_back("remove_all " + p.string()); };
    s.webdav_port = [this] { return port; };
    s.unmount_webdav_drive = [this](uint16_t p) { steps.push_back("unmount " + std::to_string(p)); };
    return s;
  }
};

// The rows show the rules: port 0 skips the unmount, and an unresolved data folder skips the
// drag-cache removal while the unmount still runs. The removed path is base / "brivanta" /
// "drag-cache", for example /home/u/.local/share/brivanta/drag-cache.
TEST(CleanupBeforeExit, Sequence) {
  struct Case {
    bool base_resolves;
    uint16_t port;
    std::vector<std::string> expected;
  } cases[] = {
      {true, 0, {"remove_ipc_json", "remove_all /home/u/.local/share/brivanta/drag-cache"}},
      {true, 50123, {"remove_ipc_json", "remove_all /home/u/.local/share/brivanta/drag-cache", "unmount 50123"}},
      {false, 50123, {"remove_ipc_json", "unmount 50123"}},
  };
  for (const auto& c : cases) {
    // A fresh recorder per case keeps steps from carrying over between rows.
    ExitRecorder r;
    if (!c.base_resolves) r.base.reset();
    r.port = c.port;
    cleanup_before_exit(r.services());
    EXPECT_EQ(r.steps, c.expected);
  }
}

TEST(Tray, MenuAndEvents) {
  auto menu = tray_menu();
  ASSERT_EQ(menu.size(), 3u);
  EXPECT_EQ(menu[0].id, "abrir");
  EXPECT_EQ(menu[0].label, "Abrir Brivanta");
  // The middle entry has an empty id, and no click handling below targets it.
  EXPECT_TRUE(menu[1].id.empty());
  EXPECT_EQ(menu[2].id, "sair");
  EXPECT_EQ(menu[2].label, "Sair");

  FakeApp app;
  auto& main = app.desktop_fake().add_window("main");
  main.minimized = true;
  int exits = 0;
  auto exit_program = [&] { ++exits; };
  PageRecovery recovery;
  handle_tray_event(app, TrayMenuClicked{"abrir"}, exit_program, recovery);
  EXPECT_EQ(main.calls(), (std::vector<std::string>{"show", "focus"}));
  EXPECT_TRUE(main.minimized);  // "abrir" does not unminimize
  // A right-click and an unknown menu id both leave main untouched, so the count below stays at
  // the two calls from "abrir".
  handle_tray_event(app, TrayRightClick{}, exit_program, recovery);
  handle_tray_event(app, TrayMenuClicked{"other"}, exit_program, recovery);
  EXPECT_EQ(main.calls().size(), 2u);
  // The left click and the double click each add two calls to main: 2 + 2 + 2 = 6.
  handle_tray_event(app, TrayLeftClick{}, exit_program, recovery);
  handle_tray_event(app, TrayDoubleClick{}, exit_program, recovery);
  EXPECT_EQ(main.calls().size(), 6u);
  EXPECT_EQ(exits, 0);
  // Only "sair" reaches exit_program, and it does so exactly once.
  handle_tray_event(app, TrayMenuClicked{"sair"}, exit_program, recovery);
  EXPECT_EQ(exits, 1);
}

TEST(SecondInstance, BringsMainBackAndIgnoresArguments) {
  FakeApp app;
  PageRecovery recovery;
  // With no "main" window the call must return quietly; the window is added only afterwards.
  on_second_instance(app, {"x"}, "/", recovery);  // no "main": nothing happens
  auto& main = app.desktop_fake().add_window("main");
  main.visible = false;
  main.minimized = true;
  main.fail_operations = true;  // a failing step does not stop the next
  on_second_instance(app, {"/usr/bin/brivanta", "--flag"}, "/tmp", recovery);
  // The order is unminimize, show, focus, whatever the arguments and working folder are.
  EXPECT_EQ(main.calls(), (std::vector<std::string>{"unminimize", "show", "focus"}));
}

TEST(HandOver, TextRoundTrip) {
  // Fields are joined with '|', so an empty last argument leaves a trailing '|'; parsing splits it
  // back and keeps that empty argument.
  std::string text = hand_over_text("/home/u", {"/usr/bin/brivanta", "a b", ""});
  EXPECT_EQ(text, "/home/u|/usr/bin/brivanta|a b|");
  auto h = parse_hand_over(text);
  EXPECT_EQ(h.cwd, "/home/u");
  EXPECT_EQ(h.args, (std::vector<std::string>{"/usr/bin/brivanta", "a b", ""}));
  // Text with no '|' is all working folder and no arguments.
  EXPECT_EQ(parse_hand_over("only").cwd, "only");
  EXPECT_TRUE(parse_hand_over("only").args.empty());
}

TEST(Schedule, ExportsCleanupRunsAtStartThenEveryDay) {
  // A fake clock: each sleep records its length and advances; the fourth ends the loop.
  struct Stop {};
  std::vector<std::string> timeline;
  std::chrono::seconds now{0};
  // Each iteration pushes one run and one sleep, so the eighth entry is the fourth sleep, and that
  // sleep throws Stop to end the loop.
  Sleep fake_sleep = [&](std::chrono::seconds d) -> asio::awaitable<void> {
    timeline.push_back("sleep " + std::to_string(d.count()));
    now += d;
    if (timeline.size() >= 8) throw Stop{};
    co_return;
  };
  int runs = 0;
  auto job = [&]() -> asio::awaitable<void> {
    timeline.push_back("run at " + std::to_string(now.count()));
    // The second run, the one at 86400, throws; the expected timeline shows that the loop still
    // sleeps a full day after it and runs again.
    if (++runs == 2) throw std::runtime_error("a failing run is dropped");
    co_return;
  };
  asio::io_context io;
  bool stopped = false;
  // Stop marks the loop as ended. Any other exception escapes this handler and so escapes
  // io.run(), which fails the test.
  asio::co_spawn(io, run_exports_cleanup_loop(job, fake_sleep), [&](std::exception_ptr e) {
    try {
      if (e) std::rethrow_exception(e);
    } catch (const Stop&) {
      stopped = true;
    }
  });
  io.run();
  EXPECT_TRUE(stopped);
  // The first run happens at once at 0; every later run follows a 86400-second sleep: 0, 86400,
  // 172800, 259200.
  EXPECT_EQ(timeline, (std::vector<std::string>{"run at 0", "sleep 86400", "run at 86400", "sleep 86400",
                                                "run at 172800", "sleep 86400", "run at 259200", "sleep 86400"}));
}

TEST(SetupApp, StartsInOrderAndCreatesHiddenOfficeSave) {
  FakeApp app;
  std::vector<std::string> order;
  // The name is a string literal, so capturing the pointer by value stays valid for the whole
  // test.
  auto step = [&](const char* name) { return [&order, name](platform::AppHandle&) { order.emplace_back(name); }; };
  SetupServices s;
  // Records first and then creates the window. The result is discarded because a failing creation
  // is tested on its own below.
  s.create_office_save_window = [&](platform::AppHandle& a) {
    order.emplace_back("office-save");
    (void)a.window_host().create_window(office_save_window_settings("brivanta://localhost/index.html"));
  };
  s.start_drag_cache_cleanup_loop = step("drag-cache");
  s.start_exports_cleanup_loop = step("exports");
  s.start_webdav_server = step("webdav");
  s.start_ipc_server = step("ipc");
  s.start_file_picker_hook = step("picker");
  s.start_ctrl_c_watcher = step("ctrl-c");
  setup_app(app, s);
  EXPECT_EQ(order,
            (std::vector<std::string>{"office-save", "drag-cache", "exports", "webdav", "ipc", "picker", "ctrl-c"}));
  ASSERT_EQ(app.desktop_fake().created.size(), 1u);
  const auto& w = app.desktop_fake().created[0];
  EXPECT_EQ(w.label, "office-save");
  EXPECT_EQ(w.title, "Salvar no Brivanta");
  EXPECT_EQ(w.width, 680u);
  EXPECT_EQ(w.height, 560u);
  ASSERT_TRUE(w.min_size);
  EXPECT_EQ(w.min_size->width, 480u);
  EXPECT_EQ(w.min_size->height, 420u);
  EXPECT_FALSE(w.visible);
  EXPECT_FALSE(w.decorations);
  EXPECT_TRUE(w.always_on_top);
  EXPECT_TRUE(w.skip_taskbar);

  // A failing office-save window does not stop the rest.
  FakeApp failing;
  // Window creation fails here, yet the seven expected steps are still recorded: the office-save
  // step comes first and does not cut the rest short.
  failing.desktop_fake().create_window_fails = true;
  order.clear();
  setup_app(failing, s);
  EXPECT_EQ(order.size(), 7u);

  // Unlike office-save, the main window is visible and decorated, and it has no minimum size.
  auto main = main_window_settings("brivanta://localhost/index.html");
  EXPECT_EQ(main.label, "main");
  EXPECT_EQ(main.title, "Brivanta");
  EXPECT_EQ(main.width, 1200u);
  EXPECT_EQ(main.height, 768u);
  EXPECT_TRUE(main.visible);
  EXPECT_TRUE(main.decorations);
  EXPECT_FALSE(main.min_size);
}

TEST(CtrlC, UnmountsWhenThePortIsSetThenExits) {
  // Port 0 must exit without unmounting; a set port must unmount that exact port before exiting.
  for (uint16_t port : {uint16_t{0}, uint16_t{50123}}) {
    FakeApp app;
    std::vector<uint16_t> unmounted;
    std::promise<int> exited;
    CtrlCWaiter pressed = []() -> asio::awaitable<bool> { co_return true; };
    app.runtime().spawn([&]() -> asio::awaitable<void> {
      try {
        // The fake app reports an exit by throwing FakeExit with the exit code, and the promise
        // hands that code to the test thread.
        co_await watch_ctrl_c(
            app, pressed, [port] { return port; }, [&](uint16_t p) { unmounted.push_back(p); });
      } catch (const testing::FakeExit& e) {
        exited.set_value(e.code);
      }
    });
    auto future = exited.get_future();
    ASSERT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(future.get(), 0);
    EXPECT_EQ(unmounted, port ? std::vector<uint16_t>{port} : std::vector<uint16_t>{});
  }
}

TEST(CtrlC, WatcherEndsQuietlyWithoutNotification) {
  FakeApp app;
  std::promise<void> ended;
  // A waiter that answers false means no Ctrl-C notice is available. The watcher must then return
  // without exiting and without unmounting, even with a port set, and FAIL in the unmount callback
  // enforces that.
  CtrlCWaiter unavailable = []() -> asio::awaitable<bool> { co_return false; };
  app.runtime().spawn([&]() -> asio::awaitable<void> {
    co_await watch_ctrl_c(
        app, unavailable, [] { return uint16_t{1}; }, [](uint16_t) { FAIL(); });
    ended.set_value();
  });
  EXPECT_EQ(ended.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
}

}  // namespace
}  // namespace brivanta::shell
