// The shell's own facilities offered to the page beside the commands.
#pragma once
#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/app_handle.h"
#include "platform/window_host.h"
#include "shell/commands.h"
#include "shell/facility_routes.h"
#include "shell/process_state.h"

namespace brivanta::shell {

// Records the program's file for a later restart; called once at start.
void remember_startup_executable();

// Window operations ("window.*"), the save dialog, the clipboard, application information and
// restart; the rest ("fs.*", "path.*", "http.fetch", "shell.open", "updater.*") are routed to
// their own handlers (`state.facility_routes`). What the page is handed (pasted files, the save
// dialog's answer) is granted in `state`, which outlives the reply. Replies once.
void handle_shell_facility(platform::AppHandle& app, ProcessState& state, platform::Window& caller,
                           const std::string& name, const nlohmann::json& args, CommandReply reply);

}  // namespace brivanta::shell
