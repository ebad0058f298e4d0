#include "office/ipc_text.h"

#include <nlohmann/json.hpp>

#include "support/json_text.h"
#include "support/text.h"

namespace brivanta::office {

std::string json_string_field(std::string_view text, std::string_view key) {
  std::string needle;
  needle.reserve(key.size() + 2);
  needle += '"';
  needle += key;
  needle += '"';
  const std::size_t found = text.find(needle);
  if (found == std::string_view::npos) return {};
  const std::size_t colon = text.find(':', found + needle.size());
  if (colon == std::string_view::npos) return {};
  const std::size_t open = skip_white_space(text, colon + 1);
  if (open >= text.size() || text[open] != '"') return {};
  const std::size_t close = text.find('"', open + 1);
  if (close == std::string_view::npos) return {};
  return std::string(text.substr(open + 1, close - open - 1));
}

namespace {

// Collects the string members of a top-level object, without building the document.
class TopLevelStrings : public nlohmann::json_sax<nlohmann::json> {
 public:
  std::map<std::string, std::string, std::less<>> fields;

  bool null() override { return other_value(); }
  bool boolean(bool) override { return other_value(); }
  bool number_integer(number_integer_t) override { return other_value(); }
  bool number_unsigned(number_unsigned_t) override { return other_value(); }
  bool number_float(number_float_t, const string_t&) override { return other_value(); }
  bool binary(binary_t&) override { return other_value(); }
  bool string(string_t& value) override {
    if (member_value()) fields.try_emplace(key_, std::move(value));
    return true;
  }
  bool start_object(std::size_t) override { return open(true); }
  bool start_array(std::size_t) override { return open(false); }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }
  bool key(string_t& name) override {
    if (depth_ == 1 && object_) key_ = std::move(name);
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  // A value directly inside the top-level object.
  bool member_value() const { return depth_ == 1 && object_; }
  bool other_value() {
    if (member_value()) fields.try_emplace(key_, std::string());
    return true;
  }
  bool open(bool object) {
    if (depth_ == 0) {
      object_ = object;
    } else {
      (void)other_value();
    }
    ++depth_;
    return true;
  }
  bool close() {
    --depth_;
    return true;
  }

  std::size_t depth_ = 0;
  bool object_ = false;
  std::string key_;
};

}  // namespace

RequestFields::RequestFields(std::string_view text) {
  TopLevelStrings reader;
  if (nlohmann::json::sax_parse(text, &reader)) {
    fields_ = std::move(reader.fields);
  } else {
    text_ = std::string(text);
  }
}

std::string RequestFields::get(std::string_view key) const {
  if (!fields_) return json_string_field(text_, key);
  auto it = fields_->find(key);
  return it == fields_->end() ? std::string() : it->second;
}

std::string json_quote(std::string_view text) {
  return json_string_text(text);
}

bool mentions_sharepoint(std::string_view text) {
  // Lower-casing ASCII letters is enough: the only other characters whose lower case holds an
  // ASCII letter are U+212A (to "k", not in the word) and U+0130 (to "i" followed by U+0307,
  // which can never stand before the "n" of the word).
  return contains_ignore_ascii_case(text, "sharepoint");
}

}  // namespace brivanta::office
