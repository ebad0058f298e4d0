// The strict record readers of the transfers: the marker files and Graph replies read from bytes,
// and the item records read from parsed arguments. A record that reads gives the same values
// through both readers and survives being written and read again; a text the strict reader takes
// is one that the JSON parser takes too.
#include <nlohmann/json.hpp>

#include <array>
#include <string>

#include "fuzz/fuzz_target.h"
#include "support/json_record.h"
#include "transfers/records.h"

namespace {

using namespace brivanta::transfers;
namespace record = brivanta::json_record;
using brivanta::fuzz::require;
using nlohmann::json;

constexpr std::array<record::Field, 4> MIXED_FIELDS = {{
    {"name", record::FieldKind::Text},
    {"size", record::FieldKind::U64, true},
    {"id", record::FieldKind::Text, true},
    {"count", record::FieldKind::U64},
}};
const record::Record MIXED{"Mixed", MIXED_FIELDS, {}};

// Both readers of one record over the same text: the document reader refuses a key given twice,
// which the parsed value no longer shows, so only its successes must be matched.
void both_readers_agree(std::string_view text, const record::Record& rec) {
  const auto from_text = record::read_document(text, rec);
  if (!from_text) {
    require(!from_text.error().empty(), "a refusal has a reason");
    return;
  }
  const json parsed = json::parse(text, nullptr, false);
  require(!parsed.is_discarded(), "a document the record reader takes is JSON");
  const auto from_value = record::read_value(parsed, rec);
  require(from_value.has_value(), "a document that reads as a record reads as one when parsed first");
  require(*from_value == *from_text, "both readers find the same values");
}

template <class Item>
void item_reads_like_its_twin(const json& value, const brivanta::transfers::ReadResult<Item>& item) {
  const auto twin = read_external_upload_item(value);
  require(item.has_value() == twin.has_value(), "the two item records read alike");
  if (item)
    require(item->drive_id == twin->drive_id && item->item_id == twin->item_id && item->file_name == twin->file_name,
            "the two item records hold the same fields");
}

}  // namespace

BRIVANTA_FUZZ_TARGET(transfer_records) {
  if (auto meta = read_drag_cache_meta(input)) {
    const auto again = read_drag_cache_meta(write_drag_cache_meta(*meta));
    require(again && *again == *meta, "a drag-cache marker reads back as written");
  }
  if (auto meta = read_export_meta(input)) {
    const auto again = read_export_meta(write_export_meta(*meta));
    require(again && *again == *meta, "an export marker reads back as written");
  }
  const auto session = read_session_response(input);
  const auto upload_session = read_upload_session_response(input);
  require(session.has_value() == upload_session.has_value(), "both session readers take the same replies");
  if (session) require(session->upload_url == upload_session->upload_url, "both session readers find the same address");
  const auto dl = read_dl_url(input);
  const auto download = read_download_url_response(input);
  require(dl.has_value() == download.has_value(), "both download-address readers take the same replies");
  if (dl) require(dl->download_url == download->download_url, "both download-address readers find the same address");

  both_readers_agree(input, MIXED);

  const json value = json::parse(input, nullptr, false);
  if (value.is_discarded()) return;
  item_reads_like_its_twin(value, read_zip_upload_item(value));
  // The element of a list of arguments, as the command table reads each one.
  if (value.is_array()) {
    for (const auto& element : value) item_reads_like_its_twin(element, read_zip_upload_item(element));
  }
}
