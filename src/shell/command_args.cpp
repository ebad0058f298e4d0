#include "shell/command_args.h"

#include <limits>

#include "support/json_text.h"

namespace brivanta::shell {

using nlohmann::json;

std::string argument_error(std::string_view command, std::string_view key, std::string_view reason) {
  std::string out = "invalid args `";
  out.append(key).append("` for command `").append(command).append("`: ").append(reason);
  return out;
}

std::string missing_key_reason(std::string_view command, std::string_view key) {
  std::string out = "command ";
  out.append(command).append(" missing required key ").append(key);
  return out;
}

std::string describe_json_value(const json& value) {
  switch (value.type()) {
    case json::value_t::null:
      return "null";
    case json::value_t::boolean:
      return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
      return "integer `" + json_text(value) + "`";
    case json::value_t::number_float:
      return "floating point `" + json_text(value) + "`";
    case json::value_t::string:
      return "string " + json_text(value);
    case json::value_t::array:
      return "sequence";
    case json::value_t::object:
      return "map";
    default:
      return "unexpected value";
  }
}

std::string invalid_type_reason(const json& found, std::string_view wanted) {
  std::string out = "invalid type: " + describe_json_value(found) + ", expected ";
  out.append(wanted);
  return out;
}

std::string invalid_value_reason(const json& found, std::string_view wanted) {
  std::string out = "invalid value: " + describe_json_value(found) + ", expected ";
  out.append(wanted);
  return out;
}

ValueResult<std::string> read_text_value(const json& value) {
  if (!value.is_string()) return std::unexpected(invalid_type_reason(value, "a string"));
  return value.get<std::string>();
}

ValueResult<bool> read_bool_value(const json& value) {
  if (!value.is_boolean()) return std::unexpected(invalid_type_reason(value, "a boolean"));
  return value.get<bool>();
}

namespace {

// An unsigned integer no larger than `max`, named `wanted` in the reasons.
ValueResult<uint64_t> read_unsigned(const json& value, uint64_t max, std::string_view wanted) {
  if (value.is_number_unsigned()) {
    const uint64_t v = value.get<uint64_t>();
    if (v > max) return std::unexpected(invalid_value_reason(value, wanted));
    return v;
  }
  if (value.is_number_integer()) {
    const int64_t v = value.get<int64_t>();
    if (v < 0 || static_cast<uint64_t>(v) > max) return std::unexpected(invalid_value_reason(value, wanted));
    return static_cast<uint64_t>(v);
  }
  return std::unexpected(invalid_type_reason(value, wanted));
}

}  // namespace

ValueResult<uint32_t> read_u32_value(const json& value) {
  auto v = read_unsigned(value, std::numeric_limits<uint32_t>::max(), "u32");
  if (!v) return std::unexpected(v.error());
  return static_cast<uint32_t>(*v);
}

ValueResult<uint64_t> read_u64_value(const json& value) {
  return read_unsigned(value, std::numeric_limits<uint64_t>::max(), "u64");
}

ValueResult<std::vector<std::string>> read_text_list_value(const json& value) {
  return read_list_value<std::string>(value, read_text_value);
}

const json* CommandArgs::find(std::string_view key) const {
  if (!args_.is_object()) return nullptr;
  auto it = args_.find(key);
  if (it == args_.end()) return nullptr;
  return &*it;
}

std::optional<std::string> read_arg(const CommandArgs& args, const arg::ParamInfo& param, ArgValue& out) {
  const json* value = args.find(param.key);
  if (!value && param.required) {
    return argument_error(args.command(), param.key, missing_key_reason(args.command(), param.key));
  }
  // JSON null is "not given" for an optional value; a required one has a value of the wrong
  // form then, which its reader describes.
  if (value && value->is_null() && !param.required) value = nullptr;
  auto reason = param.read(param.reader, value, out);
  if (reason) return argument_error(args.command(), param.key, *reason);
  return std::nullopt;
}

std::optional<std::string> read_args(const CommandArgs& args, std::span<const arg::ParamInfo> params,
                                     std::span<ArgValue> values) {
  for (std::size_t i = 0; i < params.size(); ++i) {
    if (auto error = read_arg(args, params[i], values[i])) return error;
  }
  return std::nullopt;
}

namespace arg {

Param<std::string> text(std::string_view key) {
  return record<std::string>(key, read_text_value);
}
OptionalParam<std::string> optional_text(std::string_view key) {
  return optional_record<std::string>(key, read_text_value);
}
Param<bool> boolean(std::string_view key) {
  return record<bool>(key, read_bool_value);
}
OptionalParam<bool> optional_boolean(std::string_view key) {
  return optional_record<bool>(key, read_bool_value);
}
Param<uint32_t> u32(std::string_view key) {
  return record<uint32_t>(key, read_u32_value);
}
OptionalParam<uint32_t> optional_u32(std::string_view key) {
  return optional_record<uint32_t>(key, read_u32_value);
}
Param<uint64_t> u64(std::string_view key) {
  return record<uint64_t>(key, read_u64_value);
}
OptionalParam<uint64_t> optional_u64(std::string_view key) {
  return optional_record<uint64_t>(key, read_u64_value);
}
Param<std::vector<std::string>> text_list(std::string_view key) {
  return record<std::vector<std::string>>(key, read_text_list_value);
}

}  // namespace arg

std::string text_arg(const nlohmann::json& args, const char* key) {
  auto it = args.find(key);
  return it != args.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace brivanta::shell
