// Start-up, tray, hand-over from a second launch, and the ways the process ends.
#pragma once
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/app_handle.h"
#include "platform/tray.h"
#include "platform/window_host.h"
#include "shell/page_recovery.h"
#include "support/runtime.h"

namespace brivanta::shell {

// The tray menu, in order; an empty id is a separator.
std::vector<platform::TrayMenuEntry> tray_menu();

platform::WindowSettings main_window_settings(const std::string& url);
platform::WindowSettings office_save_window_settings(const std::string& url);

struct TrayMenuClicked {
  std::string id;
};
struct TrayLeftClick {};
struct TrayRightClick {};
struct TrayDoubleClick {};
using TrayEvent = std::variant<TrayMenuClicked, TrayLeftClick, TrayRightClick, TrayDoubleClick>;

// `exit_program` runs the exit clean-up, removes the tray icon and ends the process with 0.
// Opening "main" (its menu entry, a click on the icon) also loads again the pages that
// `recovery` left ended.
void handle_tray_event(platform::AppHandle& app, const TrayEvent& event, const std::function<void()>& exit_program,
                       PageRecovery& recovery);

// Brings "main" back: the pages `recovery` left ended loaded again, then unminimize, show, focus;
// each failure ignored.
void on_second_instance(platform::AppHandle& app, const std::vector<std::string>& args, const std::string& cwd,
                        PageRecovery& recovery);

struct HandOver {
  std::string cwd;
  std::vector<std::string> args;
};
// The text a second launch sends: working directory, "|", the arguments joined with "|".
std::string hand_over_text(const std::string& cwd, const std::vector<std::string>& args);
HandOver parse_hand_over(const std::string& text);

struct ExitServices {
  std::function<void()> remove_ipc_json;
  std::function<std::optional<std::filesystem::path>()> local_app_data_dir;
  std::function<void(const std::filesystem::path&)> remove_all;  // failures ignored
  std::function<uint16_t()> webdav_port;
  std::function<void(uint16_t)> unmount_webdav_drive;  // returns when the unmount has finished
};

void cleanup_before_exit(const ExitServices& services);

using Sleep = std::function<asio::awaitable<void>(std::chrono::seconds)>;

// Runs `job` once, then again every `period` after the previous run ended; never returns.
asio::awaitable<void> run_periodic(std::function<asio::awaitable<void>()> job, std::chrono::seconds period,
                                   Sleep sleep);

inline constexpr std::chrono::seconds EXPORTS_CLEANUP_PERIOD{86'400};

// The exports clean-up, once at start and every 24 hours; its results are dropped.
asio::awaitable<void> run_exports_cleanup_loop(std::function<asio::awaitable<void>()> cleanup_exports, Sleep sleep);

// A sleep on the run time's steady clock.
Sleep steady_sleep();

// Waits for the console's Ctrl-C (platform::wait_for_ctrl_c); answers false when the notification
// cannot be set up.
using CtrlCWaiter = std::function<asio::awaitable<bool>()>;

// Waits for Ctrl-C, unmounts the drive when the WebDAV server has a port, ends the process with 0.
asio::awaitable<void> watch_ctrl_c(platform::AppHandle& app, CtrlCWaiter wait_for_ctrl_c,
                                   std::function<uint16_t()> webdav_port,
                                   std::function<void(uint16_t)> unmount_webdav_drive);

struct SetupServices {
  std::function<void(platform::AppHandle&)> create_office_save_window;
  std::function<void(platform::AppHandle&)> start_drag_cache_cleanup_loop;
  std::function<void(platform::AppHandle&)> start_exports_cleanup_loop;
  std::function<void(platform::AppHandle&)> start_webdav_server;
  std::function<void(platform::AppHandle&)> start_ipc_server;
  std::function<void(platform::AppHandle&)> start_file_picker_hook;
  std::function<void(platform::AppHandle&)> start_ctrl_c_watcher;
};

// The setup hook: creates "office-save" and starts the background work, in this order.
void setup_app(platform::AppHandle& app, const SetupServices& services);

}  // namespace brivanta::shell
