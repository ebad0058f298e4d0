// Where a window's view may go (the program's own page stays on its scheme while its inner frames
// may load; no view opens another window) and the network failures of its main frame's loads,
// reported to the window instead of WebKit's own error page.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>
#include <string_view>
#include <utility>

#include "platform/linux/desktop_host_gtk.h"
#include "platform/linux/window_host_gtk.h"
#include "platform/linux/window_host_gtk_load_failure.h"

namespace brivanta::platform {
namespace {

// What an inner frame of the page may show: the preview services' pages and the page's own blob:
// and data: documents (the page's frame-src policy decides which of them a frame really loads).
bool is_frame_content(const char* uri) {
  if (!uri) return false;
  std::string_view u(uri);
  for (std::string_view scheme : {"https:", "http:", "blob:", "data:"})
    if (u.substr(0, scheme.size()) == scheme) return true;
  return false;
}

// The windows never leave the program's own pages, while their inner frames may load. WebKitGTK
// asks the navigation policy for every frame without saying which one navigates, so a navigation
// to frame content passes that first check and the main frame's is refused once its response
// arrives, the one policy decision that tells the main frame apart.
gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer self) {
  auto* desktop = static_cast<GtkDesktop*>(self);
  auto* w = window_of(view);
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && w && w->own_page) {
    auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (!desktop->is_own_page(uri) && !is_frame_content(uri)) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
  } else if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE && w && w->own_page) {
    auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    if (webkit_response_policy_decision_is_main_frame_main_resource(response) &&
        !desktop->is_own_page(webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response)))) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
  } else if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  return FALSE;
}

GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) {
  return nullptr;
}

// A main-frame load away from the page that failed before its response (a refused connection,
// an unknown blob:) leaves the page as it was; WebKit's own error page would replace it.
gboolean on_own_page_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError*, gpointer self) {
  auto* desktop = static_cast<GtkDesktop*>(self);
  return desktop->is_own_page(uri) ? FALSE : TRUE;
}

void report_load_failure(GtkWindowImpl& w, LoadFailure failure) {
  auto callback = w.on_load_failed;  // the callback may close the window
  if (callback) callback(failure);
}

// Emitted for the main frame's own load only, never for its sub-resources or inner frames.
gboolean on_load_failed(WebKitWebView* view, WebKitLoadEvent, gchar*, GError* error, gpointer) {
  auto* w = window_of(view);
  if (!w || !error) return FALSE;
  auto kind = network_failure_kind(*error);
  if (!kind) return FALSE;
  std::string description = error->message ? error->message : "";
  description += " [" + std::string(g_quark_to_string(error->domain)) + " " + std::to_string(error->code) + "]";
  report_load_failure(*w, LoadFailure{*kind, std::move(description)});
  return TRUE;  // no error page of WebKit's own: the program says what went wrong
}

gboolean on_load_failed_with_tls_errors(WebKitWebView* view, gchar*, GTlsCertificate*, GTlsCertificateFlags errors,
                                        gpointer) {
  auto* w = window_of(view);
  if (!w) return FALSE;
  report_load_failure(*w, LoadFailure{LoadFailureKind::UntrustedCertificate, certificate_problems(errors)});
  return TRUE;
}

}  // namespace

void connect_navigation(GtkDesktop& desktop, GtkWidget* view, const WindowSettings& s) {
  g_signal_connect(view, "decide-policy", G_CALLBACK(&on_decide_policy), &desktop);
  g_signal_connect(view, "create", G_CALLBACK(&on_create), &desktop);
  // Before the report: a failed load away from the program's own page ends there, unreported.
  if (s.own_page) g_signal_connect(view, "load-failed", G_CALLBACK(&on_own_page_load_failed), &desktop);
  if (s.on_load_failed) {
    g_signal_connect(view, "load-failed", G_CALLBACK(&on_load_failed), &desktop);
    g_signal_connect(view, "load-failed-with-tls-errors", G_CALLBACK(&on_load_failed_with_tls_errors), &desktop);
  }
}

}  // namespace brivanta::platform
