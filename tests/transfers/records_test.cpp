/*
 * Checks the JSON records of transfers: the drag-cache and export metadata written and read back,
 * the Graph upload-session and download-address replies, upload-item descriptions, and the
 * payloads sent as events. Each reader returns an expected value whose error text is compared word
 * for word. The tests fix the accepted shapes, which are objects with unknown keys ignored or
 * positional arrays of exact length, and the messages for duplicate, missing, mistyped and
 * trailing input. Writers are checked for key order and two-space pretty printing.
 */
#include "transfers/records.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace brivanta::transfers {
namespace {

using nlohmann::json;

// Shared record for the round-trip tests, in written key order: cache id, file name, expiry,
// creation, size, drive id, item id. The expiry is 21600000 ms after the creation time.
const DragCacheMeta META{"1718000000000-4242", "Plano.docx", 1718021600000, 1718000000000, 5120, "b!drive", "01ITEM"};

TEST(DragCacheMetaRecord, WriterAndReaderAgree) {
  // The writer emits every key in declaration order, indented by two spaces, with no trailing
  // newline.
  const std::string pretty = write_drag_cache_meta(META);
  EXPECT_EQ(pretty,
            "{\n"
            "  \"cache_id\": \"1718000000000-4242\",\n"
            "  \"file_name\": \"Plano.docx\",\n"
            "  \"expires_at_ms\": 1718021600000,\n"
            "  \"created_at_ms\": 1718000000000,\n"
            "  \"size_bytes\": 5120,\n"
            "  \"drive_id\": \"b!drive\",\n"
            "  \"item_id\": \"01ITEM\"\n"
            "}");
  // Reading the writer's own output must give back an equal record, so writer and reader cannot
  // drift apart on key names.
  auto back = read_drag_cache_meta(pretty);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, META);

  DragCacheMeta unsized = META;
  // An absent size is written as JSON null rather than dropped, as the find below checks, and it
  // reads back as an empty optional.
  unsized.size_bytes.reset();
  // A non-ASCII name exercises string output; the final equality shows the reader restores it byte
  // for byte.
  unsized.file_name = "Relatório 2024.xlsx";
  const std::string written = write_drag_cache_meta(unsized);
  EXPECT_NE(written.find("\"size_bytes\": null,"), std::string::npos);
  EXPECT_NE(written.find("Relatório"), std::string::npos);  // UTF-8 written as it is
  EXPECT_EQ(read_drag_cache_meta(written).value(), unsized);
}

TEST(DragCacheMetaRecord, ReaderRules) {
  // The six required fields without size_bytes; each case below appends to this text or wraps it
  // in braces.
  const std::string base =
      R"("cache_id":"c","file_name":"f","expires_at_ms":2,"created_at_ms":1,"drive_id":"d","item_id":"i")";
  struct Case {
    std::string text;
    std::string error;  // empty: valid
  };
  // Valid shapes: size_bytes missing or null, unknown keys ignored (even a camelCase alias of a
  // real key), trailing whitespace, and a seven-element array read by position. Errors: wrong
  // array length, a key given twice, a required key absent, and any non-space text after the
  // object, including a second object.
  const Case cases[] = {
      {"{" + base + "}", ""},
      {"{" + base + R"(,"size_bytes":null})", ""},
      {"{" + base + R"(,"size_bytes":3,"extra":{"k":[1,2]},"cacheId":"x"})", ""},
      {"{" + base + "}\n\n", ""},
      {R"(["c","f",2,1,null,"d","i"])", ""},
      {R"(["c","f",2,1,null,"d"])", "invalid length 6, expected struct DragCacheMeta with 7 elements"},
      {"{" + base + R"(,"drive_id":"e"})", "duplicate field `drive_id`"},
      {R"({"cacheId":"c","file_name":"f","expires_at_ms":2,"created_at_ms":1,"drive_id":"d","item_id":"i"})",
       "missing field `cache_id`"},
      {R"({"cache_id":"c","file_name":"f","expires_at_ms":2,"created_at_ms":1,"item_id":"i"})",
       "missing field `drive_id`"},
      {"{" + base + "} {}", "trailing characters"},
      {"{" + base + "}x", "trailing characters"},
  };
  for (const Case& c : cases) {
    auto r = read_drag_cache_meta(c.text);
    if (c.error.empty()) {
      EXPECT_TRUE(r) << c.text << ": " << r.error();
    } else {
      // ASSERT rather than EXPECT, so r.error() below is only read on a failed result.
      ASSERT_FALSE(r) << c.text;
      EXPECT_EQ(r.error(), c.error) << c.text;
    }
  }
  // expires_at_ms must be a plain unsigned integer.
  for (const char* bad : {"1.5", "-1", "\"17000\"", "null", "1e3", "18446744073709551616"}) {
    // Each bad value must be rejected: a fraction, a negative, a quoted number, null, exponent
    // notation, and 2^64, one past the uint64 range.
    const std::string text = R"({"cache_id":"c","file_name":"f","expires_at_ms":)" + std::string(bad) +
                             R"(,"created_at_ms":1,"drive_id":"d","item_id":"i"})";
    EXPECT_FALSE(read_drag_cache_meta(text)) << bad;
  }
  // The largest uint64 value is accepted exactly, and created_at_ms may be 0.
  auto max = read_drag_cache_meta(R"({"cache_id":"c","file_name":"f","expires_at_ms":18446744073709551615,)"
                                  R"("created_at_ms":0,"drive_id":"d","item_id":"i"})");
  ASSERT_TRUE(max);
  EXPECT_EQ(max->expires_at_ms, 18446744073709551615ull);
  // With size_bytes absent from the text, the field reads as empty.
  EXPECT_FALSE(max->size_bytes);
}

