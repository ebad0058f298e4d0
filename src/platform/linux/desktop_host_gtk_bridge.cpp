// The bridge between a window's page and the program: the relay script in an isolated world of
// the page's top frame, the native handler reachable from that world only, and its messages
// handed to the desktop's bridge hook with a reply that is sent once.
#include <webkit2/webkit2.h>

#include <memory>
#include <string>

#include "platform/desktop_host.h"
#include "platform/linux/desktop_host_gtk.h"
#include "platform/linux/glib_ptr.h"
#include "platform/linux/window_host_gtk.h"

namespace brivanta::platform {
namespace {

constexpr const char* BRIDGE_HANDLER = "brivanta";
constexpr const char* BRIDGE_WORLD = "brivanta-bridge";

// A message's reply while the program answers it; "no reply" when it never did. WebKit's objects
// are released on the user-interface thread only, wherever the last copy of the reply goes.
struct PendingReply {
  PendingReply(GtkDesktop& owner, WebKitScriptMessageReply* message_reply, JSCContext* context)
      : desktop(owner),
        reply(webkit_script_message_reply_ref(message_reply)),
        ctx(JSC_CONTEXT(g_object_ref(context))) {}
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;
  ~PendingReply() {
    auto release = [reply = reply, ctx = ctx, sent = sent] {
      if (!sent) webkit_script_message_reply_return_error_message(reply, "no reply");
      webkit_script_message_reply_unref(reply);
      g_object_unref(ctx);
    };
    if (desktop.on_ui_thread()) {
      release();
    } else {
      desktop.post(release);
    }
  }

  GtkDesktop& desktop;
  WebKitScriptMessageReply* reply;
  JSCContext* ctx;
  bool sent = false;  // set on the user-interface thread
};

gboolean on_bridge(WebKitUserContentManager* ucm, JSCValue* value, WebKitScriptMessageReply* reply, gpointer self) {
  auto* desktop = static_cast<GtkDesktop*>(self);
  auto* w = window_of(ucm);
  if (!w || !w->own_page || !w->view() || !desktop->is_own_page(webkit_web_view_get_uri(w->view())) ||
      !jsc_value_is_string(value)) {
    webkit_script_message_reply_return_error_message(reply, "refused");
    return TRUE;
  }
  const CharPtr text(jsc_value_to_string(value));
  std::string message(text ? text.get() : "");
  auto pending = std::make_shared<PendingReply>(*desktop, reply, jsc_value_get_context(value));
  BridgeReply send = [desktop, pending](std::string reply_json) {
    auto deliver = [pending, reply_json = std::move(reply_json)] {
      if (pending->sent) return;
      pending->sent = true;
      const GObjectPtr<JSCValue> result(jsc_value_new_string(pending->ctx, reply_json.c_str()));
      webkit_script_message_reply_return_value(pending->reply, result.get());
    };
    if (desktop->on_ui_thread()) {
      deliver();
    } else {
      desktop->post(std::move(deliver));
    }
  };
  if (desktop->hooks().on_bridge_message) {
    desktop->hooks().on_bridge_message(*w, message, std::move(send));
  } else {
    send(R"({"ok":false,"error":"no bridge"})");
  }
  return TRUE;
}

}  // namespace

GObjectPtr<WebKitUserContentManager> new_user_content(const DesktopOptions& options, const WindowSettings& s) {
  GObjectPtr<WebKitUserContentManager> ucm(webkit_user_content_manager_new());
  if (s.own_page && !options.bridge_relay_script.empty()) {
    WebKitUserScript* relay =
        webkit_user_script_new_for_world(options.bridge_relay_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                         WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, BRIDGE_WORLD, nullptr, nullptr);
    webkit_user_content_manager_add_script(ucm.get(), relay);
    webkit_user_script_unref(relay);
  }
  if (s.own_page && options.page_preamble) {
    std::string preamble = options.page_preamble(s.label);
    WebKitUserScript* script = webkit_user_script_new(preamble.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(ucm.get(), script);
    webkit_user_script_unref(script);
  }
  if (s.own_page)
    webkit_user_content_manager_register_script_message_handler_with_reply(ucm.get(), BRIDGE_HANDLER, BRIDGE_WORLD);
  return ucm;
}

void connect_bridge(GtkDesktop& desktop, WebKitUserContentManager* ucm) {
  g_signal_connect(ucm, "script-message-with-reply-received::brivanta", G_CALLBACK(&on_bridge), &desktop);
}

}  // namespace brivanta::platform
