// What bodies answer, as the CommandResult the dispatcher replies with: the JSON text marker and
// the conversions the rows share. Apart from the dispatcher, so that neither file is a long compile.
#include "shell/command_dispatch.h"

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <expected>
#include <string>
#include <utility>

#include "shell/commands.h"
#include "support/json_text.h"

namespace brivanta::shell {

namespace {
// "J": a subtype no other binary value of the program uses.
constexpr std::uint64_t JSON_TEXT_SUBTYPE = 0x4A;
}  // namespace

nlohmann::ordered_json json_text_value(JsonText text) {
  // The marker, then the text as a string value: the text is moved, never copied.
  nlohmann::ordered_json::array_t value;
  value.reserve(2);
  value.push_back(nlohmann::ordered_json::binary({}, JSON_TEXT_SUBTYPE));
  value.emplace_back(std::move(text.text));
  return nlohmann::ordered_json(std::move(value));
}

const std::string* json_text_of(const nlohmann::ordered_json& value) {
  if (!value.is_array() || value.size() != 2 || !value[0].is_binary() || !value[1].is_string()) return nullptr;
  const auto& marker = value[0].get_binary();
  if (!marker.has_subtype() || marker.subtype() != JSON_TEXT_SUBTYPE) return nullptr;
  return value[1].get_ptr<const std::string*>();
}

std::string* json_text_of(nlohmann::ordered_json& value) {
  return const_cast<std::string*>(json_text_of(std::as_const(value)));
}

CommandResult detail::json_result(nlohmann::json value) {
  return value;
}

asio::awaitable<CommandResult> detail::ready_result(CommandResult result) {
  co_return result;
}

template asio::awaitable<CommandResult> detail::await_result(asio::awaitable<void>);
template asio::awaitable<CommandResult> detail::await_result(asio::awaitable<std::expected<JsonText, std::string>>);

}  // namespace brivanta::shell
