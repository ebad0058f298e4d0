#include "shell/command_rows.h"
#include "shell/command_services.h"
#include "transfers/folder_tree.h"
#include "transfers/transfer_commands.h"
#include "transfers/upload.h"

namespace brivanta::shell {
namespace {

using nlohmann::json;
using Ctx = CommandContext;

}  // namespace

std::vector<CommandRow> upload_command_rows() {
  return {
      // Uploads and the local folder tree.
      async_command("upload_file_to_sharepoint",
                    args(arg::text("token"), arg::text("filePath"), arg::text("driveId"), arg::text("parentId"),
                         arg::optional_text("batchId"), arg::optional_u32("totalFiles"), arg::optional_u32("fileIndex"),
                         arg::optional_text("conflictBehavior"), arg::optional_text("targetName")),
                    [](Ctx& c, std::string token, std::string file_path, std::string drive_id, std::string parent_id,
                       std::optional<std::string> batch_id, std::optional<uint32_t> total_files,
                       std::optional<uint32_t> file_index, std::optional<std::string> conflict,
                       std::optional<std::string> target_name) {
                      auto emit = [&app = c.app, label = c.window_label](std::string_view event,
                                                                         const nlohmann::ordered_json& payload) {
                        app.emit(event, label, payload);
                      };
                      return transfers::upload_file_command(
                          c.app.runtime(), emit,
                          {std::move(token), std::move(file_path), std::move(drive_id), std::move(parent_id),
                           std::move(batch_id), total_files, file_index, std::move(conflict), std::move(target_name)},
                          c.services->uploads);
                    }),
      async_command("list_local_folder_tree", args(arg::text("folderPath")),
                    [](Ctx& c, std::string path) {
                      return transfers::list_local_folder_tree_command(c.app.runtime(), std::move(path));
                    }),
      async_command("upload_file_stub", [](Ctx&) { return transfers::upload_file_stub(); }),
      async_command("zip_and_upload_to_sharepoint",
                    args(arg::text("token"),
                         arg::record<std::vector<transfers::ZipUploadItem>>(
                             "items", arg::list_of<transfers::ZipUploadItem>(transfers::read_zip_upload_item)),
                         arg::text("driveId"), arg::text("parentId"), arg::text("zipName")),
                    [](Ctx& c, std::string token, std::vector<transfers::ZipUploadItem> items, std::string drive_id,
                       std::string parent_id, std::string zip_name) {
                      return transfers::zip_and_upload_command(c.app.runtime(),
                                                               {std::move(token), std::move(items), std::move(drive_id),
                                                                std::move(parent_id), std::move(zip_name)},
                                                               c.services->transfers);
                    }),
  };
}

}  // namespace brivanta::shell
