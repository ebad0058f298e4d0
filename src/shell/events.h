// Events from the host to the pages.
#pragma once
#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace brivanta::shell {

// The script that hands one event to a page's listeners: those for all windows and those bound
// to `source_label` receive it; a page without such a listener ignores it.
std::string event_dispatch_script(std::string_view event, std::string_view source_label,
                                  const nlohmann::ordered_json& payload);

}  // namespace brivanta::shell
