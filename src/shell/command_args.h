// Reading a command's arguments out of its JSON object.
//
// A reader answers the value or the whole argument error of the call:
//   "invalid args `{key}` for command `{command}`: {reason}"
// A required key that is missing has the reason
//   "command {command} missing required key {key}"
// while one given as JSON null is a value of the wrong form ("invalid type: null, expected …").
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
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace brivanta::shell {

// A value, or the text that the call fails with.
template <class T>
using ArgResult = std::expected<T, std::string>;

// A value, or the reason part of an argument error (what a value reader found wrong).
template <class T>
using ValueResult = std::expected<T, std::string>;

// Reads a T out of one JSON value.
template <class T>
using ValueReader = ValueResult<T> (*)(const nlohmann::json& value);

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

// A list whose elements are read by `element`; the first bad element's reason is the reason.
template <class T>
ValueResult<std::vector<T>> read_list_value(const nlohmann::json& value, ValueReader<T> element) {
  if (!value.is_array()) return std::unexpected(invalid_type_reason(value, "a sequence"));
  // The array itself rather than the value's iterators: far less code for every element type.
  const auto& elements = value.get_ref<const nlohmann::json::array_t&>();
  std::vector<T> out;
  out.reserve(elements.size());
  for (const nlohmann::json& e : elements) {
    auto r = element(e);
    if (!r) return std::unexpected(std::move(r.error()));
    out.push_back(std::move(*r));
  }
  return out;
}

// The string at `key`, or "" when it is missing or no string (for callers that judge the value
// themselves, such as a path the file-access scope then checks).
std::string text_arg(const nlohmann::json& args, const char* key);

// The argument object of one call, seen by the readers.
class CommandArgs {
 public:
  CommandArgs(std::string_view command, const nlohmann::json& args) : command_(command), args_(args) {}

  std::string_view command() const { return command_; }
  // The value under `key` (JSON null too); null when the key is missing.
  const nlohmann::json* find(std::string_view key) const;

 private:
  std::string_view command_;
  const nlohmann::json& args_;
};

// One argument value read for a call, of whatever type its param reads. Type-erased so that one
// function reads the arguments of every row; the row's own code takes the values back by type.
class ArgValue {
 public:
  template <class T, class... A>
  void emplace(A&&... a) {
    value_ = Owned(std::make_unique<T>(std::forward<A>(a)...).release(),
                   [](void* p) { std::default_delete<T>()(static_cast<T*>(p)); });
  }
  // `T` is the type the value was made with.
  template <class T>
  T& get() {
    return *static_cast<T*>(value_.get());
  }

 private:
  using Owned = std::unique_ptr<void, void (*)(void*)>;
  Owned value_{nullptr, nullptr};
};

// The params of the command table's rows: a key and how to read it. The table lists
// them in the order in which they are read.
namespace arg {

// A value reader with its type erased; `ParamInfo::read` casts it back to the reader it was made from.
using ErasedReader = void (*)();

// One param, the same type for every kind of value.
struct ParamInfo {
  std::string_view key;
  bool required = true;
  // Reads `value` (null for an optional param's missing or JSON null key) into `out` as the
  // param's value_type, by `reader`; the reason when it cannot.
  std::optional<std::string> (*read)(ErasedReader reader, const nlohmann::json* value, ArgValue& out) = nullptr;
  ErasedReader reader = nullptr;
};

template <class T>
struct Param {
  using value_type = T;
  ParamInfo info;
};

// `value_type` of an optional param is std::optional<T>.
template <class T>
struct OptionalParam {
  using value_type = std::optional<T>;
  ParamInfo info;
};

// A list whose elements are read by `element` (a record's reader for arg::record).
template <class T>
struct ListOf {
  ValueReader<T> element;
};

template <class T>
ListOf<T> list_of(ValueReader<T> element) {
  return {element};
}

namespace detail {

// One instance per value type (not per param or per row) behind every ParamInfo::read.
template <class T>
ValueResult<T> read_by(ErasedReader reader, const nlohmann::json& value) {
  return reinterpret_cast<ValueReader<T>>(reader)(value);
}
template <class T>
ValueResult<std::vector<T>> read_list_by(ErasedReader element, const nlohmann::json& value) {
  return read_list_value<T>(value, reinterpret_cast<ValueReader<T>>(element));
}

template <class T, ValueResult<T> (*Read)(ErasedReader, const nlohmann::json&)>
std::optional<std::string> read_required(ErasedReader reader, const nlohmann::json* value, ArgValue& out) {
  auto r = Read(reader, *value);
  if (!r) return std::move(r.error());
  out.emplace<T>(std::move(*r));
  return std::nullopt;
}

template <class T, ValueResult<T> (*Read)(ErasedReader, const nlohmann::json&)>
std::optional<std::string> read_optional(ErasedReader reader, const nlohmann::json* value, ArgValue& out) {
  if (!value) {
    out.emplace<std::optional<T>>();
    return std::nullopt;
  }
  auto r = Read(reader, *value);
  if (!r) return std::move(r.error());
  out.emplace<std::optional<T>>(std::move(*r));
  return std::nullopt;
}

template <class T>
ErasedReader erase(ValueReader<T> reader) {
  return reinterpret_cast<ErasedReader>(reader);
}

}  // namespace detail

// The built-in kinds (their readers are compiled once, in command_args.cpp).
Param<std::string> text(std::string_view key);
OptionalParam<std::string> optional_text(std::string_view key);
Param<bool> boolean(std::string_view key);
OptionalParam<bool> optional_boolean(std::string_view key);
Param<uint32_t> u32(std::string_view key);
OptionalParam<uint32_t> optional_u32(std::string_view key);
Param<uint64_t> u64(std::string_view key);
OptionalParam<uint64_t> optional_u64(std::string_view key);
Param<std::vector<std::string>> text_list(std::string_view key);

// A record (or list of records) read by its owner's reader.
template <class T>
Param<T> record(std::string_view key, ValueReader<T> reader) {
  return {{key, true, &detail::read_required<T, detail::read_by<T>>, detail::erase(reader)}};
}
template <class T, class E>
Param<T> record(std::string_view key, ListOf<E> list) {
  static_assert(std::is_same_v<T, std::vector<E>>, "a list of E is read as a std::vector<E>");
  return {{key, true, &detail::read_required<T, detail::read_list_by<E>>, detail::erase(list.element)}};
}
template <class T>
OptionalParam<T> optional_record(std::string_view key, ValueReader<T> reader) {
  return {{key, false, &detail::read_optional<T, detail::read_by<T>>, detail::erase(reader)}};
}
template <class T, class E>
OptionalParam<T> optional_record(std::string_view key, ListOf<E> list) {
  static_assert(std::is_same_v<T, std::vector<E>>, "a list of E is read as a std::vector<E>");
  return {{key, false, &detail::read_optional<T, detail::read_list_by<E>>, detail::erase(list.element)}};
}

// A param read into a member of the record a body takes, the member named by its pointer:
//   field<&LoginRequest::client_id>("clientId")            a built-in kind, from the member's type
//   field<&ZipUploadRequest::items>(record<...>("items", ...))  any param of the member's type
template <auto Member>
struct MemberOf;
template <class Record, class T, T Record::*Member>
struct MemberOf<Member> {
  using record_type = Record;
  using value_type = T;
};

template <auto Member>
struct Field {
  ParamInfo info;
};

template <auto Member, class P>
requires requires {
  typename P::value_type;
}
Field<Member> field(P param) {
  static_assert(std::is_same_v<typename P::value_type, typename MemberOf<Member>::value_type>,
                "the param reads the member's type");
  return {param.info};
}

// The built-in kind of each member type.
template <auto Member>
Field<Member> field(std::string_view key) {
  using T = typename MemberOf<Member>::value_type;
  if constexpr (std::is_same_v<T, std::string>) {
    return {text(key).info};
  } else if constexpr (std::is_same_v<T, std::optional<std::string>>) {
    return {optional_text(key).info};
  } else if constexpr (std::is_same_v<T, bool>) {
    return {boolean(key).info};
  } else if constexpr (std::is_same_v<T, std::optional<bool>>) {
    return {optional_boolean(key).info};
  } else if constexpr (std::is_same_v<T, uint32_t>) {
    return {u32(key).info};
  } else if constexpr (std::is_same_v<T, std::optional<uint32_t>>) {
    return {optional_u32(key).info};
  } else if constexpr (std::is_same_v<T, uint64_t>) {
    return {u64(key).info};
  } else if constexpr (std::is_same_v<T, std::optional<uint64_t>>) {
    return {optional_u64(key).info};
  } else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
    return {text_list(key).info};
  } else {
    static_assert(sizeof(T) == 0, "no built-in kind reads this type: give the field its param");
  }
}

}  // namespace arg

// Reads `param`'s argument into `out`: the whole argument error when it cannot.
std::optional<std::string> read_arg(const CommandArgs& args, const arg::ParamInfo& param, ArgValue& out);

// Reads every param in order into the value at the same place, stopping at the first that cannot
// be read: its error.
std::optional<std::string> read_args(const CommandArgs& args, std::span<const arg::ParamInfo> params,
                                     std::span<ArgValue> values);

namespace arg {

template <class T>
ArgResult<T> read(const CommandArgs& args, const Param<T>& param) {
  ArgValue value;
  if (auto error = read_arg(args, param.info, value)) return std::unexpected(std::move(*error));
  return std::move(value.get<T>());
}
template <class T>
ArgResult<std::optional<T>> read(const CommandArgs& args, const OptionalParam<T>& param) {
  ArgValue value;
  if (auto error = read_arg(args, param.info, value)) return std::unexpected(std::move(*error));
  return std::move(value.get<std::optional<T>>());
}

}  // namespace arg

}  // namespace brivanta::shell