TEST(DragCacheMetaRecord, FieldNamesAreExact) {
  // Lookup matches only the exact snake_case key. A case change, camelCase, the empty string and a
  // trailing space all give no field.
  EXPECT_EQ(identify_drag_cache_meta_field("cache_id"), DragCacheMetaField::CacheId);
  EXPECT_EQ(identify_drag_cache_meta_field("size_bytes"), DragCacheMetaField::SizeBytes);
  EXPECT_EQ(identify_drag_cache_meta_field("item_id"), DragCacheMetaField::ItemId);
  for (const char* other : {"Cache_id", "cacheId", "itemId", "", "size_bytes "}) {
    EXPECT_FALSE(identify_drag_cache_meta_field(other)) << other;
  }
}

TEST(ExportMetaRecord, WriterAndReader) {
  // ExportMeta has one field; the writer pretty-prints it the same way as the drag-cache record.
  EXPECT_EQ(write_export_meta(ExportMeta{1734120000000}), "{\n  \"created_at_ms\": 1734120000000\n}");
  EXPECT_EQ(read_export_meta("{\n  \"created_at_ms\": 0\n}\n").value(), ExportMeta{0});
  // Unknown keys are skipped and a one-element array is read by position.
  EXPECT_EQ(read_export_meta(R"({"other":"x","created_at_ms":5})").value(), ExportMeta{5});
  EXPECT_EQ(read_export_meta("[7]").value(), ExportMeta{7});
  // The length message says "element" in the singular for a one-field struct, unlike the
  // seven-field record's "elements".
  EXPECT_EQ(read_export_meta("[]").error(), "invalid length 0, expected struct ExportMeta with 1 element");
  EXPECT_EQ(read_export_meta("{}").error(), "missing field `created_at_ms`");
  // A negative number fails, since the field is unsigned.
  EXPECT_FALSE(read_export_meta(R"({"created_at_ms":-5})"));
}

