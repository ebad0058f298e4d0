// WebDriver's sessions (only when the program was started to allow them): they drive the
// program's own windows, the main window's view first.
#include <webkit2/webkit2.h>

#include "platform/linux/desktop_host_gtk.h"
#include "platform/linux/window_host_gtk.h"

namespace brivanta::platform {
namespace {

WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer self) {
  auto* main = static_cast<GtkWindowImpl*>(static_cast<GtkDesktop*>(self)->find_window("main"));
  return main ? main->view() : nullptr;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
  auto* desktop = static_cast<GtkDesktop*>(self);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, desktop->options().app_name.c_str());
  webkit_application_info_set_version(info, 2, 0, 79);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(&on_create_web_view), self);
}

}  // namespace

void allow_automation(GtkDesktop& desktop, WebKitWebContext* context) {
  webkit_web_context_set_automation_allowed(context, TRUE);
  g_signal_connect(context, "automation-started", G_CALLBACK(&on_automation_started), &desktop);
}

}  // namespace brivanta::platform
