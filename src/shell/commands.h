// The command interface between the web interface and the host.
#pragma once
#include <nlohmann/json.hpp>

#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "platform/app_handle.h"
#include "support/json_text.h"

namespace brivanta::shell {

// Values keep the key order they were written in (records in declaration order).
using CommandResult = std::expected<nlohmann::ordered_json, std::string>;

// A result whose JSON text a body wrote itself (a large listing): the bridge sends the text as it
// is. It travels as a JSON value of a shape of its own (a binary marker of its own subtype, then
// the text), which no command answers otherwise.
nlohmann::ordered_json json_text_value(JsonText text);
// The text such a value carries; nullptr for every other value.
std::string* json_text_of(nlohmann::ordered_json& value);
const std::string* json_text_of(const nlohmann::ordered_json& value);

// What the command bodies reach outside the program (shell/command_services.h); one value for
// the program, built at start, that each call holds while it runs.
struct CommandServices;
using CommandServicesPtr = std::shared_ptr<const CommandServices>;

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
void dispatch_command(platform::AppHandle& app, CommandServicesPtr services, CommandCall call);

}  // namespace brivanta::shell
