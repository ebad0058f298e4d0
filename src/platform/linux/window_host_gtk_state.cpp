// A window's state as the program sees it: a close asked for, the window's end, its minimised
// state and scale, its page's load finished and the end of the web process under it.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <variant>

#include "platform/linux/desktop_host_gtk.h"
#include "platform/linux/window_host_gtk.h"

namespace brivanta::platform {
namespace {

gboolean on_delete(GtkWidget* widget, GdkEvent*, gpointer self) {
  auto* w = window_of(widget);
  if (!w) return FALSE;
  WindowEvent e = CloseRequested{};
  static_cast<GtkDesktop*>(self)->emit_window_event(*w, e);
  return std::get<CloseRequested>(e).prevent ? TRUE : FALSE;
}

void on_destroy(GtkWidget* widget, gpointer self) {
  if (auto* w = window_of(widget)) {
    WindowEvent e = OtherWindowEvent{};
    static_cast<GtkDesktop*>(self)->emit_window_event(*w, e);
    w->forget_widgets();
    w->page_load_ended();
  }
}

gboolean on_window_state(GtkWidget* widget, GdkEventWindowState* event, gpointer) {
  if (auto* w = window_of(widget)) w->set_minimized((event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0);
  return FALSE;
}

void on_scale(GtkWidget* widget, GParamSpec*, gpointer self) {
  auto* w = window_of(widget);
  if (!w) return;
  double scale = gtk_widget_get_scale_factor(widget);
  int width = 0, height = 0;
  gtk_window_get_size(GTK_WINDOW(widget), &width, &height);
  WindowEvent e =
      ScaleFactorChanged{scale, Size{static_cast<uint32_t>(width * scale), static_cast<uint32_t>(height * scale)}};
  static_cast<GtkDesktop*>(self)->emit_window_event(*w, e);
}

// A failed load ends with WEBKIT_LOAD_FINISHED too.
void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  auto* w = window_of(view);
  if (w && !w->page_loaded) w->page_load_ended();
}

void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer) {
  auto* w = window_of(view);
  if (!w || !w->on_web_process_ended) return;
  const char* text = reason == WEBKIT_WEB_PROCESS_CRASHED                 ? "crashed"
                     : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "exceeded its memory limit"
                                                                          : "ended by the program";
  auto callback = w->on_web_process_ended;  // the callback may close the window
  callback(text);
}

}  // namespace

void connect_window_state(GtkDesktop& desktop, GtkWidget* window, GtkWidget* view, const WindowSettings& s) {
  g_signal_connect(window, "delete-event", G_CALLBACK(&on_delete), &desktop);
  g_signal_connect(window, "destroy", G_CALLBACK(&on_destroy), &desktop);
  g_signal_connect(window, "window-state-event", G_CALLBACK(&on_window_state), &desktop);
  g_signal_connect(window, "notify::scale-factor", G_CALLBACK(&on_scale), &desktop);
  g_signal_connect(view, "load-changed", G_CALLBACK(&on_load_changed), &desktop);
  if (s.on_web_process_ended)
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(&on_web_process_terminated), &desktop);
}

}  // namespace brivanta::platform
