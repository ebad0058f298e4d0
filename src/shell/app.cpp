#include "shell/app.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "auth/sign_in.h"
#include "brivanta/build_config.h"
#include "office/ipc_endpoint.h"
#include "platform/ctrl_c.h"
#include "platform/desktop_host.h"
#include "platform/single_instance.h"
#include "shell/assets.h"
#include "shell/bridge.h"
#include "shell/close_to_tray.h"
#include "shell/command_services.h"
#include "shell/events.h"
#include "shell/facilities.h"
#include "shell/lifecycle.h"
#include "shell/page_facilities.h"
#include "shell/page_policy.h"
#include "shell/page_recovery.h"
#include "shell/process_state.h"
#include "shell/window_events.h"
#include "support/folders.h"
#include "support/runtime.h"
#include "support/uptime.h"
#include "transfers/drag_cleanup.h"
#include "transfers/exports_cleanup.h"
#include "webdav/mount.h"
#include "webdav/picker_watcher.h"
#include "webdav/server.h"
#include "webdav/state.h"

namespace brivanta::shell {
namespace {

namespace fs = std::filesystem;
constexpr const char* PAGE_URL = "brivanta://localhost/index.html";
constexpr std::string_view PAGE_PATH = "/index.html";

class ShellApp : public platform::AppHandle {
 public:
  explicit ShellApp(ProcessState& state) : state_(state), runtime_(2, 4) {}

  // The desktop's capabilities, each handed out on its own.
  platform::WindowHost& window_host() override { return desktop_->window_host(); }
  platform::Pointer& pointer() override { return desktop_->pointer(); }
  platform::SaveDialog& save_dialog() override { return desktop_->save_dialog(); }
  platform::Clipboard& clipboard() override { return desktop_->clipboard(); }
  Runtime& runtime() override { return runtime_; }

  void emit(std::string_view event, std::string_view source_label, const nlohmann::ordered_json& payload) override {
    auto script = std::make_shared<std::string>(event_dispatch_script(event, source_label, payload));
    post_or_run([this, script, name = std::string(event)] {
      // Each evaluation costs the page's web process a turn: pages that do not listen are spared.
      for (auto* w : window_host().windows()) {
        if (window_may_use_bridge(w->label()) && state_.event_listeners.hears(w->label(), name)) w->run_script(*script);
      }
    });
  }

  void post_ui(std::function<void()> work) override { window_host().post(std::move(work)); }

  [[noreturn]] void exit_process(int code) override {
    std::fflush(nullptr);
    ::_exit(code);
  }

  void set_desktop(std::unique_ptr<platform::DesktopHost> d) { desktop_ = std::move(d); }
  platform::DesktopHost& host() { return *desktop_; }
  bool has_desktop() const { return desktop_ != nullptr; }

 private:
  void post_or_run(std::function<void()> work) {
    if (window_host().on_ui_thread()) {
      work();
    } else {
      window_host().post(std::move(work));
    }
  }

