#include "auth/auth_log.h"

#include <nlohmann/json.hpp>

#include <string>

#include "support/log_file.h"

namespace brivanta::auth {

void auth_log(std::string_view message) {
  (void)append_log_line("[auth-backend] " + clean_log_message(message));
}

void emit_auth_progress(platform::AppHandle& app, std::string_view window_label, std::string_view stage) {
  try {
    app.emit(AUTH_PROGRESS_EVENT, window_label, nlohmann::ordered_json(std::string(stage)));
  } catch (...) {
    // An event that cannot be sent changes nothing for the sign-in.
  }
  auth_log("progress: " + std::string(stage));
}

}  // namespace brivanta::auth
