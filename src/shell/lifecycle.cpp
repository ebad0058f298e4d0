#include "shell/lifecycle.h"

#include <boost/asio/steady_timer.hpp>

namespace brivanta::shell {

std::vector<platform::TrayMenuEntry> tray_menu() {
  return {{"abrir", "Abrir Brivanta"}, {"", ""}, {"sair", "Sair"}};
}

platform::WindowSettings main_window_settings(const std::string& url) {
  platform::WindowSettings s;
  s.label = "main";
  s.title = "Brivanta";
  s.width = 1200;
  s.height = 768;
  s.url = url;
  return s;
}

platform::WindowSettings office_save_window_settings(const std::string& url) {
  platform::WindowSettings s;
  s.label = "office-save";
  s.title = "Salvar no Brivanta";
  s.width = 680;
  s.height = 560;
  s.min_size = platform::Size{480, 420};
  s.visible = false;
  s.decorations = false;
  s.always_on_top = true;
  s.skip_taskbar = true;
  s.focused = false;
  s.url = url;
  // Hidden until the Office round trip needs it: its page runs in the main page's web process,
  // so it costs no process of its own, and loads when the first save request shows the window,
  // so that a run without one holds none of it. The page asks for the waiting request once it
  // listens for requests (office_save_pending).
  s.share_process_with = "main";
  s.load_when_shown = true;
  return s;
}

void handle_tray_event(platform::AppHandle& app, const TrayEvent& event, const std::function<void()>& exit_program,
                       PageRecovery& recovery) {
  auto open_main = [&] {
    reload_ended_pages(recovery, app);
    if (auto* main = app.window_host().find_window("main")) {
      main->show();
      main->focus();
    }
  };
  if (const auto* item = std::get_if<TrayMenuClicked>(&event)) {
    if (item->id == "sair") {
      exit_program();
    } else if (item->id == "abrir") {
      open_main();
    }
  } else if (std::holds_alternative<TrayLeftClick>(event) || std::holds_alternative<TrayDoubleClick>(event)) {
    open_main();
  }
}

void on_second_instance(platform::AppHandle& app, const std::vector<std::string>&, const std::string&,
                        PageRecovery& recovery) {
  reload_ended_pages(recovery, app);
  auto* main = app.window_host().find_window("main");
  if (!main) return;
  main->unminimize();
  main->show();
  main->focus();
}

std::string hand_over_text(const std::string& cwd, const std::vector<std::string>& args) {
  std::string text = cwd;
  text += '|';
  for (size_t i = 0; i < args.size(); ++i) {
    if (i) text += '|';
    text += args[i];
  }
  return text;
}

HandOver parse_hand_over(const std::string& text) {
  HandOver out;
  size_t start = 0;
  bool first = true;
  while (true) {
    size_t bar = text.find('|', start);
    std::string part = text.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
    if (first) {
      out.cwd = std::move(part);
      first = false;
    } else {
      out.args.push_back(std::move(part));
    }
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  return out;
}

void cleanup_before_exit(const ExitServices& s) {
  if (s.remove_ipc_json) s.remove_ipc_json();
  if (s.local_app_data_dir && s.remove_all) {
    if (auto base = s.local_app_data_dir()) s.remove_all(*base / "brivanta" / "drag-cache");
  }
  uint16_t port = s.webdav_port ? s.webdav_port() : 0;
  if (port != 0 && s.unmount_webdav_drive) s.unmount_webdav_drive(port);
}

asio::awaitable<void> run_periodic(std::function<asio::awaitable<void>()> job, std::chrono::seconds period,
                                   Sleep sleep) {
  while (true) {
    try {
      co_await job();
    } catch (...) {
      // A failed run is dropped like its result; the next one comes on schedule.
    }
    co_await sleep(period);
  }
}

asio::awaitable<void> run_exports_cleanup_loop(std::function<asio::awaitable<void>()> cleanup_exports, Sleep sleep) {
  co_await run_periodic(std::move(cleanup_exports), EXPORTS_CLEANUP_PERIOD, std::move(sleep));
}

Sleep steady_sleep() {
  return [](std::chrono::seconds d) -> asio::awaitable<void> {
    asio::steady_timer timer(co_await asio::this_coro::executor, d);
    co_await timer.async_wait(asio::use_awaitable);
  };
}

asio::awaitable<void> watch_ctrl_c(platform::AppHandle& app, CtrlCWaiter wait_for_ctrl_c,
                                   std::function<uint16_t()> webdav_port,
                                   std::function<void(uint16_t)> unmount_webdav_drive) {
  if (!co_await wait_for_ctrl_c()) co_return;  // no notification: the watcher ends
  uint16_t port = webdav_port ? webdav_port() : 0;
  if (port != 0 && unmount_webdav_drive) {
    co_await app.runtime().run_blocking([&] { unmount_webdav_drive(port); });
  }
  app.exit_process(0);
}

void setup_app(platform::AppHandle& app, const SetupServices& s) {
  for (const auto* step :
       {&s.create_office_save_window, &s.start_drag_cache_cleanup_loop, &s.start_exports_cleanup_loop,
        &s.start_webdav_server, &s.start_ipc_server, &s.start_file_picker_hook, &s.start_ctrl_c_watcher}) {
    if (*step) (*step)(app);
  }
}

}  // namespace brivanta::shell
