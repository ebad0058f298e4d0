// Zip and upload: SharePoint files downloaded into a private work folder, packed into one ZIP
// archive and uploaded into a SharePoint folder in one request or through an upload session.
#pragma once
#include <nlohmann/json_fwd.hpp>

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "support/runtime.h"
#include "transfers/records.h"
#include "transfers/transfer_services.h"

namespace brivanta::transfers {

struct ZipUploadRequest {
  std::string token;
  std::vector<ZipUploadItem> items;  // packed in this order
  std::string drive_id;              // the drive that receives the archive
  std::string parent_id;             // a folder's item id, or exactly "root"
  std::string zip_name;              // as the user typed it
};

struct ZipUploadResult {
  std::string zip_name;
};
nlohmann::ordered_json to_json(const ZipUploadResult& r);

// The archive's name: sanitize_zip_file_name(typed), with ".zip" added unless it already ends
// so (any letter case).
std::string zip_archive_name(std::string_view typed);

// Body of `zip_and_upload_to_sharepoint`. The work folder under zip_temp_dir() is removed
// whatever the outcome. Fails with one message text.
asio::awaitable<std::expected<ZipUploadResult, std::string>> zip_and_upload_to_sharepoint(Runtime& runtime,
                                                                                          ZipUploadRequest request,
                                                                                          TransferServices services);

}  // namespace brivanta::transfers
