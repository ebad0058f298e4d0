// The small records the transfers exchange with the disk, with Microsoft Graph and with the web
// interface: their readers (the strict rules of support/json_record.h) and their writers (keys
// in declaration order).
#pragma once
#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace brivanta::transfers {

template <class T>
using ReadResult = std::expected<T, std::string>;

// ---- marker files ----

// "meta.json" of one drag-cache item folder.
struct DragCacheMeta {
  std::string cache_id;
  std::string file_name;
  uint64_t expires_at_ms = 0;
  uint64_t created_at_ms = 0;
  std::optional<uint64_t> size_bytes;
  std::string drive_id;
  std::string item_id;
  bool operator==(const DragCacheMeta&) const = default;
};

enum class DragCacheMetaField { CacheId, FileName, ExpiresAtMs, CreatedAtMs, SizeBytes, DriveId, ItemId };
// The field a key names, by exact comparison with the seven snake_case keys; none otherwise.
std::optional<DragCacheMetaField> identify_drag_cache_meta_field(std::string_view key);

ReadResult<DragCacheMeta> read_drag_cache_meta(std::string_view text);
nlohmann::ordered_json to_json(const DragCacheMeta& meta);
// Pretty JSON, two-space indentation, no line break after the closing brace.
std::string write_drag_cache_meta(const DragCacheMeta& meta);

// "meta.json" of one export session folder.
struct ExportMeta {
  uint64_t created_at_ms = 0;
  bool operator==(const ExportMeta&) const = default;
};
ReadResult<ExportMeta> read_export_meta(std::string_view text);
nlohmann::ordered_json to_json(const ExportMeta& meta);
std::string write_export_meta(const ExportMeta& meta);

// ---- Graph replies ----

// createUploadSession, as the zip upload reads it.
struct SessionResponse {
  std::string upload_url;
};
ReadResult<SessionResponse> read_session_response(std::string_view body);

// createUploadSession, as the single-file upload reads it.
struct UploadSessionResponse {
  std::string upload_url;
};
ReadResult<UploadSessionResponse> read_upload_session_response(std::string_view body);

// "?$select=@microsoft.graph.downloadUrl" of an item: the zip upload's and the export's readers.
struct DlUrl {
  std::optional<std::string> download_url;
};
ReadResult<DlUrl> read_dl_url(std::string_view body);

struct DownloadUrlResponse {
  std::optional<std::string> download_url;
};
ReadResult<DownloadUrlResponse> read_download_url_response(std::string_view body);

// ---- elements of the `items` argument ----

enum class UploadItemField { DriveId, ItemId, FileName };
// "drive_id"/"driveId", "item_id"/"itemId", "file_name"/"fileName", compared exactly; none otherwise.
std::optional<UploadItemField> identify_upload_item_field(std::string_view key);

struct ZipUploadItem {
  std::string drive_id;
  std::string item_id;
  std::string file_name;
  bool operator==(const ZipUploadItem&) const = default;
};
ReadResult<ZipUploadItem> read_zip_upload_item(const nlohmann::json& value);

struct ExternalUploadItem {
  std::string drive_id;
  std::string item_id;
  std::string file_name;
  bool operator==(const ExternalUploadItem&) const = default;
};
ReadResult<ExternalUploadItem> read_external_upload_item(const nlohmann::json& value);

// ---- upload payloads and result ----

// Payload of "brivanta://upload-progress".
struct UploadProgressPayload {
  std::string batch_id;
  std::string file_name;
  uint64_t sent_bytes = 0;
  uint64_t total_bytes = 0;
  uint32_t total_files = 0;
  uint32_t completed_files = 0;
  bool done = false;
  std::optional<std::string> error_message;  // the key is left out when there is none
};
nlohmann::ordered_json to_json(const UploadProgressPayload& p);

// Payload of "brivanta://onedrive-hydrating".
struct OneDriveHydratingPayload {
  std::string file_name;
  std::string batch_id;
};
nlohmann::ordered_json to_json(const OneDriveHydratingPayload& p);

// Result of a successful `upload_file_to_sharepoint`.
struct UploadResponse {
  bool success = true;
  std::string message = "File uploaded successfully";
};
nlohmann::ordered_json to_json(const UploadResponse& r);

}  // namespace brivanta::transfers
