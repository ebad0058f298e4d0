#include "transfers/records.h"

#include <array>
#include <nlohmann/json.hpp>

#include "support/json_record.h"

namespace brivanta::transfers {
namespace {

using json_record::Field;
using json_record::FieldKind;
using json_record::Record;
using json_record::Values;
using nlohmann::ordered_json;

constexpr std::array<Field, 7> DRAG_CACHE_META_FIELDS = {{
    {"cache_id", FieldKind::Text},
    {"file_name", FieldKind::Text},
    {"expires_at_ms", FieldKind::U64},
    {"created_at_ms", FieldKind::U64},
    {"size_bytes", FieldKind::U64, true},
    {"drive_id", FieldKind::Text},
    {"item_id", FieldKind::Text},
}};

constexpr std::array<Field, 1> EXPORT_META_FIELDS = {{{"created_at_ms", FieldKind::U64}}};
constexpr std::array<Field, 1> UPLOAD_URL_FIELDS = {{{"uploadUrl", FieldKind::Text}}};
constexpr std::array<Field, 1> DOWNLOAD_URL_FIELDS = {{{"@microsoft.graph.downloadUrl", FieldKind::Text, true}}};
constexpr std::array<Field, 3> UPLOAD_ITEM_FIELDS = {{
    {"drive_id", FieldKind::Text},
    {"item_id", FieldKind::Text},
    {"file_name", FieldKind::Text},
}};

std::optional<std::size_t> drag_cache_meta_slot(std::string_view key) {
  if (auto f = identify_drag_cache_meta_field(key)) return static_cast<std::size_t>(*f);
  return std::nullopt;
}

std::optional<std::size_t> upload_item_slot(std::string_view key) {
  if (auto f = identify_upload_item_field(key)) return static_cast<std::size_t>(*f);
  return std::nullopt;
}

template <class Item>
ReadResult<Item> read_upload_item(const nlohmann::json& value, std::string_view record_name) {
  const Record record{record_name, UPLOAD_ITEM_FIELDS, upload_item_slot};
  auto v = json_record::read_value(value, record);
  if (!v) return std::unexpected(std::move(v.error()));
  return Item{json_record::text_at(*v, 0), json_record::text_at(*v, 1), json_record::text_at(*v, 2)};
}

ReadResult<std::string> read_upload_url(std::string_view body, std::string_view record_name) {
  auto v = json_record::read_document(body, Record{record_name, UPLOAD_URL_FIELDS, {}});
  if (!v) return std::unexpected(std::move(v.error()));
  return json_record::text_at(*v, 0);
}

ReadResult<std::optional<std::string>> read_download_url(std::string_view body, std::string_view record_name) {
  auto v = json_record::read_document(body, Record{record_name, DOWNLOAD_URL_FIELDS, {}});
  if (!v) return std::unexpected(std::move(v.error()));
  return json_record::optional_text_at(*v, 0);
}

}  // namespace

std::optional<DragCacheMetaField> identify_drag_cache_meta_field(std::string_view key) {
  for (std::size_t i = 0; i < DRAG_CACHE_META_FIELDS.size(); ++i) {
    if (DRAG_CACHE_META_FIELDS[i].name == key) return static_cast<DragCacheMetaField>(i);
  }
  return std::nullopt;
}

ReadResult<DragCacheMeta> read_drag_cache_meta(std::string_view text) {
  auto v = json_record::read_document(text, Record{"DragCacheMeta", DRAG_CACHE_META_FIELDS, drag_cache_meta_slot});
  if (!v) return std::unexpected(std::move(v.error()));
  using namespace json_record;
  return DragCacheMeta{text_at(*v, 0),         text_at(*v, 1), u64_at(*v, 2), u64_at(*v, 3),
                       optional_u64_at(*v, 4), text_at(*v, 5), text_at(*v, 6)};
}

ordered_json to_json(const DragCacheMeta& m) {
  ordered_json j = ordered_json::object();
  j["cache_id"] = m.cache_id;
  j["file_name"] = m.file_name;
  j["expires_at_ms"] = m.expires_at_ms;
  j["created_at_ms"] = m.created_at_ms;
  j["size_bytes"] = m.size_bytes ? ordered_json(*m.size_bytes) : ordered_json(nullptr);
  j["drive_id"] = m.drive_id;
  j["item_id"] = m.item_id;
  return j;
}

std::string write_drag_cache_meta(const DragCacheMeta& meta) {
  return to_json(meta).dump(2, ' ', false, ordered_json::error_handler_t::replace);
}

ReadResult<ExportMeta> read_export_meta(std::string_view text) {
  auto v = json_record::read_document(text, Record{"ExportMeta", EXPORT_META_FIELDS, {}});
  if (!v) return std::unexpected(std::move(v.error()));
  return ExportMeta{json_record::u64_at(*v, 0)};
}

ordered_json to_json(const ExportMeta& m) {
  ordered_json j = ordered_json::object();
  j["created_at_ms"] = m.created_at_ms;
  return j;
}

std::string write_export_meta(const ExportMeta& meta) {
  return to_json(meta).dump(2);
}

ReadResult<SessionResponse> read_session_response(std::string_view body) {
  auto url = read_upload_url(body, "SessionResponse");
  if (!url) return std::unexpected(std::move(url.error()));
  return SessionResponse{std::move(*url)};
}

ReadResult<UploadSessionResponse> read_upload_session_response(std::string_view body) {
  auto url = read_upload_url(body, "UploadSessionResponse");
  if (!url) return std::unexpected(std::move(url.error()));
  return UploadSessionResponse{std::move(*url)};
}

ReadResult<DlUrl> read_dl_url(std::string_view body) {
  auto url = read_download_url(body, "DlUrl");
  if (!url) return std::unexpected(std::move(url.error()));
  return DlUrl{std::move(*url)};
}

ReadResult<DownloadUrlResponse> read_download_url_response(std::string_view body) {
  auto url = read_download_url(body, "DownloadUrlResponse");
  if (!url) return std::unexpected(std::move(url.error()));
  return DownloadUrlResponse{std::move(*url)};
}

std::optional<UploadItemField> identify_upload_item_field(std::string_view key) {
  if (key == "drive_id" || key == "driveId") return UploadItemField::DriveId;
  if (key == "item_id" || key == "itemId") return UploadItemField::ItemId;
  if (key == "file_name" || key == "fileName") return UploadItemField::FileName;
  return std::nullopt;
}

ReadResult<ZipUploadItem> read_zip_upload_item(const nlohmann::json& value) {
  return read_upload_item<ZipUploadItem>(value, "ZipUploadItem");
}

ReadResult<ExternalUploadItem> read_external_upload_item(const nlohmann::json& value) {
  return read_upload_item<ExternalUploadItem>(value, "ExternalUploadItem");
}

ordered_json to_json(const UploadProgressPayload& p) {
  ordered_json j = ordered_json::object();
  j["batchId"] = p.batch_id;
  j["fileName"] = p.file_name;
  j["sentBytes"] = p.sent_bytes;
  j["totalBytes"] = p.total_bytes;
  j["totalFiles"] = p.total_files;
  j["completedFiles"] = p.completed_files;
  j["done"] = p.done;
  if (p.error_message) j["errorMessage"] = *p.error_message;
  return j;
}

ordered_json to_json(const OneDriveHydratingPayload& p) {
  ordered_json j = ordered_json::object();
  j["fileName"] = p.file_name;
  j["batchId"] = p.batch_id;
  return j;
}

ordered_json to_json(const UploadResponse& r) {
  ordered_json j = ordered_json::object();
  j["success"] = r.success;
  j["message"] = r.message;
  return j;
}

}  // namespace brivanta::transfers
