// Reading a command's arguments out of its JSON object.
//
// A reader answers the value or the whole argument error of the call:
//   "invalid args `{key}` for command `{command}`: {reason}"
// A required key that is missing, or given as JSON null, has the reason
//   "command {command} missing required key {key}"
// For optional readers a missing key and JSON null both mean "not given".
// A value of the wrong form has a reason in one fixed style:
//   "invalid type: {found}, expected {wanted}"   the JSON type is wrong
//   "invalid value: {found}, expected {wanted}"  the type is right, the value is out of range
// where {found} is "null", "boolean `true`", "integer `-1`", "floating point `1.5`",
// "string \"abc\"" (JSON-quoted), "sequence" or "map", and {wanted} is "a string", "a boolean",
// "u32", "u64", "a sequence" or "struct {Name}". Negative numbers and integers too large for
// the kind are invalid values; any number written with a fraction or an exponent is a floating
// point and so an invalid type for u32 and u64. Inside a list the reason is that of the element.
#pragma once
#include <nlohmann/json.hpp>

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace brivanta::shell {

// A value, or the text that the call fails with.
template <class T>
using ArgResult = std::expected<T, std::string>;

// A value, or the reason part of an argument error (what a value reader found wrong).
template <class T>
using ValueResult = std::expected<T, std::string>;

std::string argument_error(std::string_view command, std::string_view key, std::string_view reason);
std::string missing_key_reason(std::string_view command, std::string_view key);
std::string invalid_type_reason(const nlohmann::json& found, std::string_view wanted);
std::string invalid_value_reason(const nlohmann::json& found, std::string_view wanted);
// "null", "boolean `true`", "integer `5`", "floating point `1.5`", "string \"a\"", "sequence", "map".
std::string describe_json_value(const nlohmann::json& value);

// Value readers, shared with the record readers of every subsystem.
ValueResult<std::string> read_text_value(const nlohmann::json& value);
ValueResult<bool> read_bool_value(const nlohmann::json& value);
ValueResult<uint32_t> read_u32_value(const nlohmann::json& value);
ValueResult<uint64_t> read_u64_value(const nlohmann::json& value);
ValueResult<std::vector<std::string>> read_text_list_value(const nlohmann::json& value);

// The string at `key`, or "" when it is missing or no string (for callers that judge the value
// themselves, such as a path the file-access scope then checks).
std::string text_arg(const nlohmann::json& args, const char* key);

// A record given either as an object (fields by name, other keys ignored) or as an array of its
// fields in declaration order. Answers one pointer per field, in the order of `fields`; null for
// an optional field that is missing or JSON null. Reasons: "missing field `{}`" (first missing
// required field), "invalid length {n}, expected struct {Name} with {m} elements", or an invalid
// type naming "struct {Name}".
struct RecordField {
  std::string_view name;
  bool required = true;
};
ValueResult<std::vector<const nlohmann::json*>> read_record_fields(const nlohmann::json& value,
                                                                   std::string_view record_name,
                                                                   std::span<const RecordField> fields);

// The argument object of one call, seen by the readers.
class CommandArgs {
 public:
  CommandArgs(std::string_view command, const nlohmann::json& args) : command_(command), args_(args) {}

  std::string_view command() const { return command_; }
  // The value under `key`; null when the key is missing or holds JSON null.
  const nlohmann::json* find(std::string_view key) const;

  ArgResult<std::string> text(std::string_view key) const;
  ArgResult<std::optional<std::string>> optional_text(std::string_view key) const;
  ArgResult<bool> boolean(std::string_view key) const;
  ArgResult<std::optional<bool>> optional_boolean(std::string_view key) const;
  ArgResult<uint32_t> u32(std::string_view key) const;
  ArgResult<std::optional<uint32_t>> optional_u32(std::string_view key) const;
  ArgResult<uint64_t> u64(std::string_view key) const;
  ArgResult<std::optional<uint64_t>> optional_u64(std::string_view key) const;
  ArgResult<std::vector<std::string>> text_list(std::string_view key) const;

  // Required value read by `reader` (json → ValueResult<T>); its reason goes into the error.
  template <class T>
  ArgResult<T> required(std::string_view key,
                        const std::function<ValueResult<T>(const nlohmann::json&)>& reader) const {
    const nlohmann::json* v = find(key);
    if (!v) return std::unexpected(argument_error(command_, key, missing_key_reason(command_, key)));
    auto r = reader(*v);
    if (!r) return std::unexpected(argument_error(command_, key, r.error()));
    return std::move(*r);
  }

  template <class T>
  ArgResult<std::optional<T>> optional(std::string_view key,
                                       const std::function<ValueResult<T>(const nlohmann::json&)>& reader) const {
    const nlohmann::json* v = find(key);
    if (!v) return std::optional<T>{};
    auto r = reader(*v);
    if (!r) return std::unexpected(argument_error(command_, key, r.error()));
    return std::optional<T>{std::move(*r)};
  }

 private:
  std::string_view command_;
  const nlohmann::json& args_;
};

// Argument specifications for the command table: a key and how to read it. The table lists
// them in the order in which they are read.
namespace arg {

template <class T>
struct Param {
  using value_type = T;
  std::string_view key;
  std::function<ValueResult<T>(const nlohmann::json&)> reader;
};

// `value_type` of an optional param is std::optional<T>.
template <class T>
struct OptionalParam {
  using value_type = std::optional<T>;
  std::string_view key;
  std::function<ValueResult<T>(const nlohmann::json&)> reader;
};

template <class T>
ArgResult<T> read(const CommandArgs& args, const Param<T>& param) {
  return args.required<T>(param.key, param.reader);
}
template <class T>
ArgResult<std::optional<T>> read(const CommandArgs& args, const OptionalParam<T>& param) {
  return args.optional<T>(param.key, param.reader);
}

inline Param<std::string> text(std::string_view key) {
  return {key, read_text_value};
}
inline OptionalParam<std::string> optional_text(std::string_view key) {
  return {key, read_text_value};
}
inline Param<bool> boolean(std::string_view key) {
  return {key, read_bool_value};
}
inline OptionalParam<bool> optional_boolean(std::string_view key) {
  return {key, read_bool_value};
}
inline Param<uint32_t> u32(std::string_view key) {
  return {key, read_u32_value};
}
inline OptionalParam<uint32_t> optional_u32(std::string_view key) {
  return {key, read_u32_value};
}
inline Param<uint64_t> u64(std::string_view key) {
  return {key, read_u64_value};
}
inline OptionalParam<uint64_t> optional_u64(std::string_view key) {
  return {key, read_u64_value};
}
inline Param<std::vector<std::string>> text_list(std::string_view key) {
  return {key, read_text_list_value};
}

// A record (or list of records) read by its owner's reader.
template <class T>
Param<T> record(std::string_view key, std::function<ValueResult<T>(const nlohmann::json&)> reader) {
  return {key, std::move(reader)};
}
template <class T>
OptionalParam<T> optional_record(std::string_view key, std::function<ValueResult<T>(const nlohmann::json&)> reader) {
  return {key, std::move(reader)};
}

// A list whose elements are read by `element`; the first bad element's reason is the reason.
template <class T>
std::function<ValueResult<std::vector<T>>(const nlohmann::json&)> list_of(
    std::function<ValueResult<T>(const nlohmann::json&)> element) {
  return [element = std::move(element)](const nlohmann::json& v) -> ValueResult<std::vector<T>> {
    if (!v.is_array()) return std::unexpected(invalid_type_reason(v, "a sequence"));
    std::vector<T> out;
    out.reserve(v.size());
    for (const auto& e : v) {
      auto r = element(e);
      if (!r) return std::unexpected(r.error());
      out.push_back(std::move(*r));
    }
    return out;
  };
}

}  // namespace arg

}  // namespace brivanta::shell
