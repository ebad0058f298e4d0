// The drag cache: short-lived local copies of drive items, one item folder each, for opening
// files with their desktop application and for dragging them out of the window.
#pragma once
#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "support/runtime.h"
#include "transfers/transfer_services.h"

namespace brivanta::transfers {

inline constexpr uint64_t DRAG_CACHE_DEFAULT_TTL_SECS = 21'600;

// "brivanta/drag-cache" under the local application-data folder (the exit clean-up removes the
// same folder); only computed. Fails with "Não foi possível resolver a pasta de cache do sistema.".
std::expected<std::filesystem::path, std::string> drag_cache_dir();

struct DragCacheRequest {
  std::string token;
  std::string drive_id;
  std::string item_id;
  std::string file_name;
  std::optional<uint64_t> ttl_seconds;
};

// The result of `prepare_drag_cache_file`.
struct PreparedDragCacheFile {
  std::string cache_id;
  std::string path;
  std::string file_name;
  uint64_t expires_at_ms = 0;
  std::optional<uint64_t> size_bytes;
};
nlohmann::ordered_json to_json(const PreparedDragCacheFile& f);

// created + ttl × 1000, saturating at 2^64 − 1.
uint64_t drag_cache_expiry(uint64_t created_at_ms, uint64_t ttl_seconds);

// The ".msg" name of an ".eml" name: every trailing ".eml" (any letter case) removed, then ".msg".
std::string msg_name_for(std::string_view eml_name);

// Body of `prepare_drag_cache_file`: downloads the item into a new item folder, applies the
// ".msg" rule, marks the file and writes "meta.json". Fails with one message text.
asio::awaitable<std::expected<PreparedDragCacheFile, std::string>> prepare_drag_cache_file(Runtime& runtime,
                                                                                           DragCacheRequest request,
                                                                                           TransferServices services);

}  // namespace brivanta::transfers
