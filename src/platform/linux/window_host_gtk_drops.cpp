// Files dragged onto a window's view, reported as its file-drop events (hovered, dropped,
// cancelled); a drag that offers no files is left to the page.
#include <gtk/gtk.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/linux/desktop_host_gtk.h"
#include "platform/linux/glib_file_uris.h"
#include "platform/linux/glib_ptr.h"
#include "platform/linux/window_host_gtk.h"

namespace brivanta::platform {
namespace {

// Returns true when the drag offers a text/uri-list target, the only kind read as files.
bool offers_files(GdkDragContext* ctx) {
  GdkAtom uri_list = gdk_atom_intern_static_string("text/uri-list");
  for (GList* t = gdk_drag_context_list_targets(ctx); t; t = t->next) {
    if (GDK_POINTER_TO_ATOM(t->data) == uri_list) return true;
  }
  return false;
}

// The URI array is converted to local paths by local_paths_of_uris and freed here once converted.
std::vector<std::string> paths_of(GtkSelectionData* data) {
  gchar** uris = gtk_selection_data_get_uris(data);
  std::vector<std::string> paths = local_paths_of_uris(uris);
  g_strfreev(uris);
  return paths;
}

// On the first motion of a file drag the URI data is requested, and the first hover is sent when
// that data arrives; later motions resend the hover with the paths already read.
gboolean on_drag_motion(GtkWidget* widget, GdkDragContext* ctx, gint, gint, guint time, gpointer self) {
  auto* w = window_of(widget);
  if (!w || !offers_files(ctx)) return FALSE;  // not files: the page handles the drag itself
  w->drag_has_files = true;
  w->drag_left_pending = false;
  if (!w->drag_data_requested) {
    w->drag_data_requested = true;
    gtk_drag_get_data(widget, ctx, gdk_atom_intern_static_string("text/uri-list"), time);
  } else {
    WindowEvent e = FileDropHovered{w->drag_paths};
    static_cast<GtkDesktop*>(self)->emit_window_event(*w, e);
  }
  // Each handled motion accepts the drag as a copy; returning TRUE means this widget answers the
  // drag status itself.
  gdk_drag_status(ctx, GDK_ACTION_COPY, time);
  return TRUE;
}

void on_drag_leave(GtkWidget* widget, GdkDragContext*, guint, gpointer self) {
  auto* w = window_of(widget);
  if (!w || !w->drag_has_files) return;
  // GTK sends a leave right before a drop; the cancel is decided once the drop had its chance.
  w->drag_left_pending = true;
  struct Pending {
    GtkDesktop* desktop;
    GObjectPtr<GtkWidget> widget;
  };
  // The widget is referenced so that the idle callback can still look up its window after the
  // leave.
  auto pending = std::make_unique<Pending>(static_cast<GtkDesktop*>(self),
                                           GObjectPtr<GtkWidget>(GTK_WIDGET(g_object_ref(widget))));
  g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      [](gpointer data) -> gboolean {
        auto* p = static_cast<Pending*>(data);
        auto* win = window_of(p->widget.get());
        // The cancel happens only if no later motion cleared drag_left_pending and no drop began.
        // For example, a leave followed by a drop in the same pass sets drag_dropping, so nothing
        // is cancelled.
        if (win && win->drag_left_pending && !win->drag_dropping) {
          win->drag_left_pending = false;
          win->drag_has_files = false;
          win->drag_data_requested = false;
          win->drag_paths.clear();
          WindowEvent e = FileDropCancelled{};
          p->desktop->emit_window_event(*win, e);
        }
        return G_SOURCE_REMOVE;
      },
      pending.release(), &destroy_owned<Pending>);
}

gboolean on_drag_drop(GtkWidget* widget, GdkDragContext* ctx, gint, gint, guint time, gpointer) {
  auto* w = window_of(widget);
  if (!w || !offers_files(ctx)) return FALSE;
  // drag_dropping makes the pending leave check skip its cancel, and it tells the data handler to
  // report a drop.
  w->drag_dropping = true;
  w->drag_left_pending = false;
  gtk_drag_get_data(widget, ctx, gdk_atom_intern_static_string("text/uri-list"), time);
  return TRUE;
}

void on_drag_data_received(GtkWidget* widget, GdkDragContext* ctx, gint, gint, GtkSelectionData* data, guint,
                           guint time, gpointer self) {
  auto* w = window_of(widget);
  // Data for a drag not marked as files is left to the view's own handler.
  if (!w || !w->drag_has_files) return;
  // Stopping the emission keeps the view's own drag-data-received handling from receiving the
  // URIs.
  g_signal_stop_emission_by_name(widget, "drag-data-received");
  auto* desktop = static_cast<GtkDesktop*>(self);
  w->drag_paths = paths_of(data);
  if (w->drag_dropping) {
    // The event copies the paths before the state is reset, and the drag is finished before the
    // event is emitted.
    WindowEvent e = FileDropDropped{w->drag_paths};
    w->drag_dropping = false;
    w->drag_has_files = false;
    w->drag_data_requested = false;
    w->drag_paths.clear();
    // Finishes with success and without deleting the source's data.
    gtk_drag_finish(ctx, TRUE, FALSE, time);
    desktop->emit_window_event(*w, e);
  } else {
    // Data arriving outside a drop answers the first motion's request, so the first hover event is
    // sent from here.
    WindowEvent e = FileDropHovered{w->drag_paths};
    desktop->emit_window_event(*w, e);
  }
}

}  // namespace

void connect_file_drops(GtkDesktop& desktop, GtkWidget* view) {
  g_signal_connect(view, "drag-motion", G_CALLBACK(&on_drag_motion), &desktop);
  g_signal_connect(view, "drag-leave", G_CALLBACK(&on_drag_leave), &desktop);
  g_signal_connect(view, "drag-drop", G_CALLBACK(&on_drag_drop), &desktop);
  g_signal_connect(view, "drag-data-received", G_CALLBACK(&on_drag_data_received), &desktop);
}

}  // namespace brivanta::platform
