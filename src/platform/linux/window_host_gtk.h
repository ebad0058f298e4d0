// The window on GTK 3 and WebKitGTK 4.1: the type behind each Window of the GTK desktop, and the
// parts of it that the files named after it connect to its widgets.
#pragma once
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/window_host.h"

namespace brivanta::platform {

class GtkDesktop;

// A monitor's geometry in physical pixels (GDK gives it in logical ones).
inline MonitorInfo monitor_info(GdkMonitor* m) {
  GdkRectangle r{};
  gdk_monitor_get_geometry(m, &r);
  int scale = gdk_monitor_get_scale_factor(m);
  return MonitorInfo{r.x * scale, r.y * scale, static_cast<uint32_t>(r.width * scale),
                     static_cast<uint32_t>(r.height * scale), static_cast<double>(scale)};
}

class GtkWindowImpl : public Window {
 public:
  GtkWindowImpl(GtkDesktop& desktop, const WindowSettings& s, WebKitWebView* view, GtkWidget* window)
      : desktop_(desktop), label_(s.label), view_(view), window_(window) {}

  const std::string& label() const override { return label_; }
  bool show() override {
    if (!window_) return false;
    load_deferred_page();
    gtk_widget_show_all(window_);
    return true;
  }
  bool hide() override {
    if (!window_) return false;
    gtk_widget_hide(window_);
    return true;
  }
  bool focus() override {
    if (!window_) return false;
    gtk_window_present(GTK_WINDOW(window_));
    gtk_widget_grab_focus(GTK_WIDGET(view_));
    return true;
  }
  bool unminimize() override {
    if (!window_) return false;
    gtk_window_deiconify(GTK_WINDOW(window_));
    return true;
  }
  bool minimize() override {
    if (!window_) return false;
    gtk_window_iconify(GTK_WINDOW(window_));
    return true;
  }
  bool set_size(Size physical) override {
    if (!window_) return false;
    double scale = scale_factor().value_or(1.0);
    gtk_window_resize(GTK_WINDOW(window_), std::max(1, static_cast<int>(physical.width / scale)),
                      std::max(1, static_cast<int>(physical.height / scale)));
    return true;
  }
  bool set_position(Point physical) override {
    if (!window_) return false;
    double scale = scale_factor().value_or(1.0);
    gtk_window_move(GTK_WINDOW(window_), static_cast<int>(physical.x / scale), static_cast<int>(physical.y / scale));
    return true;
  }
  bool start_dragging() override;
  void close() override {
    if (window_) gtk_window_close(GTK_WINDOW(window_));
  }
  bool is_visible() const override { return window_ && gtk_widget_get_visible(window_); }
  bool is_minimized() const override { return minimized_; }
  std::optional<Point> inner_position() const override {
    if (!window_) return std::nullopt;
    GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(view_));
    if (!gw) return std::nullopt;
    int x = 0, y = 0;
    gdk_window_get_origin(gw, &x, &y);
    double scale = scale_factor().value_or(1.0);
    return Point{x * scale, y * scale};
  }
  std::optional<Size> inner_size() const override {
    if (!window_) return std::nullopt;
    int width = 0, height = 0;
    if (gtk_widget_get_mapped(GTK_WIDGET(view_))) {
      GtkAllocation a{};
      gtk_widget_get_allocation(GTK_WIDGET(view_), &a);
      width = a.width;
      height = a.height;
    } else {
      // A window that was never shown has no allocation yet (GTK reads 1 × 1): the size it is
      // given when shown is its own, the default or requested one (the last one once hidden).
      gtk_window_get_size(GTK_WINDOW(window_), &width, &height);
    }
    double scale = scale_factor().value_or(1.0);
    return Size{static_cast<uint32_t>(std::max(width, 0) * scale), static_cast<uint32_t>(std::max(height, 0) * scale)};
  }
  // The frame's rectangle in root-window coordinates, once the window has been realised.
  std::optional<GdkRectangle> frame_extents() const {
    if (!window_) return std::nullopt;
    GdkWindow* gw = gtk_widget_get_window(window_);
    if (!gw) return std::nullopt;
    GdkRectangle r{};
    gdk_window_get_frame_extents(gw, &r);
    return r;
  }
  std::optional<Point> outer_position() const override {
    auto r = frame_extents();
    if (!r) return std::nullopt;
    double scale = scale_factor().value_or(1.0);
    return Point{r->x * scale, r->y * scale};
  }
  std::optional<Size> outer_size() const override {
    auto r = frame_extents();
    if (!r) return std::nullopt;
    double scale = scale_factor().value_or(1.0);
    return Size{static_cast<uint32_t>(r->width * scale), static_cast<uint32_t>(r->height * scale)};
  }
  std::optional<double> scale_factor() const override {
    if (!window_) return std::nullopt;
    return static_cast<double>(gtk_widget_get_scale_factor(window_));
  }
  std::optional<MonitorInfo> current_monitor() const override {
    if (!window_) return std::nullopt;
    GdkWindow* gw = gtk_widget_get_window(window_);
    GdkDisplay* display = gtk_widget_get_display(window_);
    GdkMonitor* m = gw ? gdk_display_get_monitor_at_window(display, gw) : gdk_display_get_primary_monitor(display);
    if (!m) return std::nullopt;
    return monitor_info(m);
  }
  void run_script(const std::string& script) override {
    if (!view_) return;
    webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
  }

