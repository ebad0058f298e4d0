// Events from the host to the pages.
#pragma once
#include <nlohmann/json_fwd.hpp>

#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace brivanta::shell {

// The script that hands one event to a page's listeners: those for all windows and those bound
// to `source_label` receive it; a page without such a listener ignores it.
std::string event_dispatch_script(std::string_view event, std::string_view source_label,
                                  const nlohmann::ordered_json& payload);

// The event names each window's page listens for, as the page reports them: an event goes only
// to the windows whose page listens for its name. A window whose page has not reported (or whose
// page has started anew and said so with no list) hears every event. Each report replaces the last.
class EventListeners {
 public:
  void report(const std::string& label, std::optional<std::vector<std::string>> names);
  bool hears(std::string_view label, std::string_view event) const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::set<std::string, std::less<>>, std::less<>> names_;
};

}  // namespace brivanta::shell
