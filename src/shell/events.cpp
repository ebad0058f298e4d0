#include "shell/events.h"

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
