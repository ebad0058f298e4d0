// What command bodies and background tasks of every subsystem may use of the running
// application: the desktop's capabilities (windows, pointer, save dialog, clipboard), its run
// time, events to the pages and the user-interface thread. Declarations only, so that a file that
// posts work or emits events parses neither Asio nor the desktop's types; a file that uses one of
// the capabilities or `runtime()` includes its own header. The shell implements it.
#pragma once
#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <string_view>

namespace brivanta {
class Runtime;
}  // namespace brivanta

namespace brivanta::platform {

class Clipboard;
class Pointer;
class SaveDialog;
class WindowHost;

class AppHandle {
 public:
  virtual ~AppHandle() = default;

  // User-interface thread only.
  virtual WindowHost& window_host() = 0;
  virtual Pointer& pointer() = 0;
  virtual SaveDialog& save_dialog() = 0;
  virtual Clipboard& clipboard() = 0;
  virtual Runtime& runtime() = 0;

  // Thread-safe: delivers the event to every window of the program; each page hands it to the
  // listeners it has for that name (for all windows, or bound to `source_label`).
  virtual void emit(std::string_view event, std::string_view source_label, const nlohmann::ordered_json& payload) = 0;

  // Thread-safe: runs `work` on the user-interface thread.
  virtual void post_ui(std::function<void()> work) = 0;

  // Ends the process at once with `code`; nothing else is waited for.
  [[noreturn]] virtual void exit_process(int code) = 0;
};

}  // namespace brivanta::platform
