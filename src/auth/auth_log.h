// The sign-in lines of the log file and the sign-in progress event.
#pragma once
#include <string_view>

#include "platform/app_handle.h"

namespace brivanta::auth {

inline constexpr std::string_view AUTH_PROGRESS_EVENT = "brivanta://auth-progress";

// Appends "[auth-backend] " and the message, with carriage returns and line feeds made spaces,
// to the log file; failures are ignored. Callers never pass tokens, codes or verifiers.
void auth_log(std::string_view message);

// Emits the stage (a JSON string) as "brivanta://auth-progress" through the calling window and
// logs "progress: {stage}"; failures are ignored.
void emit_auth_progress(platform::AppHandle& app, std::string_view window_label, std::string_view stage);

}  // namespace brivanta::auth