  void load_url(const std::string& url) override {
    deferred_url.clear();
    if (view_) webkit_web_view_load_uri(view_, url.c_str());
  }
  std::string url() const override {
    const char* uri = view_ ? webkit_web_view_get_uri(view_) : nullptr;
    return uri ? uri : "";
  }

  WebKitWebView* view() const { return view_; }
  GtkWidget* gtk_window() const { return window_; }
  void forget_widgets() {
    window_ = nullptr;
    view_ = nullptr;
  }
  void set_minimized(bool m) { minimized_ = m; }

  // Marks the page loaded (a finished or failed load of the main frame; also when the window
  // goes) and runs what waited for it.
  void page_load_ended() {
    page_loaded = true;
    auto waiting = std::move(after_page_load);
    after_page_load.clear();
    for (auto& f : waiting) f();
  }

  bool own_page = true;
  bool page_loaded = false;
  // The page of a window that loads it when first shown, until then.
  std::string deferred_url;
  void load_deferred_page() {
    if (deferred_url.empty()) return;
    load_url(std::exchange(deferred_url, std::string()));
  }
  std::vector<std::function<void()>> after_page_load;
  std::function<void(const LoadFailure&)> on_load_failed;
  std::function<void(const std::string&)> on_web_process_ended;

  // State of a file drag over the window.
  bool drag_has_files = false;
  bool drag_data_requested = false;
  bool drag_dropping = false;
  bool drag_left_pending = false;
  std::vector<std::string> drag_paths;
  guint drag_time = 0;

 private:
  GtkDesktop& desktop_;
  std::string label_;
  WebKitWebView* view_;
  GtkWidget* window_;
  bool minimized_ = false;
};

// The window that `object` (a window's GTK window, its view or its view's user content manager)
// belongs to; null for another object.
GtkWindowImpl* window_of(gpointer object);

// window_host_gtk_drops.cpp: files dragged onto `view` reported as the window's file-drop events;
// a drag that offers no files is left to the page.
void connect_file_drops(GtkDesktop& desktop, GtkWidget* view);

// window_host_gtk_state.cpp: the window's close request and end, its minimised state and scale,
// its page's load finished, and (when `s` asks for it) the end of its web process.
void connect_window_state(GtkDesktop& desktop, GtkWidget* window, GtkWidget* view, const WindowSettings& s);

// window_host_gtk_navigation.cpp: where `view` may go, and the network failures of its main
// frame's loads reported to `s.on_load_failed`.
void connect_navigation(GtkDesktop& desktop, GtkWidget* view, const WindowSettings& s);

}  // namespace brivanta::platform