  ProcessState& state_;
  Runtime runtime_;
  std::unique_ptr<platform::DesktopHost> desktop_;
};

// The exit clean-up; the drive it unmounts is the one the commands mount.
ExitServices exit_services(const CommandServices& commands) {
  const webdav::WebDavState& webdav = commands.state->WEBDAV_STATE;
  ExitServices s;
  s.remove_ipc_json = [] { office::remove_ipc_json(); };
  s.local_app_data_dir = [] { return brivanta::local_app_data_dir(); };
  s.remove_all = [](const fs::path& p) {
    std::error_code ec;
    fs::remove_all(p, ec);
  };
  s.webdav_port = [&webdav] { return webdav.port.load(std::memory_order_relaxed); };
  s.unmount_webdav_drive = [&webdav, drive = commands.drive](uint16_t port) {
    webdav::unmount_webdav_drive_at_exit(webdav, port, *drive);
  };
  return s;
}

platform::SchemeResponse serve_page(const std::string& path) {
  platform::SchemeResponse r;
  if (path == PAGE_FAILED_PATH) {
    r = {200, "text/html; charset=utf-8", page_failed_html(PAGE_PATH), {}};
  } else {
    auto asset = lookup_asset(path);
    if (!asset) return {404, "text/plain", "not found", {}};
    r = {200, asset->content_type, std::move(asset->body), {}};
  }
  static const std::string csp = content_security_policy(default_csp_hosts());
  r.headers.emplace_back("Content-Security-Policy", csp);
  r.headers.emplace_back("X-Content-Type-Options", "nosniff");
  r.headers.emplace_back("Cache-Control", "no-store");
  return r;
}

// What the windows of the program's own page do when their web process ends.
PageRecovery& page_recovery() {
  static PageRecovery recovery;
  return recovery;
}

// A window of the program's own page: when the page's web process ends, the page is loaded
// again (or the failure page shown, or the window left as it is).
platform::WindowSettings recovering(platform::WindowSettings s, platform::AppHandle& app) {
  page_recovery().add_window(s.label, s.share_process_with.empty() ? s.label : s.share_process_with, s.url);
  s.on_web_process_ended = [&app, label = s.label](const std::string& reason) {
    if (auto* w = app.window_host().find_window(label))
      on_page_process_ended(page_recovery(), app.window_host(), *w, reason);
  };
  return s;
}

std::string read_icon() {
  auto icon = lookup_asset("/icons/32x32.png", embedded_icons());
  return icon ? icon->body : std::string();
}

}  // namespace

int run_main(int argc, char** argv) {
  bool automation = false;
  std::vector<std::string> args(argv, argv + argc);
  for (const auto& a : args) {
    if (a == "--automation") automation = true;
  }

  // The process's state, made once here and handed to every user: the commands (through their
  // services), the servers, the watchers and the shell's own emit and facilities.
  static const ProcessStatePtr state = std::make_shared<ProcessState>();
  static ShellApp app(*state);  // lives until the process ends; exit never runs its destructor
  // What the commands reach outside the program, built once here and handed to every call.
  static const CommandServicesPtr services = std::make_shared<const CommandServices>(default_command_services(state));
  static std::atomic<bool> ready{false};

  std::error_code ec;
  std::string cwd = fs::current_path(ec).string();
  auto instance =
      platform::acquire_single_instance(std::string(build::APP_ID), hand_over_text(cwd, args), [](std::string text) {
        if (!ready) return;
        app.post_ui([text = std::move(text)] {
          auto h = parse_hand_over(text);
          on_second_instance(app, h.args, h.cwd, page_recovery());
        });
      });
  if (instance.role == platform::LaunchRole::HandedOver) return 0;
  // The local servers' connections share the descriptor table with every file, pipe and window
  // of the program.
  (void)raise_descriptor_limit();
  keep_freed_memory_for_reuse();

  auto exit_program = [] {
    cleanup_before_exit(exit_services(*services));
    app.host().tray().remove();
    app.exit_process(0);
  };

  WindowEventServices window_services;
  window_services.close_to_tray = [] { return close_to_tray(); };
  window_services.cancel_sign_in_window = [](std::string_view label) {
    auth::cancel_sign_in_window(state->pending_logins, label);
  };
  window_services.exit_program = exit_program;
  window_services.page_paths = &state->page_paths;

  platform::DesktopHooks hooks;
  hooks.on_window_event = [window_services](platform::Window& w, platform::WindowEvent& e) {
    handle_window_event(app, w, e, window_services);
  };
  hooks.on_bridge_message = [](platform::Window& w, const std::string& message, platform::BridgeReply reply) {
    // The start-up benchmark reads when the page's first command arrived: the page's own call,
    // not the shell facilities (the bridge's own script reports a new page before any of its code runs).
    static const bool trace = std::getenv("BRIVANTA_TRACE_STARTUP") != nullptr;
    static bool first = true;
    if (trace && first && message.starts_with(R"({"kind":"command")")) {
      first = false;
      std::fprintf(stderr, "first-command %.1f\n", process_uptime_ms());
    }
    handle_bridge_message(app, services, w, message, std::move(reply),
                          [](platform::Window& caller, const std::string& name, const nlohmann::json& a,
                             CommandReply r) { handle_shell_facility(app, *state, caller, name, a, std::move(r)); });
  };
  hooks.on_tray_menu = [exit_program](const std::string& id) {
    handle_tray_event(app, TrayMenuClicked{id}, exit_program, page_recovery());
  };
  hooks.serve = serve_page;

  platform::DesktopOptions options;
  options.app_id = std::string(build::APP_ID);
  options.app_name = std::string(build::PRODUCT_NAME);
  options.version = std::string(build::VERSION);
  auto data = brivanta::local_app_data_dir().value_or(fs::temp_directory_path());
  auto cache = brivanta::cache_dir().value_or(fs::temp_directory_path());
  options.profile_dir = data / options.app_id / "webview";
  options.cache_dir = cache / options.app_id;
  options.tray_menu = tray_menu();
  options.icon_png = read_icon();
  options.automation = automation;
  options.bridge_relay_script = bridge_relay_script();
  options.page_preamble = [](const std::string& label) {
    return page_preamble(label, build::PRODUCT_NAME, build::VERSION);
  };

  auto desktop = platform::create_desktop(std::move(options), std::move(hooks));
  if (!desktop) {
    std::cerr << "error while running Brivanta desktop application: " << desktop.error() << '\n';
    return 101;
  }
  app.set_desktop(std::move(*desktop));
  if (auto main = app.window_host().create_window(recovering(main_window_settings(PAGE_URL), app)); !main) {
    std::cerr << "error while running Brivanta desktop application: " << main.error() << '\n';
    return 101;
  }

  remember_startup_executable();
  register_page_facilities(state->facility_routes, default_page_services(app, state->page_paths));

  SetupServices setup;
  setup.create_office_save_window = [](platform::AppHandle& a) {
    (void)a.window_host().create_window(recovering(office_save_window_settings(PAGE_URL), a));
  };
  setup.start_drag_cache_cleanup_loop = [](platform::AppHandle& a) {
    a.runtime().spawn(
        [&a]() -> asio::awaitable<void> { co_await transfers::run_drag_cache_cleanup_loop(a.runtime()); });
  };
  setup.start_exports_cleanup_loop = [](platform::AppHandle& a) {
    a.runtime().spawn([&a]() -> asio::awaitable<void> {
      co_await run_exports_cleanup_loop(
          [&a]() -> asio::awaitable<void> { (void)co_await transfers::cleanup_exports(a.runtime()); }, steady_sleep());
    });
  };
  setup.start_webdav_server = [](platform::AppHandle& a) {
    a.runtime().spawn([&a]() -> asio::awaitable<void> {
      co_await webdav::start_webdav_server(a.runtime(), state->WEBDAV_STATE, webdav::default_stale_mapping_cleanup());
    });
  };
  setup.start_file_picker_hook = [](platform::AppHandle&) {
    webdav::start_file_picker_hook(state->WEBDAV_STATE, services->drive);
  };
  setup.start_ipc_server = [](platform::AppHandle& a) {
    a.runtime().spawn([&a]() -> asio::awaitable<void> {
      auto start = office::start_ipc_server(a, office::default_ipc_settings(state->WEBDAV_STATE, state->office_saves));
      co_await std::move(start);
    });
  };
  setup.start_ctrl_c_watcher = [](platform::AppHandle& a) {
    a.runtime().spawn([&a]() -> asio::awaitable<void> {
      co_await watch_ctrl_c(a, platform::wait_for_ctrl_c, exit_services(*services).webdav_port,
                            exit_services(*services).unmount_webdav_drive);
    });
  };
  setup_app(app, setup);
  ready = true;
  return app.host().run();
}

}  // namespace brivanta::shell
