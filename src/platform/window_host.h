// The windows hosting the web interface and the user-interface thread they run on. Linux: GTK 3
// + WebKitGTK (linux/). Every member runs on the user-interface thread unless its comment says
// otherwise.
#pragma once
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/geometry.h"

namespace brivanta::platform {

// Why the main frame of a window's page could not be loaded: the network failures only (a
// cancelled or replaced load, a download or a refused navigation is not one).
enum class LoadFailureKind {
  NameNotResolved,         // the host name could not be resolved
  ConnectionRefused,       // nothing listens at the host's port
  Unreachable,             // no route to the network or the host, or the proxy refused
  TimedOut,                // the host did not answer in time
  ConnectionLost,          // the connection was reset or closed before the page arrived
  UntrustedCertificate,    // the host's certificate is not trusted
  SecureConnectionFailed,  // another failure of the secure connection
  NetworkFailed,           // another failure of the transport
};

struct LoadFailure {
  LoadFailureKind kind = LoadFailureKind::NetworkFailed;
  std::string description;  // the platform's own text; may name the host, never the address
};

struct WindowSettings {
  std::string label;
  std::string title;
  uint32_t width = 800;  // logical pixels
  uint32_t height = 600;
  std::optional<Size> min_size;  // logical pixels
  bool visible = true;
  bool decorations = true;
  bool resizable = true;
  bool always_on_top = false;
  bool skip_taskbar = false;
  bool focused = true;
  std::string url;  // page to load
  // The program's own page with the bridge, kept on the program's scheme. False for windows
  // that show outside pages (sign-in): no bridge, no preamble, navigation left to the page.
  bool own_page = true;
  // The label of another window of the program whose web process this window's page shares (one
  // process for the program's own pages instead of one each). The page then starts loading once
  // that window's page has finished loading, so that the two never load at once in the process.
  // Empty, or no such window: a process of its own, loaded at once.
  std::string share_process_with;
  // A window created hidden whose page loads only when it is first shown (or asked to load a
  // page): until then its view holds no page, and its web process no document of it.
  bool load_when_shown = false;
  // Called on the user-interface thread when the main frame of the page fails to load for a
  // network reason; never for a sub-resource or a frame inside the page.
  std::function<void(const LoadFailure&)> on_load_failed;
  // Called on the user-interface thread when the web process that ran the page ended under it (a
  // crash, its memory limit, a kill), with the platform's reason ("crashed", "exceeded its memory
  // limit", "ended by the program"). The window then shows nothing until a page is loaded again.
  std::function<void(const std::string& reason)> on_web_process_ended;
};

class Window {
 public:
  virtual ~Window() = default;
  virtual const std::string& label() const = 0;

  // Each returns false when the operation failed.
  virtual bool show() = 0;
  virtual bool hide() = 0;
  virtual bool focus() = 0;
  virtual bool unminimize() = 0;
  virtual bool minimize() = 0;
  virtual bool set_size(Size physical) = 0;
  virtual bool set_position(Point physical) = 0;
  virtual bool start_dragging() = 0;
  // Asks the window to close, as its close button does: the window-event handler decides.
  virtual void close() = 0;

  virtual bool is_visible() const = 0;
  virtual bool is_minimized() const = 0;
  virtual std::optional<Point> inner_position() const = 0;  // client area's top-left corner
  virtual std::optional<Size> inner_size() const = 0;
  // The whole window with the frame the desktop draws around it (none for a frameless window).
  virtual std::optional<Point> outer_position() const = 0;
  virtual std::optional<Size> outer_size() const = 0;
  virtual std::optional<double> scale_factor() const = 0;
  virtual std::optional<MonitorInfo> current_monitor() const = 0;

  // Runs a script in the page's main world; fire and forget.
  virtual void run_script(const std::string& script) = 0;
  // Loads `url` in the window's web view, in place of its page (a new web process when the page's
  // one has ended).
  virtual void load_url(const std::string& url) = 0;
  // The address of the page the window shows (the one it showed, once its web process has ended).
  virtual std::string url() const = 0;
};

// Window events reported to the program's one window-event handler.
struct CloseRequested {
  bool prevent = false;  // set by the handler to keep the window open
};
struct ScaleFactorChanged {
  double scale_factor = 1.0;
  Size new_inner_size;
};
struct FileDropHovered {
  std::vector<std::string> paths;
};
struct FileDropDropped {
  std::vector<std::string> paths;
};
struct FileDropCancelled {};
struct OtherWindowEvent {};
using WindowEvent = std::variant<CloseRequested, ScaleFactorChanged, FileDropHovered, FileDropDropped,
                                 FileDropCancelled, OtherWindowEvent>;

class WindowHost {
 public:
  virtual ~WindowHost() = default;

  virtual Window* find_window(std::string_view label) = 0;
  virtual std::vector<Window*> windows() = 0;
  virtual std::expected<Window*, std::string> create_window(const WindowSettings& settings) = 0;

  // Thread-safe: runs `work` on the user-interface thread soon.
  virtual void post(std::function<void()> work) = 0;
  // Thread-safe: true on the user-interface thread.
  virtual bool on_ui_thread() const = 0;
};

}  // namespace brivanta::platform
