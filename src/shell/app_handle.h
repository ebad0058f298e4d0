// What command bodies and background tasks may use of the running application.
#pragma once
#include <nlohmann/json.hpp>

#include <functional>
#include <string_view>

#include "platform/desktop.h"
#include "support/runtime.h"

namespace brivanta::shell {

class AppHandle {
 public:
  virtual ~AppHandle() = default;

  // User-interface thread only.
  virtual platform::Desktop& desktop() = 0;
  virtual Runtime& runtime() = 0;

  // Thread-safe: delivers the event to every window of the program; each page hands it to the
  // listeners it has for that name (for all windows, or bound to `source_label`).
  virtual void emit(std::string_view event, std::string_view source_label, const nlohmann::ordered_json& payload) = 0;

  // Thread-safe: runs `work` on the user-interface thread.
  virtual void post_ui(std::function<void()> work) = 0;

  // Ends the process at once with `code`; nothing else is waited for.
  [[noreturn]] virtual void exit_process(int code) = 0;
};

}  // namespace brivanta::shell
