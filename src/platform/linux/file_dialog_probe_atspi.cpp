// Other programs' file dialogs as the accessibility bus (AT-SPI) lists them, spoken over a
// private GDBus connection of the looking thread. (libatspi itself is not used: it shares its
// bus connection with this process's own GTK accessibility bridge, whose main loop is the
// user-interface thread's.)
//
// One look: the registry's applications, then per application one Collection.GetMatches for
// its showing top-level children of role "file chooser" (the application walks its own
// windows, so a look costs the same with 10 or 300 of them), then the name of each match.
// Applications without the Collection interface are asked child by child.
//
// Between looks the source listens: it asks the registry for every program's window events
// (shown, hidden, activated...) and hears the registry's own news of programs that joined or
// left the bus. Those arrive on a main context of the source's own, which the looking thread
// reads at each look; none since the last look means no window came or went. A program that
// joins may show its first window before it learns that anyone listens, so for a while after a
// program joined, the windows may always have changed.
#include <atspi/atspi-constants.h>
#include <gio/gio.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <set>
#include <utility>

#include "platform/linux/file_dialog_probe_linux.h"
#include "platform/linux/glib_ptr.h"

namespace brivanta::platform {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int CALL_TIMEOUT_MS = 1000;
// An application that did not answer in time is left out of the looks for this long.
constexpr auto SLOW_APPLICATION_PAUSE = std::chrono::seconds(10);
// How long after a program joined the bus its windows are not trusted to be announced.
constexpr auto JOINED_SETTLE = std::chrono::seconds(5);

constexpr const char* REGISTRY = "org.a11y.atspi.Registry";
constexpr const char* ROOT_PATH = "/org/a11y/atspi/accessible/root";
constexpr const char* ACCESSIBLE = "org.a11y.atspi.Accessible";
constexpr const char* REGISTRY_PATH = "/org/a11y/atspi/registry";
constexpr const char* WINDOW_EVENTS = "org.a11y.atspi.Event.Window";
constexpr const char* OBJECT_EVENTS = "org.a11y.atspi.Event.Object";

struct VariantDeleter {
  void operator()(GVariant* v) const { g_variant_unref(v); }
};
using Variant = std::unique_ptr<GVariant, VariantDeleter>;
using Connection = std::unique_ptr<GDBusConnection, GObjectFree>;

struct Reply {
  Variant value;
  ErrorPtr error;
};

Reply call(GDBusConnection* bus, const char* dest, const char* path, const char* iface, const char* method,
           GVariant* args, const char* reply_type) {
  GError* error = nullptr;
  GVariant* value = g_dbus_connection_call_sync(bus, dest, path, iface, method, args, G_VARIANT_TYPE(reply_type),
                                                G_DBUS_CALL_FLAGS_NONE, CALL_TIMEOUT_MS, nullptr, &error);
  return {Variant(value), ErrorPtr(error)};
}

// The (bus name, object path) pairs of an "a(so)" reply.
std::vector<std::pair<std::string, std::string>> references(GVariant* reply) {
  std::vector<std::pair<std::string, std::string>> out;
  GVariantIter* iter = nullptr;
  g_variant_get(reply, "(a(so))", &iter);
  const char* name = nullptr;
  const char* path = nullptr;
  while (g_variant_iter_next(iter, "(&s&o)", &name, &path)) out.emplace_back(name, path);
  g_variant_iter_free(iter);
  return out;
}

// An AT-SPI bit set of `count` 32-bit words with one bit on.
GVariant* bit_set(int bit, int count) {
  GVariantBuilder b;
  g_variant_builder_init(&b, G_VARIANT_TYPE("ai"));
  for (int i = 0; i < count; ++i) g_variant_builder_add(&b, "i", i == bit / 32 ? gint32(1u << (bit % 32)) : 0);
  return g_variant_builder_end(&b);
}

// GetMatches' arguments: showing objects of role "file chooser" among the direct children.
GVariant* file_chooser_rule() {
  return g_variant_new("((@aii@a{ss}i@aii@asib)uib)", bit_set(ATSPI_STATE_SHOWING, 2), ATSPI_Collection_MATCH_ALL,
                       g_variant_new_array(G_VARIANT_TYPE("{ss}"), nullptr, 0), ATSPI_Collection_MATCH_ALL,
                       bit_set(ATSPI_ROLE_FILE_CHOOSER, 4), ATSPI_Collection_MATCH_ANY,
                       g_variant_new_array(G_VARIANT_TYPE_STRING, nullptr, 0), ATSPI_Collection_MATCH_ALL, FALSE,
                       ATSPI_Collection_SORT_ORDER_CANONICAL, 0, FALSE);
}

bool is_missing_method(const GError* e) {
  return g_error_matches(e, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD) ||
         g_error_matches(e, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_INTERFACE) ||
         g_error_matches(e, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_OBJECT) ||
         g_error_matches(e, G_DBUS_ERROR, G_DBUS_ERROR_NOT_SUPPORTED);
}

bool is_time_out(const GError* e) {
  return g_error_matches(e, G_IO_ERROR, G_IO_ERROR_TIMED_OUT) ||
         g_error_matches(e, G_DBUS_ERROR, G_DBUS_ERROR_NO_REPLY) ||
         g_error_matches(e, G_DBUS_ERROR, G_DBUS_ERROR_TIMEOUT);
}

class AccessibilityBusWindows final : public DesktopWindowSource {
 public:
  explicit AccessibilityBusWindows(uint32_t own_pid) : own_pid_(own_pid), events_(g_main_context_new()) {}
  ~AccessibilityBusWindows() override {
    disconnect();
    g_main_context_unref(events_);
  }
  AccessibilityBusWindows(const AccessibilityBusWindows&) = delete;
  AccessibilityBusWindows& operator=(const AccessibilityBusWindows&) = delete;

