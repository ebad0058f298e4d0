// The desktop shell on GTK 3, WebKitGTK 4.1: the windows and their web views, the bridge and the
// program's scheme; it makes the other capabilities (pointer_gtk.cpp, save_dialog_gtk.cpp,
// clipboard_gtk.cpp, tray_gtk.cpp) and runs the main loop.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <thread>

#include "platform/desktop_host.h"
#include "platform/linux/desktop_host_gtk.h"
#include "platform/linux/glib_file_uris.h"
#include "platform/linux/glib_ptr.h"
#include "platform/linux/window_host_gtk.h"
#include "platform/linux/window_host_gtk_web_engine.h"
#include "support/fd_io.h"

namespace brivanta::platform {
namespace {

constexpr const char* BRIDGE_HANDLER = "brivanta";
constexpr const char* BRIDGE_WORLD = "brivanta-bridge";

}  // namespace

class GtkDesktop final : public DesktopHost, public WindowHost {
 public:
  GtkDesktop(DesktopOptions options, DesktopHooks hooks)
      : options_(std::move(options)), hooks_(std::move(hooks)), ui_thread_(std::this_thread::get_id()) {}

  ~GtkDesktop() override {
    if (context_) g_object_unref(context_);
  }

  std::expected<void, std::string> init() {
    // Set in the environment before GTK starts threads of its own that may read it.
    choose_web_painting();
    if (!gtk_init_check(nullptr, nullptr)) return std::unexpected("cannot open the display");
    g_set_prgname(options_.app_id.c_str());
    g_set_application_name(options_.app_name.c_str());

    std::error_code ec;
    std::filesystem::create_directories(options_.profile_dir, ec);
    std::filesystem::permissions(options_.profile_dir, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace, ec);
    // The web view's cache holds copies of the tenant's pages and files: the user's alone.
    ensure_private_folder(options_.cache_dir);
    GObjectPtr<WebKitWebsiteDataManager> manager(
        webkit_website_data_manager_new("base-data-directory", options_.profile_dir.c_str(), "base-cache-directory",
                                        options_.cache_dir.c_str(), nullptr));
    context_ = new_web_context(manager.get());
    if (!context_) return std::unexpected("cannot create the web context");
    webkit_web_context_set_cache_model(context_, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);

    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
    webkit_security_manager_register_uri_scheme_as_secure(security, options_.scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, options_.scheme.c_str());
    webkit_web_context_register_uri_scheme(context_, options_.scheme.c_str(), &GtkDesktop::on_scheme_request, this,
                                           nullptr);

    if (options_.automation) {
      webkit_web_context_set_automation_allowed(context_, TRUE);
      g_signal_connect(context_, "automation-started", G_CALLBACK(&GtkDesktop::on_automation_started), this);
    }

    if (!options_.icon_png.empty()) write_icon_file();
    tray_ = make_tray_gtk(options_, hooks_, icon_path_);
    return {};
  }

  int run() override {
    gtk_main();
    return 0;
  }

  WindowHost& window_host() override { return *this; }
  Tray& tray() override { return *tray_; }
  Pointer& pointer() override { return *pointer_; }
  SaveDialog& save_dialog() override { return *save_dialog_; }
  Clipboard& clipboard() override { return *clipboard_; }

  Window* find_window(std::string_view label) override {
    for (auto& w : windows_) {
      if (w->label() == label && w->gtk_window()) return w.get();
    }
    return nullptr;
  }

  std::vector<Window*> windows() override {
    std::vector<Window*> out;
    for (auto& w : windows_) {
      if (w->gtk_window()) out.push_back(w.get());
    }
    return out;
  }

