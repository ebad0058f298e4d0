// The drag-out on GTK: a drag of `text/uri-list` started from the program's window under the
// pointer (the one the user pressed the mouse in), run in a nested main loop so that the call
// returns when the drag has ended while windows go on being drawn and answered.
#include <gtk/gtk.h>

#include <memory>

#include "platform/drag_out.h"

namespace brivanta::platform {
namespace {

uint32_t key_state_of(GdkModifierType mask) {
  uint32_t keys = 0;
  if (mask & GDK_BUTTON1_MASK) keys |= DRAG_KEY_LEFT_BUTTON;
  if (mask & GDK_BUTTON3_MASK) keys |= DRAG_KEY_RIGHT_BUTTON;
  if (mask & GDK_BUTTON2_MASK) keys |= DRAG_KEY_MIDDLE_BUTTON;
  if (mask & GDK_SHIFT_MASK) keys |= DRAG_KEY_SHIFT;
  if (mask & GDK_CONTROL_MASK) keys |= DRAG_KEY_CONTROL;
  if (mask & GDK_MOD1_MASK) keys |= DRAG_KEY_ALT;
  return keys;
}

// The program's top-level window under the pointer; else its active one; else any shown one.
GtkWidget* source_window(GdkDevice* pointer) {
  gint x = 0;
  gint y = 0;
  if (GdkWindow* under = gdk_device_get_window_at_position(pointer, &x, &y)) {
    gpointer data = nullptr;
    gdk_window_get_user_data(gdk_window_get_toplevel(under), &data);
    if (data && GTK_IS_WIDGET(data)) {
      GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(data));
      if (GTK_IS_WINDOW(top) && gtk_widget_get_visible(top)) return top;
    }
  }
  GList* windows = gtk_window_list_toplevels();
  GtkWidget* active = nullptr;
  GtkWidget* shown = nullptr;
  for (GList* l = windows; l; l = l->next) {
    GtkWidget* w = GTK_WIDGET(l->data);
    if (!gtk_widget_get_visible(w) || gtk_window_get_window_type(GTK_WINDOW(w)) != GTK_WINDOW_TOPLEVEL) continue;
    if (!active && gtk_window_is_active(GTK_WINDOW(w))) active = w;
    if (!shown) shown = w;
  }
  g_list_free(windows);
  return active ? active : shown;
}

struct UnrefObject {
  void operator()(gpointer object) const { g_object_unref(object); }
};
using WindowRef = std::unique_ptr<GdkWindow, UnrefObject>;

// The window the pressed button went to, before the drag takes the pointer over: its
// release then goes to the drag, so that window never hears of it.
WindowRef pressed_window(GdkDevice* pointer) {
  gint x = 0;
  gint y = 0;
  GdkWindow* under = gdk_device_get_window_at_position(pointer, &x, &y);
  return WindowRef(under ? GDK_WINDOW(g_object_ref(under)) : nullptr);
}

// Tells the pressed window that the left button went up once the drag has ended with it up: a
// web view that never hears the release keeps the button down for the page, which then takes
// the next press for a second button of the same press (no "pointerdown" for it).
void hand_back_release(GdkWindow* window, GdkDevice* pointer) {
  if (!window || gdk_window_is_destroyed(window)) return;
  gdouble x = 0;
  gdouble y = 0;
  GdkModifierType mask{};
  gdk_window_get_device_position_double(window, pointer, &x, &y, &mask);
  if (mask & GDK_BUTTON1_MASK) return;  // still held: the real release comes to the window itself
  gdouble root_x = 0;
  gdouble root_y = 0;
  gdk_device_get_position_double(pointer, nullptr, &root_x, &root_y);
  GdkEvent* release = gdk_event_new(GDK_BUTTON_RELEASE);
  release->button.window = GDK_WINDOW(g_object_ref(window));
  release->button.send_event = TRUE;
  release->button.time = GDK_CURRENT_TIME;
  release->button.x = x;
  release->button.y = y;
  release->button.x_root = root_x;
  release->button.y_root = root_y;
  release->button.state = static_cast<guint>(mask | GDK_BUTTON1_MASK);
  release->button.button = 1;
  gdk_event_set_device(release, pointer);
  gdk_event_set_source_device(release, pointer);
  gdk_event_put(release);
  gdk_event_free(release);
}

struct DragRun {
  const FileDragSource* source = nullptr;
  GMainLoop* loop = nullptr;
  bool ended = false;
  std::optional<GtkDragResult> failure;
};

void on_data_get(GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint, gpointer user) {
  auto* run = static_cast<DragRun*>(user);
  auto files = run->source->files ? run->source->files() : std::nullopt;
  if (!files) return;
  std::vector<gchar*> uris;
  for (const auto& f : *files) {
    if (gchar* uri = g_filename_to_uri(f.c_str(), nullptr, nullptr)) uris.push_back(uri);
  }
  uris.push_back(nullptr);
  gtk_selection_data_set_uris(data, uris.data());
  for (gchar* u : uris) g_free(u);
}

gboolean on_failed(GtkWidget*, GdkDragContext*, GtkDragResult result, gpointer user) {
  static_cast<DragRun*>(user)->failure = result;
  return TRUE;  // no snap-back animation: the drag ends at once
}

void on_end(GtkWidget*, GdkDragContext*, gpointer user) {
  auto* run = static_cast<DragRun*>(user);
  run->ended = true;
  if (run->loop && g_main_loop_is_running(run->loop)) g_main_loop_quit(run->loop);
}

void on_destroy(GtkWidget* w, gpointer user) {
  on_end(w, nullptr, user);
}

class GtkDragOut final : public DragOut {
 public:
  std::expected<DragOutEnd, DragOutError> run_copy_drag(const FileDragSource& source) override {
    using Kind = DragOutError::Kind;
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return std::unexpected(DragOutError{Kind::Unavailable, "no display"});
    GdkSeat* seat = gdk_display_get_default_seat(display);
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (!pointer) return std::unexpected(DragOutError{Kind::Unavailable, "no pointer"});
    GtkWidget* widget = source_window(pointer);
    if (!widget) return std::unexpected(DragOutError{Kind::Unavailable, "no window to drag from"});

    // The drag is driven by the left button: released already, the drag ends at once without
    // starting, as if dropped.
    GdkModifierType mask{};
    gdk_device_get_state(pointer, gdk_screen_get_root_window(gtk_widget_get_screen(widget)), nullptr, &mask);
    if (source.query_continue) {
      switch (source.query_continue(false, key_state_of(mask))) {
        case DragStep::Drop:
          return DragOutEnd::Dropped;
        case DragStep::Cancel:
          return DragOutEnd::Cancelled;
        case DragStep::Continue:
          break;
      }
    }

    const WindowRef pressed = pressed_window(pointer);
    DragRun run;
    run.source = &source;
    g_object_ref(widget);
    const gulong handlers[] = {
        g_signal_connect(widget, "drag-data-get", G_CALLBACK(on_data_get), &run),
        g_signal_connect(widget, "drag-failed", G_CALLBACK(on_failed), &run),
        g_signal_connect(widget, "drag-end", G_CALLBACK(on_end), &run),
        g_signal_connect(widget, "destroy", G_CALLBACK(on_destroy), &run),
    };
    GtkTargetList* targets = gtk_target_list_new(nullptr, 0);
    gtk_target_list_add_uri_targets(targets, 0);
    GdkDragContext* context = gtk_drag_begin_with_coordinates(widget, targets, GDK_ACTION_COPY, 1, nullptr, -1, -1);
    gtk_target_list_unref(targets);
    if (context && !run.ended) {
      run.loop = g_main_loop_new(nullptr, FALSE);
      g_main_loop_run(run.loop);
      g_main_loop_unref(run.loop);
      run.loop = nullptr;
    }
    for (gulong h : handlers) {
      if (g_signal_handler_is_connected(widget, h)) g_signal_handler_disconnect(widget, h);
    }
    g_object_unref(widget);
    hand_back_release(pressed.get(), pointer);

    if (!context) return std::unexpected(DragOutError{Kind::Failed, "the drag could not start"});
    if (!run.failure) return DragOutEnd::Dropped;
    switch (*run.failure) {
      case GTK_DRAG_RESULT_USER_CANCELLED:
        return DragOutEnd::Cancelled;
      case GTK_DRAG_RESULT_SUCCESS:
      case GTK_DRAG_RESULT_NO_TARGET:
      case GTK_DRAG_RESULT_TIMEOUT_EXPIRED:
        return DragOutEnd::Dropped;
      case GTK_DRAG_RESULT_GRAB_BROKEN:
        return std::unexpected(DragOutError{Kind::Failed, "the pointer was taken away"});
      case GTK_DRAG_RESULT_ERROR:
        break;
    }
    return std::unexpected(DragOutError{Kind::Failed, "the drag failed"});
  }
};

}  // namespace

DragOut& system_drag_out() {
  static GtkDragOut drag;
  return drag;
}

}  // namespace brivanta::platform
