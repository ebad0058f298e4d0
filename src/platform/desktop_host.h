// Creating and running the desktop shell: the windows, the tray, the pointer, the save dialog and
// the clipboard of the running desktop, each handed out as its own capability. The program gives
// it its hooks; the shell calls them on the user-interface thread. Linux: GTK 3 + WebKitGTK
// (linux/).
#pragma once
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/clipboard.h"
#include "platform/pointer.h"
#include "platform/save_dialog.h"
#include "platform/tray.h"
#include "platform/window_host.h"

namespace brivanta::platform {

struct SchemeResponse {
  int status = 200;
  std::string content_type;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
};

// The bridge's reply: a JSON text, sent once.
using BridgeReply = std::function<void(std::string reply_json)>;

struct DesktopHooks {
  std::function<void(Window&, WindowEvent&)> on_window_event;
  // A message from the page of one of the program's own windows, already checked to come from
  // the top frame of a page of the program's own scheme.
  std::function<void(Window&, const std::string& message_json, BridgeReply reply)> on_bridge_message;
  std::function<void(const std::string& id)> on_tray_menu;
  // Answers requests of the program's own scheme; the path is the address's path.
  std::function<SchemeResponse(const std::string& path)> serve;
};

struct DesktopOptions {
  std::string app_id;
  std::string app_name;
  std::string version;
  std::string scheme = "brivanta";    // the pages' own scheme, served only by `serve`
  std::filesystem::path profile_dir;  // persistent per-user web-view data (local storage)
  std::filesystem::path cache_dir;
  std::vector<TrayMenuEntry> tray_menu;  // an entry with an empty id is a separator
  std::string icon_png;                  // application icon (PNG bytes)
  bool automation = false;               // allow WebDriver to drive the windows
  // Script run in an isolated world of each page's top frame, with the native handler
  // "brivanta" reachable there only.
  std::string bridge_relay_script;
  // Script run in the page's main world before the page's own scripts, per window label.
  std::function<std::string(const std::string& label)> page_preamble;
};

class DesktopHost {
 public:
  virtual ~DesktopHost() = default;

  virtual WindowHost& window_host() = 0;
  virtual Tray& tray() = 0;
  virtual Pointer& pointer() = 0;
  virtual SaveDialog& save_dialog() = 0;
  virtual Clipboard& clipboard() = 0;

  // Runs the event loop until the process ends.
  virtual int run() = 0;
};

std::expected<std::unique_ptr<DesktopHost>, std::string> create_desktop(DesktopOptions options, DesktopHooks hooks);

}  // namespace brivanta::platform
