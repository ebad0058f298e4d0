#include "transfers/transfer_commands.h"

#include <nlohmann/json.hpp>

#include "transfers/download.h"
#include "transfers/drag_cleanup.h"
#include "transfers/exports_cleanup.h"
#include "transfers/native_drag.h"
#include "transfers/page_paths.h"

namespace brivanta::transfers {
namespace {

template <class T>
JsonResult as_json(std::expected<T, std::string> r) {
  if (!r) return std::unexpected(std::move(r.error()));
  if constexpr (std::is_same_v<T, uint64_t>) {
    return nlohmann::ordered_json(*r);
  } else {
    return to_json(*r);
  }
}

}  // namespace

asio::awaitable<JsonResult> prepare_drag_cache_file_command(Runtime& runtime, PagePaths& page_paths,
                                                            DragCacheRequest request, TransferServices services) {
  auto prepared = co_await prepare_drag_cache_file(runtime, std::move(request), std::move(services));
  if (prepared) page_paths.grant_drag_copy(prepared->path);  // the page may drag it out
  co_return as_json(std::move(prepared));
}

asio::awaitable<JsonResult> cleanup_drag_cache_command(Runtime& runtime) {
  co_return as_json(co_await cleanup_drag_cache(runtime));
}

asio::awaitable<JsonResult> prepare_external_upload_command(Runtime& runtime, std::string token,
                                                            std::vector<ExternalUploadItem> items,
                                                            ExternalUploadMode mode, TransferServices services) {
  co_return as_json(co_await prepare_external_upload(runtime, std::move(token), std::move(items), mode, services));
}

asio::awaitable<JsonResult> cleanup_exports_command(Runtime& runtime) {
  co_return as_json(co_await cleanup_exports(runtime));
}

asio::awaitable<JsonResult> clear_exports_now_command(Runtime& runtime) {
  co_return as_json(co_await clear_exports_now(runtime));
}

asio::awaitable<JsonResult> zip_and_upload_command(Runtime& runtime, ZipUploadRequest request,
                                                   TransferServices services) {
  co_return as_json(co_await zip_and_upload_to_sharepoint(runtime, std::move(request), std::move(services)));
}

asio::awaitable<JsonResult> download_url_to_path_command(Runtime& runtime, const PagePaths& page_paths, std::string url,
                                                         std::string file_path, TransferServices services) {
  services.allow_target = [&page_paths](std::string_view target) { return page_paths.check_download_target(target); };
  co_return as_json(co_await download_url_to_path(runtime, std::move(url), std::move(file_path), std::move(services)));
}

JsonResult start_native_drag_command(const PagePaths& page_paths, std::vector<std::string> paths,
                                     platform::DragOut& drag) {
  for (const auto& path : paths) {
    if (auto allowed = page_paths.check_drag(path); !allowed) return std::unexpected(std::move(allowed.error()));
  }
  auto done = start_native_drag(drag, std::move(paths));
  if (!done) return std::unexpected(std::move(done.error()));
  return nlohmann::ordered_json(nullptr);
}

}  // namespace brivanta::transfers
