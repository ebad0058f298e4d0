// The reference for the start-up benchmark: a minimal WebKitGTK window loading a local page that
// sends one message to the host, which prints the time since the process started.
// With --hidden-related (the idle benchmark's reference), also a hidden window whose view is
// related to the first (it runs in the same web process) and loads the same page, as the
// program keeps its hidden second window. Usage: brivanta_bench_reference PAGE [--hidden-related]
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <string>

#include "support/uptime.h"

static gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer) {
  std::fprintf(stderr, "first-command %.1f\n", brivanta::process_uptime_ms());
  JSCValue* ok = jsc_value_new_string(jsc_value_get_context(value), "ok");
  webkit_script_message_reply_return_value(reply, ok);
  g_object_unref(ok);
  return TRUE;
}

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  if (argc < 2) return 2;
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1200, 768);
  WebKitUserContentManager* ucm = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler_with_reply(ucm, "bench", nullptr);
  g_signal_connect(ucm, "script-message-with-reply-received::bench", G_CALLBACK(on_message), nullptr);
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", ucm, nullptr));
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  std::string uri = std::string("file://") + argv[1];
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), uri.c_str());
  gtk_widget_show_all(window);
  if (argc > 2 && std::string(argv[2]) == "--hidden-related") {
    GtkWidget* hidden = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(hidden), 680, 560);
    WebKitUserContentManager* hidden_ucm = webkit_user_content_manager_new();
    webkit_user_content_manager_register_script_message_handler_with_reply(hidden_ucm, "bench", nullptr);
    g_signal_connect(hidden_ucm, "script-message-with-reply-received::bench", G_CALLBACK(on_message), nullptr);
    GtkWidget* related = GTK_WIDGET(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", view, "user-content-manager", hidden_ucm, nullptr));
    gtk_container_add(GTK_CONTAINER(hidden), related);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(related), uri.c_str());
    gtk_widget_show(related);  // the view is ready; its window stays hidden
  }
  gtk_main();
  return 0;
}
