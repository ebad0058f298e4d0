// The handlers of the page's further shell facilities, by name prefix.
#pragma once
#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/app_handle.h"
#include "platform/window_host.h"
#include "shell/commands.h"

namespace brivanta::shell {

using FacilityRoute = std::function<void(platform::AppHandle&, platform::Window& caller, const std::string& name,
                                         const nlohmann::json& args, CommandReply)>;
// Handlers of further facilities by name prefix ("fs.", "path.", "http.", "shell.", "updater.").
using FacilityRoutes = std::vector<std::pair<std::string, FacilityRoute>>;

}  // namespace brivanta::shell
