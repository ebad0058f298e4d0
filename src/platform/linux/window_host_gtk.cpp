// The windows of the GTK desktop: each a GTK window around one web view, made, found and moved
// here; its file drops, state and navigation are connected by the files named after it.
#include "platform/linux/window_host_gtk.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/linux/desktop_host_gtk.h"

namespace brivanta::platform {
namespace {

// The window, its view and its user content manager each store a pointer to their GtkWindowImpl
// under this key, and window_of reads it back.
constexpr const char* WINDOW_KEY = "brivanta-window";

// Returning TRUE tells WebKit the signal was handled, so its built-in menu never opens.
gboolean on_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer) {
  return TRUE;  // the page draws its own menus
}

}  // namespace

// Returns null for any object on which the key was never set.
GtkWindowImpl* window_of(gpointer object) {
  return static_cast<GtkWindowImpl*>(g_object_get_data(G_OBJECT(object), WINDOW_KEY));
}

bool GtkWindowImpl::start_dragging() {
  if (!window_) return false;
  GdkDisplay* display = gtk_widget_get_display(window_);
  GdkSeat* seat = gdk_display_get_default_seat(display);
  // With no default seat or no pointer, no drag starts and false is returned.
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!pointer) return false;
  int x = 0, y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  // Button 1 and the pointer's current root-window position start a move drag handled by the
  // window manager from where the pointer is now.
  gtk_window_begin_move_drag(GTK_WINDOW(window_), 1, x, y, GDK_CURRENT_TIME);
  return true;
}

Window* GtkDesktop::find_window(std::string_view label) {
  for (auto& w : windows_) {
    // Windows whose widgets were forgotten stay in windows_ but are skipped, so their label can be
    // used again.
    if (w->label() == label && w->gtk_window()) return w.get();
  }
  return nullptr;
}

std::vector<Window*> GtkDesktop::windows() {
  std::vector<Window*> out;
  for (auto& w : windows_) {
    if (w->gtk_window()) out.push_back(w.get());
  }
  return out;
}

std::expected<Window*, std::string> GtkDesktop::create_window(const WindowSettings& s) {
  // Labels must be unique among live windows, and a duplicate fails before any widget is made.
  if (find_window(s.label)) return std::unexpected("a window with the label `" + s.label + "` already exists");
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), s.title.c_str());
  // The requested size becomes GTK's default size in logical units, truncated to int.
  gtk_window_set_default_size(GTK_WINDOW(window), static_cast<int>(s.width), static_cast<int>(s.height));
  gtk_window_set_decorated(GTK_WINDOW(window), s.decorations);
  gtk_window_set_resizable(GTK_WINDOW(window), s.resizable);
  gtk_window_set_keep_above(GTK_WINDOW(window), s.always_on_top);
  gtk_window_set_skip_taskbar_hint(GTK_WINDOW(window), s.skip_taskbar);
  // skip_taskbar hides the window from both the taskbar and the pager.
  gtk_window_set_skip_pager_hint(GTK_WINDOW(window), s.skip_taskbar);
  gtk_window_set_focus_on_map(GTK_WINDOW(window), s.focused);
  if (s.min_size) {
    GdkGeometry hints{};
    hints.min_width = static_cast<int>(s.min_size->width);
    hints.min_height = static_cast<int>(s.min_size->height);
    // Only the minimum-size hint is set, and the geometry widget is null, so the hint applies to
    // the whole window.
    gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &hints, GDK_HINT_MIN_SIZE);
  }
  if (icon_) gtk_window_set_icon(GTK_WINDOW(window), icon_.get());

  GObjectPtr<WebKitUserContentManager> ucm = new_user_content(options_, s);
  // If no live window has the share_process_with label, shares is null and the view gets the
  // desktop's own web context.
  GtkWindowImpl* shares =
      s.share_process_with.empty() ? nullptr : static_cast<GtkWindowImpl*>(find_window(s.share_process_with));
  // A related view runs in the other view's web process and takes its web context and its
  // automation setting; its own user content manager keeps its own scripts and bridge.
  GtkWidget* view_widget =
      shares ? GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", shares->view(), "user-content-manager",
                                       ucm.get(), nullptr))
             : GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_.get(), "user-content-manager",
                                       ucm.get(), "is-controlled-by-automation", options_.automation ? TRUE : FALSE,
                                       nullptr));
  WebKitWebView* view = WEBKIT_WEB_VIEW(view_widget);
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  // Every view has developer tools and script-opened windows turned off; console messages go to
  // stdout only when BRIVANTA_CONSOLE is set, whatever its value.
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, g_getenv("BRIVANTA_CONSOLE") != nullptr);

  gtk_container_add(GTK_CONTAINER(window), view_widget);
  // windows_ owns the impl, and unique_ptr keeps it at a fixed address, so w stays valid while the
  // impl is in the vector.
  auto impl = std::make_unique<GtkWindowImpl>(*this, s, view, window);
  impl->own_page = s.own_page;
  impl->on_load_failed = s.on_load_failed;
  impl->on_web_process_ended = s.on_web_process_ended;
  GtkWindowImpl* w = impl.get();
  windows_.push_back(std::move(impl));

  // All three objects map back to w, so a handler on any of them can find the window.
  g_object_set_data(G_OBJECT(window), WINDOW_KEY, w);
  g_object_set_data(G_OBJECT(view_widget), WINDOW_KEY, w);
  g_object_set_data(G_OBJECT(ucm.get()), WINDOW_KEY, w);
  // The first load starts only after these handlers are connected, so its policy decisions and
  // failures reach them.
  connect_bridge(*this, ucm.get());
  connect_window_state(*this, window, view_widget, s);
  g_signal_connect(view_widget, "context-menu", G_CALLBACK(&on_context_menu), this);
  connect_file_drops(*this, view_widget);
  connect_navigation(*this, view_widget, s);

  // A hidden window set to load when shown keeps its URL in deferred_url, and show() loads it
  // then.
  if (s.load_when_shown && !s.visible) {
    w->deferred_url = s.url;
  } else if (shares && !shares->page_loaded) {
    // This window may be gone by then: its widgets are forgotten when it is destroyed.
    shares->after_page_load.push_back([w, url = s.url] {
      if (w->view()) webkit_web_view_load_uri(w->view(), url.c_str());
    });
  } else {
    webkit_web_view_load_uri(view, s.url.c_str());
  }
  if (s.visible) {
    gtk_widget_show_all(window);
    if (s.focused) gtk_window_present(GTK_WINDOW(window));
  } else {
    // Realising the hidden window gives it a GdkWindow, so frame_extents and current_monitor can
    // read it before it is first shown.
    gtk_widget_realize(window);
    gtk_widget_show(view_widget);
  }
  return w;
}

}  // namespace brivanta::platform
