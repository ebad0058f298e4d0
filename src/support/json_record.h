// Strict reading of small JSON records (marker files, Graph replies, list elements of command
// arguments), one reader for all of them.
//
// A record is a list of fields in declaration order. It is given either as an object, whose keys
// are matched exactly (unknown keys are skipped with whatever value they hold), or as an array of
// exactly as many values as the record has fields, in declaration order. The reasons are:
//   "duplicate field `{name}`"                             a field given twice in one object
//   "missing field `{name}`"                               first absent required field, in order
//   "invalid length {n}, expected struct {Record} with {m} elements"  ("1 element" for one field)
//   "trailing characters"                                  anything but blanks after the value
//   "invalid type: {found}, expected {wanted}"             {wanted}: "a string", "u64", "struct {Record}"
//   "invalid value: {found}, expected u64"                 a negative integer
// where {found} is "null", "boolean `true`", "integer `-1`", "floating point `1.5`",
// "string \"abc\"", "sequence" or "map". Malformed JSON is reported in the parser's words.
#pragma once
#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace brivanta::json_record {

enum class FieldKind {
  Text,  // a JSON string
  U64,   // a non-negative integer without fraction or exponent that fits 64 bits
};

struct Field {
  std::string_view name;  // the name in messages, and the key unless the record matches keys itself
  FieldKind kind;
  bool optional = false;  // absent (object form) or null reads as none
};

// The field a key names (its index in the record), or none for a key that is skipped.
using KeyMatcher = std::function<std::optional<std::size_t>(std::string_view key)>;

struct Record {
  std::string_view name;  // "DragCacheMeta"
  std::span<const Field> fields;
  KeyMatcher match;  // empty: a key names the field of exactly that name
};

// One value per field, in declaration order; monostate for an optional field read as none.
using Value = std::variant<std::monostate, std::string, uint64_t>;
using Values = std::vector<Value>;

// The parser's message without its "[json.exception.…] " tag.
std::string parse_error_text(const std::exception& ex);

// Reads a whole document: one object or array, then nothing but spaces, tabs, CR and LF.
std::expected<Values, std::string> read_document(std::string_view text, const Record& record);

// Reads a value that was parsed already (elements of command arguments). Two keys naming the
// same field are a duplicate.
std::expected<Values, std::string> read_value(const nlohmann::json& value, const Record& record);

// Typed access to what a reader answered (the kinds are those of the record's fields).
inline const std::string& text_at(const Values& v, std::size_t i) {
  return std::get<std::string>(v[i]);
}
inline uint64_t u64_at(const Values& v, std::size_t i) {
  return std::get<uint64_t>(v[i]);
}
inline std::optional<std::string> optional_text_at(const Values& v, std::size_t i) {
  if (const auto* s = std::get_if<std::string>(&v[i])) return *s;
  return std::nullopt;
}
inline std::optional<uint64_t> optional_u64_at(const Values& v, std::size_t i) {
  if (const auto* n = std::get_if<uint64_t>(&v[i])) return *n;
  return std::nullopt;
}

}  // namespace brivanta::json_record
