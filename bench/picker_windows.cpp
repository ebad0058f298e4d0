// The desktop of the file-picker benchmark: N top-level GTK windows of one program, each with a
// few widgets, on the display and on the accessibility bus. Prints "ready" once every window is
// mapped, then runs until it is ended.
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

int windows_left = 0;

gboolean on_map(GtkWidget*, GdkEvent*, gpointer) {
  if (--windows_left == 0) {
    std::printf("ready\n");
    std::fflush(stdout);
  }
  return FALSE;
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  const int n = argc > 1 ? std::atoi(argv[1]) : 10;
  windows_left = n;
  for (int i = 0; i < n; ++i) {
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    const std::string title = "Documento " + std::to_string(i + 1);
    gtk_window_set_title(GTK_WINDOW(window), title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window), 240, 160);
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
    gtk_container_add(GTK_CONTAINER(box), gtk_label_new(title.c_str()));
    gtk_container_add(GTK_CONTAINER(box), gtk_entry_new());
    gtk_container_add(GTK_CONTAINER(box), gtk_button_new_with_label("OK"));
    gtk_container_add(GTK_CONTAINER(window), box);
    g_signal_connect(window, "map-event", G_CALLBACK(on_map), nullptr);
    gtk_widget_show_all(window);
  }
  gtk_main();
  return 0;
}
