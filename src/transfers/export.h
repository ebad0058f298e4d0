// Export of drive items: local copies of SharePoint files in a new session folder under the
// exports folder, as separate files or one ZIP, for the user to paste into another web site's
// file dialog.
#pragma once
#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/runtime.h"
#include "transfers/records.h"
#include "transfers/transfer_services.h"

namespace brivanta::transfers {

enum class ExternalUploadMode { Separate, Zip };

// "separate" or "zip", exactly; none otherwise.
std::optional<ExternalUploadMode> parse_external_upload_mode(std::string_view text);

struct PrepareExternalUploadResult {
  std::string copied_path;
  std::string export_dir;
  uint64_t exported_count = 0;
  bool used_zip = false;
  bool copied_only_last_path = false;
};
nlohmann::ordered_json to_json(const PrepareExternalUploadResult& r);

// Body of `prepare_external_upload`. Fails with one message text.
asio::awaitable<std::expected<PrepareExternalUploadResult, std::string>> prepare_external_upload(
    Runtime& runtime, std::string token, std::vector<ExternalUploadItem> items, ExternalUploadMode mode,
    TransferServices services);

}  // namespace brivanta::transfers
