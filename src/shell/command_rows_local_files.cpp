#include "shell/command_rows.h"
#include "shell/command_services.h"
#include "transfers/transfer_commands.h"

namespace brivanta::shell {
namespace {

using nlohmann::json;
using Ctx = CommandContext;
using DragCache = transfers::DragCacheRequest;

}  // namespace

std::vector<CommandRow> local_file_command_rows() {
  return {
      // Drag cache, drag-out, export and download to a path.
      async_command(
          "prepare_drag_cache_file",
          into<DragCache>(arg::field<&DragCache::token>("token"), arg::field<&DragCache::drive_id>("driveId"),
                          arg::field<&DragCache::item_id>("itemId"), arg::field<&DragCache::file_name>("fileName"),
                          arg::field<&DragCache::ttl_seconds>("ttlSeconds")),
          [](Ctx& c, DragCache request) {
            return transfers::prepare_drag_cache_file_command(c.app.runtime(), c.services->state->page_paths,
                                                              std::move(request), c.services->transfers);
          }),
      async_command("cleanup_drag_cache",
                    [](Ctx& c) { return transfers::cleanup_drag_cache_command(c.app.runtime()); }),
      sync_command("start_native_drag", args(arg::text_list("paths")),
                   [](Ctx& c, std::vector<std::string> paths) {
                     platform::DragOut* drag = c.services->drag_out;
                     return transfers::start_native_drag_command(c.services->state->page_paths, std::move(paths),
                                                                 drag ? *drag : platform::system_drag_out());
                   }),
      async_command(
          "prepare_external_upload",
          args(arg::text("token"),
               arg::record<std::vector<transfers::ExternalUploadItem>>(
                   "items", arg::list_of<transfers::ExternalUploadItem>(transfers::read_external_upload_item)),
               arg::record<transfers::ExternalUploadMode>(
                   "mode",
                   [](const json& v) -> ValueResult<transfers::ExternalUploadMode> {
                     if (!v.is_string()) return std::unexpected(invalid_type_reason(v, "variant identifier"));
                     if (auto mode = transfers::parse_external_upload_mode(v.get<std::string>())) return *mode;
                     return std::unexpected("unknown variant `" + v.get<std::string>() +
                                            "`, expected `separate` or `zip`");
                   })),
          [](Ctx& c, std::string token, std::vector<transfers::ExternalUploadItem> items,
             transfers::ExternalUploadMode mode) {
            return transfers::prepare_external_upload_command(c.app.runtime(), std::move(token), std::move(items), mode,
                                                              c.services->transfers);
          }),
      async_command("cleanup_exports", [](Ctx& c) { return transfers::cleanup_exports_command(c.app.runtime()); }),
      async_command("clear_exports_now", [](Ctx& c) { return transfers::clear_exports_now_command(c.app.runtime()); }),
      async_command("download_url_to_path", args(arg::text("url"), arg::text("filePath")),
                    [](Ctx& c, std::string url, std::string file_path) {
                      return transfers::download_url_to_path_command(c.app.runtime(), c.services->state->page_paths,
                                                                     std::move(url), std::move(file_path),
                                                                     c.services->transfers);
                    }),
  };
}

}  // namespace brivanta::shell
