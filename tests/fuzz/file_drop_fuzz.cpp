// The drop payload of "brivanta://file-drop": a dropped `text/uri-list` becomes local paths, and
// the event that carries them to the page is a script whose argument is JSON holding exactly them.
#include <nlohmann/json.hpp>

#include <string>

#include "fuzz/fuzz_target.h"
#include "platform/linux/glib_file_uris.h"
#include "shell/events.h"
#include "shell/window_events.h"
#include "support/text.h"

namespace {

using brivanta::fuzz::require;
using nlohmann::json;

constexpr std::string_view SCRIPT_START = "window.__brivantaDispatch && window.__brivantaDispatch(";
constexpr std::string_view SCRIPT_END = ");";

}  // namespace

BRIVANTA_FUZZ_TARGET(file_drop) {
  const std::vector<std::string> paths = brivanta::platform::local_paths_of_uri_list(input);
  for (const auto& path : paths) {
    require(brivanta::is_valid_utf8(path), "a dropped path is shown as UTF-8");
    // A "file:" address of another computer stays as written, so that no grant takes it for the
    // local file of the same path.
    const bool address = path.size() >= 5 && brivanta::ascii_lower(path.substr(0, 5)) == "file:";
    require(path.starts_with('/') || address, "a dropped path is absolute, or a file address kept as written");
  }
  const auto payload = brivanta::shell::file_drop_payload(paths, brivanta::shell::DropPosition{1.5, -2});
  const std::string script = brivanta::shell::event_dispatch_script("brivanta://file-drop", "main", payload);
  require(script.starts_with(SCRIPT_START) && script.ends_with(SCRIPT_END), "the event is one dispatch call");
  const std::string_view argument =
      std::string_view(script).substr(SCRIPT_START.size(), script.size() - SCRIPT_START.size() - SCRIPT_END.size());
  require(argument.find("\xE2\x80\xA8") == std::string_view::npos &&
              argument.find("\xE2\x80\xA9") == std::string_view::npos,
          "no line separator stands unescaped in the script");
  const json message = json::parse(argument, nullptr, false);
  require(message.is_object(), "the dispatch argument is JSON");
  require(message["event"] == "brivanta://file-drop" && message["source"] == "main", "the event and its window");
  require(message["payload"]["paths"] == json(paths), "the payload carries the paths unchanged");
  require(message["payload"]["position"]["x"] == 1.5, "the payload carries the position");
}
