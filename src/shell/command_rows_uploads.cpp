#include "shell/command_rows.h"
#include "shell/command_services.h"
#include "transfers/folder_tree.h"
#include "transfers/transfer_commands.h"
#include "transfers/upload.h"

namespace brivanta::shell {
namespace {

using nlohmann::json;
using Ctx = CommandContext;
using Upload = transfers::UploadRequest;
using ZipUpload = transfers::ZipUploadRequest;

}  // namespace

std::vector<CommandRow> upload_command_rows() {
  return {
      // Uploads and the local folder tree.
      async_command(
          "upload_file_to_sharepoint",
          into<Upload>(arg::field<&Upload::token>("token"), arg::field<&Upload::file_path>("filePath"),
                       arg::field<&Upload::drive_id>("driveId"), arg::field<&Upload::parent_id>("parentId"),
                       arg::field<&Upload::batch_id>("batchId"), arg::field<&Upload::total_files>("totalFiles"),
                       arg::field<&Upload::file_index>("fileIndex"),
                       arg::field<&Upload::conflict_behavior>("conflictBehavior"),
                       arg::field<&Upload::target_name>("targetName")),
          [](Ctx& c, Upload request) {
            auto emit = [&app = c.app, label = c.window_label](std::string_view event,
                                                               const nlohmann::ordered_json& payload) {
              app.emit(event, label, payload);
            };
            return transfers::upload_file_command(c.app.runtime(), c.services->state->page_paths, emit,
                                                  std::move(request), c.services->uploads);
          }),
      async_command("list_local_folder_tree", args(arg::text("folderPath")),
                    [](Ctx& c, std::string path) {
                      return transfers::list_local_folder_tree_command(c.app.runtime(), c.services->state->page_paths,
                                                                       std::move(path));
                    }),
      async_command("upload_file_stub", [](Ctx&) { return transfers::upload_file_stub(); }),
      async_command(
          "zip_and_upload_to_sharepoint",
          into<ZipUpload>(arg::field<&ZipUpload::token>("token"),
                          arg::field<&ZipUpload::items>(arg::record<std::vector<transfers::ZipUploadItem>>(
                              "items", arg::list_of<transfers::ZipUploadItem>(transfers::read_zip_upload_item))),
                          arg::field<&ZipUpload::drive_id>("driveId"), arg::field<&ZipUpload::parent_id>("parentId"),
                          arg::field<&ZipUpload::zip_name>("zipName")),
          [](Ctx& c, ZipUpload request) {
            return transfers::zip_and_upload_command(c.app.runtime(), std::move(request), c.services->transfers);
          }),
  };
}

}  // namespace brivanta::shell
