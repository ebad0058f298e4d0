// The IPC endpoint's reading of a request text and the replies written from what it read: every
// field reads as UTF-8 text, every reply is one JSON object that gives the same texts back, and
// a path that could step out of its library is never let through.
#include <nlohmann/json.hpp>

#include <string>

#include "fuzz/fuzz_target.h"
#include "office/ipc_text.h"
#include "office/office_save.h"
#include "office/office_upload.h"
#include "support/text.h"

namespace {

using namespace brivanta::office;
using brivanta::ascii_lower;
using brivanta::fuzz::require;
using nlohmann::json;

constexpr std::string_view KEYS[] = {"source", "fileName", "fullName", "app", "tempPath", "slug", "folder", "action"};

json parse_reply(const std::string& reply) {
  json parsed = json::parse(reply, nullptr, false);
  require(parsed.is_object(), "a reply is one JSON object");
  return parsed;
}

}  // namespace

BRIVANTA_FUZZ_TARGET(ipc_fields) {
  // The endpoint decodes the body lossily before anything reads it.
  const std::string text = brivanta::utf8_lossy(input);
  const RequestFields fields(text);
  OfficeSaveAnswer answer;
  for (std::string_view key : KEYS) {
    const std::string value = fields.get(key);
    require(brivanta::is_valid_utf8(value), "a field reads as UTF-8");
    const std::string searched = json_string_field(text, key);
    require(text.find(searched) != std::string::npos, "the text search answers a piece of the text");
    // What the reply writes, the add-in reads back unchanged.
    const json quoted = json::parse(json_quote(value), nullptr, false);
    require(quoted.is_string() && quoted.get<std::string>() == value, "json_quote writes the text as a JSON string");
  }
  answer.action = "saveas";
  answer.slug = fields.get("slug");
  answer.folder = fields.get("folder");
  answer.file_name = fields.get("fileName");
  const json saved = parse_reply(save_target_reply(answer));
  require(saved.value("slug", "") == answer.slug && saved.value("folder", "") == answer.folder &&
              saved.value("fileName", "") == answer.file_name && saved.value("action", "") == "saveas",
          "the save-target reply carries the answer's texts");
  answer.action = fields.get("action");
  const json other = parse_reply(save_target_reply(answer));
  require(other.contains("action"), "every save-target reply has an action");

  require(mentions_sharepoint(text) == (ascii_lower(text).find("sharepoint") != std::string::npos),
          "mentions_sharepoint finds the word in any case");

  const std::string relative = office_relative_path(answer.folder, answer.file_name);
  if (office_path_allowed(relative)) {
    size_t start = 0;
    for (size_t i = 0; i <= relative.size(); ++i) {
      if (i == relative.size() || relative[i] == '/' || relative[i] == '\\') {
        const std::string_view segment = std::string_view(relative).substr(start, i - start);
        require(segment != "." && segment != "..", "an allowed path has no dot segment");
        start = i + 1;
      }
    }
    require(!relative.empty(), "an allowed path names a file");
  }
}
