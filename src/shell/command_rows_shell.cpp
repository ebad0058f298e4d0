#include <optional>

#include "platform/file_manager.h"
#include "shell/close_to_tray.h"
#include "shell/command_rows.h"
#include "shell/command_services.h"
#include "shell/cursor_position.h"
#include "shell/log.h"
#include "shell/page_policy.h"
#include "shell/reveal_open.h"
#include "shell/stub_commands.h"
#include "webdav/state.h"

namespace brivanta::shell {
namespace {

using nlohmann::json;
using Ctx = CommandContext;

template <class T>
json json_or_null(const std::optional<T>& v) {
  return v ? json(to_json(*v)) : json(nullptr);
}

// Office links name documents on the hosts the page itself may reach (its HTTP list).
const OfficeAddressRule& page_office_address_rule() {
  static const OfficeAddressRule rule = [policy = default_page_policy()](std::string_view address) {
    return policy.allows_https_host(address);
  };
  return rule;
}

}  // namespace

std::vector<CommandRow> shell_command_rows() {
  return {
      // Log file and debug commands.
      sync_command("debug_log", args(arg::text("message")), [](Ctx&, std::string m) { return debug_log(m); }),
      sync_command("debug_get_log", [](Ctx&) { return debug_get_log(); }),
      sync_command("debug_open_log", [](Ctx&) { return debug_open_log(platform::system_file_manager()); }),
      // Small commands.
      sync_command("set_close_to_tray", args(arg::boolean("enabled")), [](Ctx&, bool on) { set_close_to_tray(on); }),
      sync_command("get_cursor_position", [](Ctx& c) { return json_or_null(cursor_position(c.app.pointer())); }),
      sync_command("get_cursor_position_client",
                   [](Ctx& c) {
                     return json_or_null(cursor_position_client(c.app.pointer(), c.app.window_host(), c.window_label));
                   }),
      sync_command("webdav_get_port", [](Ctx& c) { return json(c.services->state->WEBDAV_STATE.port.load()); }),
      // Reveal and open.
      sync_command("reveal_in_file_manager", args(arg::text("path")),
                   [](Ctx&, std::string p) { return reveal_in_file_manager(platform::system_file_manager(), p); }),
      sync_command("open_path_in_default_app", args(arg::text("path")),
                   [](Ctx&, std::string p) {
                     return open_path_in_default_app(platform::system_file_manager(), p, page_office_address_rule());
                   }),
      // Favourites and listings that the host only answers.
      async_command("list_favorites", [](Ctx&) { return list_favorites(); }),
      async_command("upsert_favorite", args(arg::record<FavoriteInput>("favorite", read_favorite_input)),
                    [](Ctx&, FavoriteInput f) { upsert_favorite(f); }),
      async_command("delete_favorite", args(arg::text("id")), [](Ctx&, std::string id) { delete_favorite(id); }),
      async_command("list_libraries", [](Ctx&) { return list_libraries(); }),
      async_command("list_items", args(arg::text("libraryId"), arg::optional_text("folderId")),
                    [](Ctx&, std::string lib, std::optional<std::string> folder) { return list_items(lib, folder); }),
      // Probes.
      async_command("health_check", [](Ctx&) { return health_check(); }),
  };
}

}  // namespace brivanta::shell
