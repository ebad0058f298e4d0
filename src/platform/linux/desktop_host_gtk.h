// The desktop on GTK 3 and WebKitGTK 4.1, and what its files share: the type behind DesktopHost
// and WindowHost (desktop_host_gtk.cpp starts it and runs the main loop, window_host_gtk.cpp makes
// its windows), the parts its files connect to the web context and the views, and the makers of
// the capabilities it hands out besides its windows.
#pragma once
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/desktop_host.h"
#include "platform/linux/glib_ptr.h"
#include "platform/linux/window_host_gtk.h"

namespace brivanta::platform {

std::unique_ptr<Pointer> make_pointer_gtk();
std::unique_ptr<SaveDialog> make_save_dialog_gtk();
std::unique_ptr<Clipboard> make_clipboard_gtk();
// The tray icon with `options.tray_menu`, shown at once; its entries go to `hooks.on_tray_menu`.
// It keeps references to the three arguments, which must outlive it.
std::unique_ptr<Tray> make_tray_gtk(const DesktopOptions& options, const DesktopHooks& hooks,
                                    const std::filesystem::path& icon_path);

class GtkDesktop final : public DesktopHost, public WindowHost {
 public:
  GtkDesktop(DesktopOptions options, DesktopHooks hooks);
  GtkDesktop(const GtkDesktop&) = delete;
  GtkDesktop& operator=(const GtkDesktop&) = delete;
  ~GtkDesktop() override = default;

  // Opens the display and sets up the web context, the scheme, automation and the tray.
  std::expected<void, std::string> init();

  int run() override;
  WindowHost& window_host() override { return *this; }
  Tray& tray() override { return *tray_; }
  Pointer& pointer() override { return *pointer_; }
  SaveDialog& save_dialog() override { return *save_dialog_; }
  Clipboard& clipboard() override { return *clipboard_; }

  // window_host_gtk.cpp
  Window* find_window(std::string_view label) override;
  std::vector<Window*> windows() override;
  std::expected<Window*, std::string> create_window(const WindowSettings& s) override;

  void post(std::function<void()> work) override;
  bool on_ui_thread() const override;

  const DesktopOptions& options() const { return options_; }
  const DesktopHooks& hooks() const { return hooks_; }
  void emit_window_event(GtkWindowImpl& w, WindowEvent& e);
  // Whether `uri` is a page of the program's own scheme.
  bool is_own_page(const char* uri) const;

 private:
  void write_icon_file();

  DesktopOptions options_;
  DesktopHooks hooks_;
  std::thread::id ui_thread_;
  GObjectPtr<WebKitWebContext> context_;
  GObjectPtr<GdkPixbuf> icon_;
  std::filesystem::path icon_path_;
  std::vector<std::unique_ptr<GtkWindowImpl>> windows_;
  std::unique_ptr<Tray> tray_;
  std::unique_ptr<Pointer> pointer_ = make_pointer_gtk();
  std::unique_ptr<SaveDialog> save_dialog_ = make_save_dialog_gtk();
  std::unique_ptr<Clipboard> clipboard_ = make_clipboard_gtk();
};

// desktop_host_gtk_scheme.cpp: the program's scheme on `context`, secure and open to CORS,
// answered by the desktop's `serve` hook.
void serve_own_scheme(GtkDesktop& desktop, WebKitWebContext* context);

// desktop_host_gtk_automation.cpp: lets WebDriver drive the windows of `context`; its sessions
// take the main window's view.
void allow_automation(GtkDesktop& desktop, WebKitWebContext* context);

// desktop_host_gtk_bridge.cpp: the scripts and the native handler of a window's page (for the
// program's own page the bridge's relay in its isolated world and the preamble; nothing for an
// outside page), and the bridge's messages of `ucm` handed to the desktop's bridge hook.
GObjectPtr<WebKitUserContentManager> new_user_content(const DesktopOptions& options, const WindowSettings& s);
void connect_bridge(GtkDesktop& desktop, WebKitUserContentManager* ucm);

}  // namespace brivanta::platform
