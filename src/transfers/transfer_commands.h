// The command bodies of the download-based transfers as the command table calls them, with the
// services the table hands them; each answers JSON.
#pragma once
#include <nlohmann/json_fwd.hpp>

#include <expected>
#include <string>
#include <vector>

#include "platform/drag_out.h"
#include "support/runtime.h"
#include "transfers/drag_cache.h"
#include "transfers/export.h"
#include "transfers/page_paths.h"
#include "transfers/records.h"
#include "transfers/zip_upload.h"

namespace brivanta::transfers {

using JsonResult = std::expected<nlohmann::ordered_json, std::string>;

// `page_paths`: the process's record of what the page may reach (shell::ProcessState), here and below.
asio::awaitable<JsonResult> prepare_drag_cache_file_command(Runtime& runtime, PagePaths& page_paths,
                                                            DragCacheRequest request, TransferServices services);
asio::awaitable<JsonResult> cleanup_drag_cache_command(Runtime& runtime);
asio::awaitable<JsonResult> prepare_external_upload_command(Runtime& runtime, std::string token,
                                                            std::vector<ExternalUploadItem> items,
                                                            ExternalUploadMode mode, TransferServices services);
asio::awaitable<JsonResult> cleanup_exports_command(Runtime& runtime);
asio::awaitable<JsonResult> clear_exports_now_command(Runtime& runtime);
asio::awaitable<JsonResult> zip_and_upload_command(Runtime& runtime, ZipUploadRequest request,
                                                   TransferServices services);
asio::awaitable<JsonResult> download_url_to_path_command(Runtime& runtime, const PagePaths& page_paths, std::string url,
                                                         std::string file_path, TransferServices services);

// `start_native_drag` through `drag`, for paths the page may drag out.
JsonResult start_native_drag_command(const PagePaths& page_paths, std::vector<std::string> paths,
                                     platform::DragOut& drag);

}  // namespace brivanta::transfers
