// The bridge between the pages and the host: one call in, exactly one JSON reply out.
#pragma once
#include <functional>
#include <string>

#include "platform/desktop_host.h"
#include "shell/commands.h"

namespace brivanta::shell {

// The shell's own facilities (window operations, dialogs, clipboard, files, HTTP, open…).
using FacilityHandler =
    std::function<void(platform::Window& caller, const std::string& name, const nlohmann::json& args, CommandReply)>;

// True for the windows whose pages may use the bridge.
bool window_may_use_bridge(std::string_view label);

// Reads one message of the page ({"kind", "name", "args"}) and answers it once with
// {"ok":true,"value":…} or {"ok":false,"error":"…"}.
void handle_bridge_message(platform::AppHandle& app, CommandServicesPtr services, platform::Window& caller,
                           const std::string& message, platform::BridgeReply reply, const FacilityHandler& facilities);

std::string encode_reply(const CommandResult& result);
// The same, taking the text of a JSON-text result over instead of copying it.
std::string encode_reply(CommandResult&& result);

// Runs in an isolated script world of each page's top frame: passes the page's calls, posted to
// its own window, to the native handler and posts the replies back.
std::string bridge_relay_script();

// Runs in the page's main world first: tells the page which window it is in.
std::string page_preamble(const std::string& label, std::string_view name, std::string_view version);

}  // namespace brivanta::shell
