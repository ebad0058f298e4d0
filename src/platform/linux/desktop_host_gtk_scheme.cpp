// The program's own scheme: its pages and assets, answered by the desktop's `serve` hook.
#include <webkit2/webkit2.h>

#include <memory>
#include <string>

#include "platform/desktop_host.h"
#include "platform/linux/desktop_host_gtk.h"
#include "platform/linux/glib_ptr.h"

namespace brivanta::platform {
namespace {

void on_scheme_request(WebKitURISchemeRequest* request, gpointer self) {
  auto* desktop = static_cast<GtkDesktop*>(self);
  const char* path = webkit_uri_scheme_request_get_path(request);
  SchemeResponse r = desktop->hooks().serve ? desktop->hooks().serve(path ? path : "/") : SchemeResponse{404};
  if (r.status == 404) {
    const ErrorPtr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found"));
    webkit_uri_scheme_request_finish_error(request, error.get());
    return;
  }
  auto body = std::make_unique<std::string>(std::move(r.body));
  const auto size = static_cast<gssize>(body->size());
  GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_data(body->data(), size, nullptr));
  // The stream reads the body where it is: the body goes with the stream.
  g_object_set_data_full(G_OBJECT(stream.get()), "body", body.release(), &destroy_owned<std::string>);
  GObjectPtr<WebKitURISchemeResponse> response(webkit_uri_scheme_response_new(stream.get(), size));
  webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(r.status), nullptr);
  webkit_uri_scheme_response_set_content_type(response.get(), r.content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // The header list replaces the response's own, content type included: with "nosniff" a
  // stylesheet without it is refused.
  soup_message_headers_append(headers, "Content-Type", r.content_type.c_str());
  for (const auto& [k, v] : r.headers) soup_message_headers_append(headers, k.c_str(), v.c_str());
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace

void serve_own_scheme(GtkDesktop& desktop, WebKitWebContext* context) {
  const std::string& scheme = desktop.options().scheme;
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), &on_scheme_request, &desktop, nullptr);
}

}  // namespace brivanta::platform