  std::optional<std::vector<DesktopWindow>> windows() override {
    if (!connected()) return std::nullopt;
    // What is heard from here on is news after this answer.
    read_events();
    changed_ = false;
    Reply apps = call(bus_.get(), REGISTRY, ROOT_PATH, ACCESSIBLE, "GetChildren", nullptr, "(a(so))");
    if (!apps.value) {
      disconnect();
      next_try_ = Clock::now() + RECONNECT_PAUSE;
      return std::nullopt;
    }
    std::vector<DesktopWindow> out;
    std::set<std::string> listed;
    for (const auto& [name, path] : references(apps.value.get())) {
      listed.insert(name);
      Application& app = application(name);
      if (app.pid == own_pid_ || Clock::now() < app.skip_until) continue;
      look_at(app, name, path, out);
    }
    std::erase_if(applications_, [&](const auto& entry) { return !listed.contains(entry.first); });
    return out;
  }

  bool may_have_changed() override {
    if (!bus_ || g_dbus_connection_is_closed(bus_.get()) || !listening_) return true;
    read_events();
    return changed_ || Clock::now() < settle_until_;
  }

 private:
  struct Application {
    uint32_t pid = 0;
    bool collection = true;
    Clock::time_point skip_until{};
  };

  bool connected() {
    if (bus_ && !g_dbus_connection_is_closed(bus_.get())) {
      if (!registered_) listening_ = register_for_window_events();
      return true;
    }
    disconnect();
    if (Clock::now() < next_try_) return false;
    bus_ = connect();
    if (!bus_) {
      next_try_ = Clock::now() + RECONNECT_PAUSE;
      return false;
    }
    listen();
    return true;
  }

  void disconnect() {
    if (bus_) {
      for (guint id : subscriptions_) g_dbus_connection_signal_unsubscribe(bus_.get(), id);
    }
    subscriptions_.clear();
    bus_.reset();
    read_events();  // drops what was already heard
    listening_ = registered_ = false;
    changed_ = true;
  }

  // Subscribes to the signals that tell of windows, then asks the registry to have every program
  // send its window events. The subscriptions deliver on `events_`, read by the looking thread.
  void listen() {
    g_main_context_push_thread_default(events_);
    auto subscribe = [&](const char* sender, const char* iface, const char* member, const char* path,
                         const char* arg0) {
      subscriptions_.push_back(g_dbus_connection_signal_subscribe(bus_.get(), sender, iface, member, path, arg0,
                                                                  G_DBUS_SIGNAL_FLAGS_NONE, on_signal, this, nullptr));
    };
    subscribe(nullptr, WINDOW_EVENTS, nullptr, nullptr, nullptr);
    // The registry's root: programs that joined or left the bus.
    subscribe(REGISTRY, OBJECT_EVENTS, "ChildrenChanged", ROOT_PATH, nullptr);
    // A registry that starts again has forgotten who listens.
    subscribe("org.freedesktop.DBus", "org.freedesktop.DBus", "NameOwnerChanged", "/org/freedesktop/DBus", REGISTRY);
    g_main_context_pop_thread_default(events_);
    listening_ = register_for_window_events();
  }

  bool register_for_window_events() {
    Reply reply = call(bus_.get(), REGISTRY, REGISTRY_PATH, "org.a11y.atspi.Registry", "RegisterEvent",
                       g_variant_new("(s)", "window"), "()");
    registered_ = reply.value != nullptr;
    changed_ = true;
    return registered_;
  }

  static void on_signal(GDBusConnection*, const gchar*, const gchar*, const gchar* iface, const gchar* member,
                        GVariant*, gpointer self_ptr) {
    auto* self = static_cast<AccessibilityBusWindows*>(self_ptr);
    if (g_strcmp0(member, "NameOwnerChanged") == 0) self->registered_ = false;
    self->changed_ = true;
    if (g_strcmp0(iface, OBJECT_EVENTS) == 0) self->settle_until_ = Clock::now() + JOINED_SETTLE;
  }

  void read_events() {
    while (g_main_context_iteration(events_, FALSE)) {
    }
  }

