#include "shell/events.h"

#include <nlohmann/json.hpp>

#include "support/json_text.h"

namespace brivanta::shell {

std::string event_dispatch_script(std::string_view event, std::string_view source_label,
                                  const nlohmann::ordered_json& payload) {
  nlohmann::ordered_json message;
  message["event"] = std::string(event);
  message["source"] = std::string(source_label);
  message["payload"] = payload;
  // Serialised JSON is a valid script expression; invalid UTF-8 is replaced, never thrown on.
  std::string json = json_text(message);
  // U+2028 and U+2029 are line terminators in older script grammars.
  std::string safe;
  safe.reserve(json.size());
  for (size_t i = 0; i < json.size(); ++i) {
    if (json.compare(i, 3, "\xE2\x80\xA8") == 0) {
      safe += "\\u2028";
      i += 2;
    } else if (json.compare(i, 3, "\xE2\x80\xA9") == 0) {
      safe += "\\u2029";
      i += 2;
    } else {
      safe += json[i];
    }
  }
  return "window.__brivantaDispatch && window.__brivantaDispatch(" + safe + ");";
}

}  // namespace brivanta::shell

namespace brivanta::shell {

void EventListeners::report(const std::string& label, std::optional<std::vector<std::string>> names) {
  std::lock_guard lock(mutex_);
  if (!names) {
    names_.erase(label);
    return;
  }
  names_[label] = std::set<std::string, std::less<>>(names->begin(), names->end());
}

bool EventListeners::hears(std::string_view label, std::string_view event) const {
  std::lock_guard lock(mutex_);
  const auto it = names_.find(label);
  return it == names_.end() || it->second.contains(event);
}

}  // namespace brivanta::shell