TEST(GraphReplies, UploadAddressReplies) {
  // Both session records read the same shape and name themselves in their messages.
  auto upload = read_upload_session_response(
      R"({"@odata.context":"x","expirationDateTime":"2025-01-01T00:00:00Z","nextExpectedRanges":["0-"],)"
      R"("uploadUrl":"https://up.example/s?tempauth=t","extra":{"a":[1]}})");
  ASSERT_TRUE(upload) << upload.error();
  // The upload address is kept whole, query included, and the other Graph keys are ignored.
  EXPECT_EQ(upload->upload_url, "https://up.example/s?tempauth=t");
  // Both readers also accept a one-element array holding the address.
  EXPECT_EQ(read_session_response(R"(["https://u"])").value().upload_url, "https://u");
  EXPECT_EQ(read_upload_session_response(R"(["https://u"])").value().upload_url, "https://u");

  struct Case {
    const char* body;
    std::string upload;   // error of read_upload_session_response
    std::string session;  // error of read_session_response
  };
  // Each body fails both readers with the same text, except where the struct name appears. Key
  // lookup is case-sensitive, the address must be a non-null string, and a second JSON value after
  // the first counts as trailing characters.
  const Case cases[] = {
      {"{}", "missing field `uploadUrl`", "missing field `uploadUrl`"},
      {R"({"uploadurl":"u"})", "missing field `uploadUrl`", "missing field `uploadUrl`"},
      {R"({"uploadUrl":null})", "invalid type: null, expected a string", "invalid type: null, expected a string"},
      {R"({"uploadUrl":5})", "invalid type: integer `5`, expected a string",
       "invalid type: integer `5`, expected a string"},
      {R"({"uploadUrl":"a","uploadUrl":"b"})", "duplicate field `uploadUrl`", "duplicate field `uploadUrl`"},
      {"[]", "invalid length 0, expected struct UploadSessionResponse with 1 element",
       "invalid length 0, expected struct SessionResponse with 1 element"},
      {R"(["a","b"])", "invalid length 2, expected struct UploadSessionResponse with 1 element",
       "invalid length 2, expected struct SessionResponse with 1 element"},
      {R"("u")", "invalid type: string \"u\", expected struct UploadSessionResponse",
       "invalid type: string \"u\", expected struct SessionResponse"},
      {R"({"uploadUrl":"u"}{"uploadUrl":"v"})", "trailing characters", "trailing characters"},
  };
  for (const Case& c : cases) {
    auto u = read_upload_session_response(c.body);
    auto s = read_session_response(c.body);
    ASSERT_FALSE(u) << c.body;
    ASSERT_FALSE(s) << c.body;
    EXPECT_EQ(u.error(), c.upload) << c.body;
    EXPECT_EQ(s.error(), c.session) << c.body;
  }
  // Trailing CR LF pairs count as whitespace, so a body ending in blank lines still reads.
  EXPECT_TRUE(read_upload_session_response("{\"uploadUrl\":\"u\"}\r\n\r\n"));
}

TEST(GraphReplies, DownloadAddressReplies) {
  // The download address is optional. A missing key and null both give nullopt, and other keys
  // such as id are ignored.
  EXPECT_EQ(read_dl_url("{}").value().download_url, std::nullopt);
  EXPECT_EQ(read_dl_url(R"({"@microsoft.graph.downloadUrl":null,"id":"x"})").value().download_url, std::nullopt);
  EXPECT_EQ(read_download_url_response(R"({"@microsoft.graph.downloadUrl":"https://d"})").value().download_url,
            "https://d");
  // An array holding null reads as a record with no address.
  EXPECT_EQ(read_download_url_response(R"([null])").value().download_url, std::nullopt);
  EXPECT_EQ(read_dl_url("[]").error(), "invalid length 0, expected struct DlUrl with 1 element");
  EXPECT_EQ(read_download_url_response("[]").error(),
            "invalid length 0, expected struct DownloadUrlResponse with 1 element");
  // A non-string address fails, and so does a body that is not JSON at all, such as an HTML page.
  EXPECT_FALSE(read_dl_url(R"({"@microsoft.graph.downloadUrl":7})"));
  EXPECT_FALSE(read_dl_url("<html></html>"));
}

TEST(UploadItems, ReaderRules) {
  struct Case {
    const char* value;
    std::string error;  // empty: reads {"a", "b", "c"}
  };
  // Each field accepts both its camelCase and its snake_case key, but giving both spellings of one
  // field is a duplicate. Messages always name the snake_case key. Other keys, including a
  // differently cased DriveId holding a number, are ignored.
  const Case cases[] = {
      {R"({"driveId":"a","itemId":"b","fileName":"c"})", ""},
      {R"({"drive_id":"a","item_id":"b","file_name":"c","size":9,"DriveId":1})", ""},
      {R"(["a","b","c"])", ""},
      {R"({"driveId":"a","drive_id":"a","itemId":"b","fileName":"c"})", "duplicate field `drive_id`"},
      {R"({"driveId":"a","itemId":"b"})", "missing field `file_name`"},
      {R"({"itemId":"b"})", "missing field `drive_id`"},
      {R"({"driveId":7,"itemId":"b","fileName":"c"})", "invalid type: integer `7`, expected a string"},
      {R"(["a","b"])", "invalid length 2, expected struct ZipUploadItem with 3 elements"},
  };
  for (const Case& c : cases) {
    // The item readers take an already parsed JSON value, not text.
    auto r = read_zip_upload_item(json::parse(c.value));
    if (c.error.empty()) {
      ASSERT_TRUE(r) << c.value << ": " << r.error();
      EXPECT_EQ(*r, (ZipUploadItem{"a", "b", "c"}));
    } else {
      ASSERT_FALSE(r) << c.value;
      EXPECT_EQ(r.error(), c.error) << c.value;
    }
  }
  // ExternalUploadItem reads the same three-field array form, and its errors name its own struct.
  EXPECT_EQ(read_external_upload_item(json::parse(R"(["a","b","c"])")).value(), (ExternalUploadItem{"a", "b", "c"}));
  EXPECT_EQ(read_external_upload_item(json::parse("[]")).error(),
            "invalid length 0, expected struct ExternalUploadItem with 3 elements");
  // Field identification knows the camelCase spelling; the lowercase "filename" is not a field.
  EXPECT_EQ(identify_upload_item_field("fileName"), UploadItemField::FileName);
  EXPECT_FALSE(identify_upload_item_field("filename"));
}

TEST(UploadPayloads, KeysInOrderAndErrorOnlyWhenPresent) {
  // Keys come out in declaration order rather than sorted, and errorMessage is left out while the
  // optional is empty.
  UploadProgressPayload p{"b1", "a.txt", 0, 10, 2, 1, false, std::nullopt};
  EXPECT_EQ(
      to_json(p).dump(),
      R"({"batchId":"b1","fileName":"a.txt","sentBytes":0,"totalBytes":10,"totalFiles":2,"completedFiles":1,"done":false})");
  // An empty but present message still adds the key, so presence decides, not content.
  p.error_message = "";
  EXPECT_EQ(
      to_json(p).dump(),
      R"({"batchId":"b1","fileName":"a.txt","sentBytes":0,"totalBytes":10,"totalFiles":2,"completedFiles":1,"done":false,"errorMessage":""})");
  EXPECT_EQ(to_json(OneDriveHydratingPayload{"x.pdf", "1-2"}).dump(), R"({"fileName":"x.pdf","batchId":"1-2"})");
  // A default UploadResponse already carries success true and the fixed message.
  EXPECT_EQ(to_json(UploadResponse{}).dump(), R"({"success":true,"message":"File uploaded successfully"})");
}

}  // namespace
}  // namespace brivanta::transfers
