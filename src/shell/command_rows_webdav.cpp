#include "shell/command_rows.h"
#include "shell/command_services.h"
#include "webdav/mount.h"
#include "webdav/state.h"

namespace brivanta::shell {
namespace {

using nlohmann::json;
using Ctx = CommandContext;

}  // namespace

std::vector<CommandRow> webdav_command_rows() {
  return {
      // WebDAV drive: what the interface pushes into the shared state.
      async_command("webdav_set_token", args(arg::text("token")),
                    [](Ctx& c, std::string token) {
                      webdav::webdav_set_token(c.services->state->WEBDAV_STATE, std::move(token));
                    }),
      async_command("webdav_set_drives",
                    args(arg::record<std::vector<webdav::WebDavDrive>>(
                        "drives", arg::list_of<webdav::WebDavDrive>(webdav::read_webdav_drive))),
                    [](Ctx& c, std::vector<webdav::WebDavDrive> drives) {
                      webdav::webdav_set_drives(c.services->state->WEBDAV_STATE, std::move(drives));
                    }),
      // WebDAV drive: mount, unmount and the auto-mount switch.
      sync_command("webdav_mount",
                   [](Ctx& c) { return webdav::webdav_mount(c.services->state->WEBDAV_STATE, *c.services->drive); }),
      sync_command("webdav_unmount",
                   [](Ctx& c) { webdav::webdav_unmount(c.services->state->WEBDAV_STATE, *c.services->drive); }),
      sync_command("webdav_set_enabled", args(arg::boolean("enabled")),
                   [](Ctx& c, bool enabled) {
                     webdav::webdav_set_enabled(c.services->state->WEBDAV_STATE, enabled, *c.services->drive);
                   }),
  };
}

}  // namespace brivanta::shell
