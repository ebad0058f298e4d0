// Other programs' file dialogs among the X11 top-level windows: the root window's children
// (there is no window manager under a bare X server) and the clients a window manager lists in
// _NET_CLIENT_LIST (its frames hide them from the root's children). A GTK file dialog carries
// the role "GtkFileChooserDialog".
//
// The windows are known from the root's structure events, so a look reads only what changed
// since the last one, then the titles and processes of the mapped file dialogs: it costs the
// same with 10 or 300 windows on the display. No such event since the last look: no window
// came or went.
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "platform/linux/file_dialog_probe_linux.h"

namespace brivanta::platform {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view FILE_CHOOSER_ROLE = "GtkFileChooserDialog";
// Longest property read, in 32-bit units.
constexpr uint32_t PROPERTY_LIMIT = 1024;

template <typename T>
struct FreeDeleter {
  void operator()(T* p) const { std::free(p); }
};
template <typename T>
using Owned = std::unique_ptr<T, FreeDeleter<T>>;

// Latin-1 (the type STRING) as UTF-8.
std::string latin1_to_utf8(std::string_view s) {
  std::string out;
  for (unsigned char c : s) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

class X11Windows final : public DesktopWindowSource {
 public:
  ~X11Windows() override { disconnect(); }

  std::optional<std::vector<DesktopWindow>> windows() override {
    if (!connected()) return std::nullopt;
    read_events();
    check_new_windows();
    if (xcb_connection_has_error(c_)) {
      disconnect();
      return std::nullopt;
    }
    changed_ = false;
    return describe(file_choosers());
  }

  bool may_have_changed() override {
    if (!c_) return true;
    read_events();
    return changed_ || xcb_connection_has_error(c_);
  }

 private:
  struct Window {
    bool mapped = false;
    bool checked = false;  // its role has been read since it was mapped
    bool file_chooser = false;
  };

  bool connected() {
    if (c_) return true;
    if (Clock::now() < next_try_) return false;
    const char* display = std::getenv("DISPLAY");
    if (display && *display) {
      c_ = xcb_connect(nullptr, nullptr);
      if (xcb_connection_has_error(c_)) disconnect();
    }
    if (!c_) {
      next_try_ = Clock::now() + RECONNECT_PAUSE;
      return false;
    }
    root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
    role_atom_ = atom("WM_WINDOW_ROLE");
    client_list_atom_ = atom("_NET_CLIENT_LIST");
    net_name_atom_ = atom("_NET_WM_NAME");
    utf8_atom_ = atom("UTF8_STRING");
    pid_atom_ = atom("_NET_WM_PID");
    // Events first, then the tree: a window made in between shows up in both, never in neither.
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(c_, root_, XCB_CW_EVENT_MASK, &mask);
    read_tree();
    clients_stale_ = true;
    return true;
  }

  void disconnect() {
    if (c_) xcb_disconnect(c_);
    c_ = nullptr;
    tops_.clear();
    clients_.clear();
    changed_ = true;
    next_try_ = Clock::now() + RECONNECT_PAUSE;
  }

  xcb_atom_t atom(const char* name) {
    Owned<xcb_intern_atom_reply_t> r(
        xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr));
    return r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
  }

  void read_tree() {
    Owned<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c_, xcb_query_tree(c_, root_), nullptr));
    if (!tree) return;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const int n = xcb_query_tree_children_length(tree.get());
    std::vector<xcb_get_window_attributes_cookie_t> cookies;
    cookies.reserve(n);
    for (int i = 0; i < n; ++i) cookies.push_back(xcb_get_window_attributes(c_, children[i]));
    for (int i = 0; i < n; ++i) {
      Owned<xcb_get_window_attributes_reply_t> a(xcb_get_window_attributes_reply(c_, cookies[i], nullptr));
      if (a) tops_[children[i]].mapped = a->map_state != XCB_MAP_STATE_UNMAPPED;
    }
  }

  void read_events() {
    while (xcb_generic_event_t* raw = xcb_poll_for_event(c_)) {
      Owned<xcb_generic_event_t> e(raw);
      const uint8_t type = e->response_type & 0x7F;
      switch (type) {
        case XCB_CREATE_NOTIFY:
        case XCB_DESTROY_NOTIFY:
        case XCB_MAP_NOTIFY:
        case XCB_UNMAP_NOTIFY:
        case XCB_REPARENT_NOTIFY:
          changed_ = true;
          break;
        default:
          break;  // moves and restacking change no window's presence
      }
      switch (type) {
        case XCB_CREATE_NOTIFY: {
          auto* ev = reinterpret_cast<xcb_create_notify_event_t*>(raw);
          if (ev->parent == root_) tops_[ev->window] = Window{};
          break;
        }
        case XCB_DESTROY_NOTIFY:
          forget(reinterpret_cast<xcb_destroy_notify_event_t*>(raw)->window);
          break;
        case XCB_MAP_NOTIFY: {
          auto* ev = reinterpret_cast<xcb_map_notify_event_t*>(raw);
          if (ev->event == root_) tops_[ev->window] = Window{.mapped = true};
          break;
        }
        case XCB_UNMAP_NOTIFY: {
          auto* ev = reinterpret_cast<xcb_unmap_notify_event_t*>(raw);
          if (auto it = tops_.find(ev->window); ev->event == root_ && it != tops_.end()) it->second.mapped = false;
          break;
        }
        case XCB_REPARENT_NOTIFY: {
          auto* ev = reinterpret_cast<xcb_reparent_notify_event_t*>(raw);
          if (ev->parent == root_) {
            tops_[ev->window] = Window{};
            stale_tops_ = true;
          } else {
            tops_.erase(ev->window);
          }
          break;
        }
        case XCB_PROPERTY_NOTIFY: {
          auto* ev = reinterpret_cast<xcb_property_notify_event_t*>(raw);
          if (ev->window == root_ && ev->atom == client_list_atom_) clients_stale_ = changed_ = true;
          break;
        }
        default:
          break;  // errors of requests about windows that went meanwhile, other events
      }
    }
    if (stale_tops_) {
      stale_tops_ = false;
      read_tree();
    }
  }

  void forget(xcb_window_t w) {
    tops_.erase(w);
    clients_.erase(w);
  }

  // Reads the roles of the windows mapped since the last look and of new window-manager clients.
  void check_new_windows() {
    if (clients_stale_) {
      clients_stale_ = false;
      std::unordered_map<xcb_window_t, Window> listed;
      Owned<xcb_get_property_reply_t> list(xcb_get_property_reply(
          c_, xcb_get_property(c_, 0, root_, client_list_atom_, XCB_ATOM_WINDOW, 0, PROPERTY_LIMIT), nullptr));
      if (list && list->format == 32) {
        const auto* ids = static_cast<const xcb_window_t*>(xcb_get_property_value(list.get()));
        const int n = xcb_get_property_value_length(list.get()) / 4;
        for (int i = 0; i < n; ++i) {
          auto it = clients_.find(ids[i]);
          listed[ids[i]] = it != clients_.end() ? it->second : Window{.mapped = true};
        }
      }
      clients_ = std::move(listed);
    }
    std::vector<std::pair<Window*, xcb_get_property_cookie_t>> asked;
    auto ask = [&](std::pair<const xcb_window_t, Window>& entry) {
      if (!entry.second.mapped || entry.second.checked) return;
      entry.second.checked = true;
      asked.emplace_back(&entry.second, xcb_get_property(c_, 0, entry.first, role_atom_, XCB_ATOM_STRING, 0, 64));
    };
    for (auto& entry : tops_) ask(entry);
    for (auto& entry : clients_) ask(entry);
    for (auto& [window, cookie] : asked) {
      Owned<xcb_get_property_reply_t> r(xcb_get_property_reply(c_, cookie, nullptr));
      window->file_chooser = r && r->format == 8 &&
                             std::string_view(static_cast<const char*>(xcb_get_property_value(r.get())),
                                              xcb_get_property_value_length(r.get())) == FILE_CHOOSER_ROLE;
    }
  }

  std::vector<xcb_window_t> file_choosers() const {
    std::unordered_set<xcb_window_t> out;
    for (const auto& [id, w] : tops_) {
      if (w.mapped && w.file_chooser) out.insert(id);
    }
    for (const auto& [id, w] : clients_) {
      if (w.file_chooser) out.insert(id);
    }
    return {out.begin(), out.end()};
  }

  std::string text(xcb_get_property_cookie_t cookie, xcb_atom_t utf8_type) {
    Owned<xcb_get_property_reply_t> r(xcb_get_property_reply(c_, cookie, nullptr));
    if (!r || r->format != 8 || r->type == XCB_ATOM_NONE) return {};
    std::string_view bytes(static_cast<const char*>(xcb_get_property_value(r.get())),
                           xcb_get_property_value_length(r.get()));
    return r->type == utf8_type ? std::string(bytes) : latin1_to_utf8(bytes);
  }

  std::vector<DesktopWindow> describe(const std::vector<xcb_window_t>& ids) {
    struct Asked {
      xcb_get_property_cookie_t net_name, name, pid;
    };
    std::vector<Asked> asked;
    asked.reserve(ids.size());
    for (xcb_window_t id : ids) {
      asked.push_back({xcb_get_property(c_, 0, id, net_name_atom_, utf8_atom_, 0, PROPERTY_LIMIT),
                       xcb_get_property(c_, 0, id, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, PROPERTY_LIMIT),
                       xcb_get_property(c_, 0, id, pid_atom_, XCB_ATOM_CARDINAL, 0, 1)});
    }
    std::vector<DesktopWindow> out;
    for (const Asked& a : asked) {
      DesktopWindow w;
      w.file_chooser = true;
      const std::string net_name = text(a.net_name, utf8_atom_);
      const std::string name = text(a.name, utf8_atom_);
      w.title = net_name.empty() ? name : net_name;
      Owned<xcb_get_property_reply_t> pid(xcb_get_property_reply(c_, a.pid, nullptr));
      if (pid && pid->format == 32 && xcb_get_property_value_length(pid.get()) == 4)
        w.pid = *static_cast<const uint32_t*>(xcb_get_property_value(pid.get()));
      out.push_back(std::move(w));
    }
    return out;
  }

  xcb_connection_t* c_ = nullptr;
  xcb_window_t root_ = 0;
  xcb_atom_t role_atom_ = XCB_ATOM_NONE, client_list_atom_ = XCB_ATOM_NONE, net_name_atom_ = XCB_ATOM_NONE,
             utf8_atom_ = XCB_ATOM_NONE, pid_atom_ = XCB_ATOM_NONE;
  Clock::time_point next_try_{};
  std::unordered_map<xcb_window_t, Window> tops_;     // the root's children
  std::unordered_map<xcb_window_t, Window> clients_;  // _NET_CLIENT_LIST
  bool clients_stale_ = true;
  bool stale_tops_ = false;
  bool changed_ = true;  // a structure event since the last answer
};

}  // namespace

std::unique_ptr<DesktopWindowSource> x11_windows() {
  return std::make_unique<X11Windows>();
}

}  // namespace brivanta::platform