  std::expected<Window*, std::string> create_window(const WindowSettings& s) override {
    if (find_window(s.label)) return std::unexpected("a window with the label `" + s.label + "` already exists");
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), s.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window), static_cast<int>(s.width), static_cast<int>(s.height));
    gtk_window_set_decorated(GTK_WINDOW(window), s.decorations);
    gtk_window_set_resizable(GTK_WINDOW(window), s.resizable);
    gtk_window_set_keep_above(GTK_WINDOW(window), s.always_on_top);
    gtk_window_set_skip_taskbar_hint(GTK_WINDOW(window), s.skip_taskbar);
    gtk_window_set_skip_pager_hint(GTK_WINDOW(window), s.skip_taskbar);
    gtk_window_set_focus_on_map(GTK_WINDOW(window), s.focused);
    if (s.min_size) {
      GdkGeometry hints{};
      hints.min_width = static_cast<int>(s.min_size->width);
      hints.min_height = static_cast<int>(s.min_size->height);
      gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &hints, GDK_HINT_MIN_SIZE);
    }
    if (icon_) gtk_window_set_icon(GTK_WINDOW(window), icon_);

    WebKitUserContentManager* ucm = webkit_user_content_manager_new();
    if (s.own_page && !options_.bridge_relay_script.empty()) {
      WebKitUserScript* relay =
          webkit_user_script_new_for_world(options_.bridge_relay_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                           WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, BRIDGE_WORLD, nullptr, nullptr);
      webkit_user_content_manager_add_script(ucm, relay);
      webkit_user_script_unref(relay);
    }
    if (s.own_page && options_.page_preamble) {
      std::string preamble = options_.page_preamble(s.label);
      WebKitUserScript* script = webkit_user_script_new(preamble.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
      webkit_user_content_manager_add_script(ucm, script);
      webkit_user_script_unref(script);
    }
    if (s.own_page)
      webkit_user_content_manager_register_script_message_handler_with_reply(ucm, BRIDGE_HANDLER, BRIDGE_WORLD);

    GtkWindowImpl* shares =
        s.share_process_with.empty() ? nullptr : static_cast<GtkWindowImpl*>(find_window(s.share_process_with));
    // A related view runs in the other view's web process and takes its web context and its
    // automation setting; its own user content manager keeps its own scripts and bridge.
    GtkWidget* view_widget =
        shares ? GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", shares->view(), "user-content-manager",
                                         ucm, nullptr))
               : GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "user-content-manager", ucm,
                                         "is-controlled-by-automation", options_.automation ? TRUE : FALSE, nullptr));
    g_object_unref(ucm);
    WebKitWebView* view = WEBKIT_WEB_VIEW(view_widget);
    WebKitSettings* settings = webkit_web_view_get_settings(view);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    webkit_settings_set_enable_write_console_messages_to_stdout(settings, g_getenv("BRIVANTA_CONSOLE") != nullptr);

    gtk_container_add(GTK_CONTAINER(window), view_widget);
    auto impl = std::make_unique<GtkWindowImpl>(*this, s, view, window);
    impl->own_page = s.own_page;
    impl->on_load_failed = s.on_load_failed;
    impl->on_web_process_ended = s.on_web_process_ended;
    GtkWindowImpl* w = impl.get();
    windows_.push_back(std::move(impl));

    g_object_set_data(G_OBJECT(window), "brivanta-window", w);
    g_object_set_data(G_OBJECT(view_widget), "brivanta-window", w);
    g_object_set_data(G_OBJECT(ucm), "brivanta-window", w);
    g_signal_connect(ucm, "script-message-with-reply-received::brivanta", G_CALLBACK(&GtkDesktop::on_bridge), this);
    g_signal_connect(window, "delete-event", G_CALLBACK(&GtkDesktop::on_delete), this);
    g_signal_connect(window, "destroy", G_CALLBACK(&GtkDesktop::on_destroy), this);
    g_signal_connect(window, "window-state-event", G_CALLBACK(&GtkDesktop::on_window_state), this);
    g_signal_connect(window, "notify::scale-factor", G_CALLBACK(&GtkDesktop::on_scale), this);
    g_signal_connect(view_widget, "decide-policy", G_CALLBACK(&GtkDesktop::on_decide_policy), this);
    g_signal_connect(view_widget, "create", G_CALLBACK(&GtkDesktop::on_create), this);
    g_signal_connect(view_widget, "context-menu", G_CALLBACK(&GtkDesktop::on_context_menu), this);
    g_signal_connect(view_widget, "load-changed", G_CALLBACK(&GtkDesktop::on_load_changed), this);
    connect_drop_target(view_widget);
    if (s.own_page)
      g_signal_connect(view_widget, "load-failed", G_CALLBACK(&GtkDesktop::on_own_page_load_failed), this);
    if (s.on_web_process_ended)
      g_signal_connect(view_widget, "web-process-terminated", G_CALLBACK(&GtkDesktop::on_web_process_terminated), this);
    if (s.on_load_failed) {
      g_signal_connect(view_widget, "load-failed", G_CALLBACK(&GtkDesktop::on_load_failed), this);
      g_signal_connect(view_widget, "load-failed-with-tls-errors",
                       G_CALLBACK(&GtkDesktop::on_load_failed_with_tls_errors), this);
    }

    if (shares && !shares->page_loaded) {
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
      gtk_widget_realize(window);
      gtk_widget_show(view_widget);
    }
    return w;
  }

  void post(std::function<void()> work) override {
    auto* heap = new std::function<void()>(std::move(work));
    g_main_context_invoke_full(
        nullptr, G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          (*static_cast<std::function<void()>*>(data))();
          return G_SOURCE_REMOVE;
        },
        heap, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  }

  bool on_ui_thread() const override { return std::this_thread::get_id() == ui_thread_; }

  void emit_window_event(GtkWindowImpl& w, WindowEvent& e) {
    if (hooks_.on_window_event) hooks_.on_window_event(w, e);
  }

 private:
  void write_icon_file() {
    GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_data(
        options_.icon_png.data(), static_cast<gssize>(options_.icon_png.size()), nullptr));
    icon_ = gdk_pixbuf_new_from_stream(stream.get(), nullptr, nullptr);
    std::error_code ec;
    std::filesystem::path dir = options_.cache_dir / "icons";
    std::filesystem::create_directories(dir, ec);
    icon_path_ = dir / (options_.app_id + ".png");
    std::ofstream out(icon_path_, std::ios::binary | std::ios::trunc);
    out.write(options_.icon_png.data(), static_cast<std::streamsize>(options_.icon_png.size()));
  }

  void connect_drop_target(GtkWidget* view) {
    g_signal_connect(view, "drag-motion", G_CALLBACK(&GtkDesktop::on_drag_motion), this);
    g_signal_connect(view, "drag-leave", G_CALLBACK(&GtkDesktop::on_drag_leave), this);
    g_signal_connect(view, "drag-drop", G_CALLBACK(&GtkDesktop::on_drag_drop), this);
    g_signal_connect(view, "drag-data-received", G_CALLBACK(&GtkDesktop::on_drag_data_received), this);
  }

  static GtkWindowImpl* window_of(gpointer object) {
    return static_cast<GtkWindowImpl*>(g_object_get_data(G_OBJECT(object), "brivanta-window"));
  }

  static bool offers_files(GdkDragContext* ctx) {
    GdkAtom uri_list = gdk_atom_intern_static_string("text/uri-list");
    for (GList* t = gdk_drag_context_list_targets(ctx); t; t = t->next) {
      if (GDK_POINTER_TO_ATOM(t->data) == uri_list) return true;
    }
    return false;
  }

  static std::vector<std::string> paths_of(GtkSelectionData* data) {
    gchar** uris = gtk_selection_data_get_uris(data);
    std::vector<std::string> paths = local_paths_of_uris(uris);
    g_strfreev(uris);
    return paths;
  }

  static gboolean on_drag_motion(GtkWidget* widget, GdkDragContext* ctx, gint, gint, guint time, gpointer self) {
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
    gdk_drag_status(ctx, GDK_ACTION_COPY, time);
    return TRUE;
  }

  static void on_drag_leave(GtkWidget* widget, GdkDragContext*, guint, gpointer self) {
    auto* w = window_of(widget);
    if (!w || !w->drag_has_files) return;
    // GTK sends a leave right before a drop; the cancel is decided once the drop had its chance.
    w->drag_left_pending = true;
    struct Pending {
      GtkDesktop* desktop;
      GtkWidget* widget;
    };
    g_object_ref(widget);
    g_idle_add_full(
        G_PRIORITY_DEFAULT_IDLE,
        [](gpointer data) -> gboolean {
          auto* p = static_cast<Pending*>(data);
          auto* win = window_of(p->widget);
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
        new Pending{static_cast<GtkDesktop*>(self), widget},
        [](gpointer data) {
          auto* p = static_cast<Pending*>(data);
          g_object_unref(p->widget);
          delete p;
        });
  }

  static gboolean on_drag_drop(GtkWidget* widget, GdkDragContext* ctx, gint, gint, guint time, gpointer) {
    auto* w = window_of(widget);
    if (!w || !offers_files(ctx)) return FALSE;
    w->drag_dropping = true;
    w->drag_left_pending = false;
    gtk_drag_get_data(widget, ctx, gdk_atom_intern_static_string("text/uri-list"), time);
    return TRUE;
  }

  static void on_drag_data_received(GtkWidget* widget, GdkDragContext* ctx, gint, gint, GtkSelectionData* data, guint,
                                    guint time, gpointer self) {
    auto* w = window_of(widget);
    if (!w || !w->drag_has_files) return;
    g_signal_stop_emission_by_name(widget, "drag-data-received");
    auto* desktop = static_cast<GtkDesktop*>(self);
    w->drag_paths = paths_of(data);
    if (w->drag_dropping) {
      WindowEvent e = FileDropDropped{w->drag_paths};
      w->drag_dropping = false;
      w->drag_has_files = false;
      w->drag_data_requested = false;
      w->drag_paths.clear();
      gtk_drag_finish(ctx, TRUE, FALSE, time);
      desktop->emit_window_event(*w, e);
    } else {
      WindowEvent e = FileDropHovered{w->drag_paths};
      desktop->emit_window_event(*w, e);
    }
  }

  static gboolean on_delete(GtkWidget* widget, GdkEvent*, gpointer self) {
    auto* w = window_of(widget);
    if (!w) return FALSE;
    WindowEvent e = CloseRequested{};
    static_cast<GtkDesktop*>(self)->emit_window_event(*w, e);
    return std::get<CloseRequested>(e).prevent ? TRUE : FALSE;
  }

  static void on_destroy(GtkWidget* widget, gpointer self) {
    if (auto* w = window_of(widget)) {
      WindowEvent e = OtherWindowEvent{};
      static_cast<GtkDesktop*>(self)->emit_window_event(*w, e);
      w->forget_widgets();
      w->page_load_ended();
    }
  }

  // A failed load ends with WEBKIT_LOAD_FINISHED too.
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
    if (event != WEBKIT_LOAD_FINISHED) return;
    auto* w = window_of(GTK_WIDGET(view));
    if (w && !w->page_loaded) w->page_load_ended();
  }

  static gboolean on_window_state(GtkWidget* widget, GdkEventWindowState* event, gpointer) {
    if (auto* w = window_of(widget)) w->set_minimized((event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0);
    return FALSE;
  }

  static void on_scale(GtkWidget* widget, GParamSpec*, gpointer self) {
    auto* w = window_of(widget);
    if (!w) return;
    double scale = gtk_widget_get_scale_factor(widget);
    int width = 0, height = 0;
    gtk_window_get_size(GTK_WINDOW(widget), &width, &height);
    WindowEvent e =
        ScaleFactorChanged{scale, Size{static_cast<uint32_t>(width * scale), static_cast<uint32_t>(height * scale)}};
    static_cast<GtkDesktop*>(self)->emit_window_event(*w, e);
  }

  bool is_own_page(const char* uri) const {
    if (!uri) return false;
    std::string prefix = options_.scheme + "://localhost/";
    return std::string_view(uri).substr(0, prefix.size()) == prefix;
  }

  // What an inner frame of the page may show: the preview services' pages and the page's own blob:
  // and data: documents (the page's frame-src policy decides which of them a frame really loads).
  static bool is_frame_content(const char* uri) {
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
  static gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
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

  // A main-frame load away from the page that failed before its response (a refused connection,
  // an unknown blob:) leaves the page as it was; WebKit's own error page would replace it.
  static gboolean on_own_page_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError*, gpointer self) {
    auto* desktop = static_cast<GtkDesktop*>(self);
    return desktop->is_own_page(uri) ? FALSE : TRUE;
  }

  static void report_load_failure(GtkWindowImpl& w, LoadFailure failure) {
    auto callback = w.on_load_failed;  // the callback may close the window
    if (callback) callback(failure);
  }

  // Emitted for the main frame's own load only, never for its sub-resources or inner frames.
  static void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer) {
    auto* w = static_cast<GtkWindowImpl*>(g_object_get_data(G_OBJECT(view), "brivanta-window"));
    if (!w || !w->on_web_process_ended) return;
    const char* text = reason == WEBKIT_WEB_PROCESS_CRASHED                 ? "crashed"
                       : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "exceeded its memory limit"
                                                                            : "ended by the program";
    auto callback = w->on_web_process_ended;  // the callback may close the window
    callback(text);
  }

  static gboolean on_load_failed(WebKitWebView* view, WebKitLoadEvent, gchar*, GError* error, gpointer) {
    auto* w = window_of(view);
    if (!w || !error) return FALSE;
    auto kind = network_failure_kind(*error);
    if (!kind) return FALSE;
    std::string description = error->message ? error->message : "";
    description += " [" + std::string(g_quark_to_string(error->domain)) + " " + std::to_string(error->code) + "]";
    report_load_failure(*w, LoadFailure{*kind, std::move(description)});
    return TRUE;  // no error page of WebKit's own: the program says what went wrong
  }

  static gboolean on_load_failed_with_tls_errors(WebKitWebView* view, gchar*, GTlsCertificate*,
                                                 GTlsCertificateFlags errors, gpointer) {
    auto* w = window_of(view);
    if (!w) return FALSE;
    report_load_failure(*w, LoadFailure{LoadFailureKind::UntrustedCertificate, certificate_problems(errors)});
    return TRUE;
  }

  // The network failures among WebKit's load errors; none for a cancelled or replaced load, a
  // navigation the policy stopped, a download or an unknown scheme.
  static std::optional<LoadFailureKind> network_failure_kind(const GError& e) {
    if (e.domain == G_RESOLVER_ERROR) return LoadFailureKind::NameNotResolved;
    if (e.domain == G_TLS_ERROR)
      return e.code == G_TLS_ERROR_BAD_CERTIFICATE ? LoadFailureKind::UntrustedCertificate
                                                   : LoadFailureKind::SecureConnectionFailed;
    if (e.domain == G_IO_ERROR) {
      switch (e.code) {
        case G_IO_ERROR_CANCELLED:
          return std::nullopt;
        case G_IO_ERROR_CONNECTION_REFUSED:
          return LoadFailureKind::ConnectionRefused;
        case G_IO_ERROR_HOST_NOT_FOUND:
        case G_IO_ERROR_HOST_UNREACHABLE:
        case G_IO_ERROR_NETWORK_UNREACHABLE:
        case G_IO_ERROR_PROXY_FAILED:
        case G_IO_ERROR_PROXY_AUTH_FAILED:
        case G_IO_ERROR_PROXY_NEED_AUTH:
        case G_IO_ERROR_PROXY_NOT_ALLOWED:
          return LoadFailureKind::Unreachable;
        case G_IO_ERROR_TIMED_OUT:
          return LoadFailureKind::TimedOut;
        case G_IO_ERROR_CONNECTION_CLOSED:  // also the broken pipe
        case G_IO_ERROR_NOT_CONNECTED:
          return LoadFailureKind::ConnectionLost;
        default:
          return LoadFailureKind::NetworkFailed;
      }
    }
    if (e.domain == WEBKIT_NETWORK_ERROR) {
      if (e.code == WEBKIT_NETWORK_ERROR_TRANSPORT || e.code == WEBKIT_NETWORK_ERROR_FAILED)
        return LoadFailureKind::NetworkFailed;
      return std::nullopt;
    }
    if (e.domain == SOUP_SESSION_ERROR) return LoadFailureKind::NetworkFailed;
    return std::nullopt;
  }

  static std::string certificate_problems(GTlsCertificateFlags errors) {
    static constexpr std::pair<GTlsCertificateFlags, const char*> NAMES[] = {
        {G_TLS_CERTIFICATE_UNKNOWN_CA, "unknown issuer"},
        {G_TLS_CERTIFICATE_BAD_IDENTITY, "wrong host"},
        {G_TLS_CERTIFICATE_NOT_ACTIVATED, "not yet valid"},
        {G_TLS_CERTIFICATE_EXPIRED, "expired"},
        {G_TLS_CERTIFICATE_REVOKED, "revoked"},
        {G_TLS_CERTIFICATE_INSECURE, "insecure"},
        {G_TLS_CERTIFICATE_GENERIC_ERROR, "invalid"}};
    std::string out = "TLS certificate:";
    for (const auto& [flag, name] : NAMES) {
      if (errors & flag) out += std::string(" ") + name;
    }
    return out;
  }

  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

  static gboolean on_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer) {
    return TRUE;  // the page draws its own menus
  }

  static gboolean on_bridge(WebKitUserContentManager* ucm, JSCValue* value, WebKitScriptMessageReply* reply,
                            gpointer self) {
    auto* desktop = static_cast<GtkDesktop*>(self);
    auto* w = window_of(ucm);
    if (!w || !w->own_page || !w->view() || !desktop->is_own_page(webkit_web_view_get_uri(w->view())) ||
        !jsc_value_is_string(value)) {
      webkit_script_message_reply_return_error_message(reply, "refused");
      return TRUE;
    }
    gchar* text = jsc_value_to_string(value);
    std::string message(text ? text : "");
    g_free(text);
    JSCContext* ctx = jsc_value_get_context(value);
    struct Pending {
      WebKitScriptMessageReply* reply = nullptr;
      JSCContext* ctx = nullptr;
      bool sent = false;
      Pending() = default;
      Pending(const Pending&) = delete;
      Pending& operator=(const Pending&) = delete;
      ~Pending() {
        if (!sent) webkit_script_message_reply_return_error_message(reply, "no reply");
        webkit_script_message_reply_unref(reply);
        g_object_unref(ctx);
      }
    };
    // WebKit objects are released on the user-interface thread only.
    std::shared_ptr<Pending> pending(std::make_unique<Pending>().release(), [desktop](Pending* p) {
      if (desktop->on_ui_thread()) {
        delete p;
      } else {
        desktop->post([p] { delete p; });
      }
    });
    pending->reply = webkit_script_message_reply_ref(reply);
    pending->ctx = JSC_CONTEXT(g_object_ref(ctx));
    BridgeReply send = [desktop, pending](std::string reply_json) {
      auto deliver = [pending, reply_json = std::move(reply_json)] {
        if (pending->sent) return;
        pending->sent = true;
        JSCValue* result = jsc_value_new_string(pending->ctx, reply_json.c_str());
        webkit_script_message_reply_return_value(pending->reply, result);
        g_object_unref(result);
      };
      if (desktop->on_ui_thread()) {
        deliver();
      } else {
        desktop->post(std::move(deliver));
      }
    };
    if (desktop->hooks_.on_bridge_message) {
      desktop->hooks_.on_bridge_message(*w, message, std::move(send));
    } else {
      send(R"({"ok":false,"error":"no bridge"})");
    }
    return TRUE;
  }

  static void on_scheme_request(WebKitURISchemeRequest* request, gpointer self) {
    auto* desktop = static_cast<GtkDesktop*>(self);
    const char* path = webkit_uri_scheme_request_get_path(request);
    SchemeResponse r = desktop->hooks_.serve ? desktop->hooks_.serve(path ? path : "/") : SchemeResponse{404};
    if (r.status == 404) {
      GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
      webkit_uri_scheme_request_finish_error(request, error);
      g_error_free(error);
      return;
    }
    auto* body = new std::string(std::move(r.body));
    GObjectPtr<GInputStream> stream(
        g_memory_input_stream_new_from_data(body->data(), static_cast<gssize>(body->size()), [](gpointer) {}));
    g_object_set_data_full(G_OBJECT(stream.get()), "body", body,
                           [](gpointer p) { delete static_cast<std::string*>(p); });
    GObjectPtr<WebKitURISchemeResponse> response(
        webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(body->size())));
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

  static WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer self) {
    auto* desktop = static_cast<GtkDesktop*>(self);
    for (auto& w : desktop->windows_) {
      if (w->label() == "main" && w->view()) return w->view();
    }
    return nullptr;
  }

  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
    auto* desktop = static_cast<GtkDesktop*>(self);
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, desktop->options_.app_name.c_str());
    webkit_application_info_set_version(info, 2, 0, 79);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(&GtkDesktop::on_create_web_view), self);
  }

  DesktopOptions options_;
  DesktopHooks hooks_;
  std::thread::id ui_thread_;
  WebKitWebContext* context_ = nullptr;
  GdkPixbuf* icon_ = nullptr;
  std::filesystem::path icon_path_;
  std::vector<std::unique_ptr<GtkWindowImpl>> windows_;
  std::unique_ptr<Tray> tray_;
  std::unique_ptr<Pointer> pointer_ = make_pointer_gtk();
  std::unique_ptr<SaveDialog> save_dialog_ = make_save_dialog_gtk();
  std::unique_ptr<Clipboard> clipboard_ = make_clipboard_gtk();
};

bool GtkWindowImpl::start_dragging() {
  if (!window_) return false;
  GdkDisplay* display = gtk_widget_get_display(window_);
  GdkSeat* seat = gdk_display_get_default_seat(display);
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!pointer) return false;
  int x = 0, y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  gtk_window_begin_move_drag(GTK_WINDOW(window_), 1, x, y, GDK_CURRENT_TIME);
  return true;
}

std::expected<std::unique_ptr<DesktopHost>, std::string> create_desktop(DesktopOptions options, DesktopHooks hooks) {
  auto desktop = std::make_unique<GtkDesktop>(std::move(options), std::move(hooks));
  if (auto ok = desktop->init(); !ok) return std::unexpected(ok.error());
  return desktop;
}

}  // namespace brivanta::platform