  static Connection connect() {
    std::string address;
    if (const char* env = std::getenv("AT_SPI_BUS_ADDRESS"); env && *env) {
      address = env;
    } else {
      GError* error = nullptr;
      Connection session(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error));
      ErrorPtr owned(error);
      if (!session) return nullptr;
      Reply reply = call(session.get(), "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", nullptr, "(s)");
      if (!reply.value) return nullptr;
      const char* text = nullptr;
      g_variant_get(reply.value.get(), "(&s)", &text);
      address = text;
    }
    GError* error = nullptr;
    auto flags = GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                      G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
    Connection bus(g_dbus_connection_new_for_address_sync(address.c_str(), flags, nullptr, nullptr, &error));
    ErrorPtr owned(error);
    if (bus) g_dbus_connection_set_exit_on_close(bus.get(), FALSE);
    return bus;
  }

  Application& application(const std::string& name) {
    auto [it, added] = applications_.try_emplace(name);
    if (added) {
      Reply pid = call(bus_.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                       "GetConnectionUnixProcessID", g_variant_new("(s)", name.c_str()), "(u)");
      if (pid.value) g_variant_get(pid.value.get(), "(u)", &it->second.pid);
    }
    return it->second;
  }

  void look_at(Application& app, const std::string& name, const std::string& path, std::vector<DesktopWindow>& out) {
    std::vector<std::pair<std::string, std::string>> choosers;
    if (app.collection) {
      Reply matches = call(bus_.get(), name.c_str(), path.c_str(), "org.a11y.atspi.Collection", "GetMatches",
                           file_chooser_rule(), "(a(so))");
      if (matches.value) {
        choosers = references(matches.value.get());
      } else if (is_missing_method(matches.error.get())) {
        app.collection = false;
      } else {
        if (is_time_out(matches.error.get())) app.skip_until = Clock::now() + SLOW_APPLICATION_PAUSE;
        return;
      }
    }
    if (!app.collection) choosers = showing_file_choosers(app, name, path);
    for (const auto& [chooser_name, chooser_path] : choosers) {
      DesktopWindow w;
      w.file_chooser = true;
      w.pid = app.pid;
      Reply title = call(bus_.get(), chooser_name.c_str(), chooser_path.c_str(), "org.freedesktop.DBus.Properties",
                         "Get", g_variant_new("(ss)", ACCESSIBLE, "Name"), "(v)");
      if (title.value) {
        GVariant* inner = nullptr;
        g_variant_get(title.value.get(), "(v)", &inner);
        Variant owned(inner);
        if (g_variant_is_of_type(inner, G_VARIANT_TYPE_STRING)) w.title = g_variant_get_string(inner, nullptr);
      }
      out.push_back(std::move(w));
    }
  }

  // The same as GetMatches, one child at a time.
  std::vector<std::pair<std::string, std::string>> showing_file_choosers(Application& app, const std::string& name,
                                                                         const std::string& path) {
    std::vector<std::pair<std::string, std::string>> out;
    Reply children = call(bus_.get(), name.c_str(), path.c_str(), ACCESSIBLE, "GetChildren", nullptr, "(a(so))");
    if (!children.value) {
      if (is_time_out(children.error.get())) app.skip_until = Clock::now() + SLOW_APPLICATION_PAUSE;
      return out;
    }
    for (const auto& [child_name, child_path] : references(children.value.get())) {
      Reply role = call(bus_.get(), child_name.c_str(), child_path.c_str(), ACCESSIBLE, "GetRole", nullptr, "(u)");
      if (!role.value) continue;
      guint32 r = 0;
      g_variant_get(role.value.get(), "(u)", &r);
      if (r != ATSPI_ROLE_FILE_CHOOSER) continue;
      Reply state = call(bus_.get(), child_name.c_str(), child_path.c_str(), ACCESSIBLE, "GetState", nullptr, "(au)");
      if (!state.value) continue;
      GVariantIter* iter = nullptr;
      g_variant_get(state.value.get(), "(au)", &iter);
      guint32 word = 0;
      bool showing = false;
      for (int i = 0; g_variant_iter_next(iter, "u", &word); ++i) {
        if (i == ATSPI_STATE_SHOWING / 32) showing = (word >> (ATSPI_STATE_SHOWING % 32)) & 1u;
      }
      g_variant_iter_free(iter);
      if (showing) out.emplace_back(child_name, child_path);
    }
    return out;
  }

  uint32_t own_pid_;
  GMainContext* events_;
  Connection bus_;
  std::vector<guint> subscriptions_;
  bool listening_ = false;   // subscribed and registered: the events tell of every window
  bool registered_ = false;  // the registry has this connection among its listeners
  bool changed_ = true;      // an event since the last answer
  Clock::time_point settle_until_{};
  Clock::time_point next_try_{};
  std::map<std::string, Application> applications_;
};

}  // namespace

std::unique_ptr<DesktopWindowSource> accessibility_bus_windows(uint32_t own_pid) {
  return std::make_unique<AccessibilityBusWindows>(own_pid);
}

}  // namespace brivanta::platform
