// The command interface between the web interface and the host.
#pragma once
#include <nlohmann/json.hpp>

#include <expected>
#include <functional>
#include <string>

#include "shell/app_handle.h"

namespace brivanta::shell {

// Values keep the key order they were written in (records in declaration order).
using CommandResult = std::expected<nlohmann::ordered_json, std::string>;
// Called exactly once per call, from any thread.
using CommandReply = std::function<void(CommandResult)>;

struct CommandCall {
  std::string name;
  nlohmann::json args = nlohmann::json::object();  // the call's argument object
  std::string window_label;                        // the calling window
  CommandReply reply;
};

// Matches the name against the command table, reads the arguments and runs the body: at once
// on the user-interface thread for synchronous commands, as a task on the run time for
// asynchronous ones. Replies exactly once for every call.
void dispatch_command(AppHandle& app, CommandCall call);

}  // namespace brivanta::shell
