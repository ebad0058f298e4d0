// The machinery of the command table: rows made of a name, a kind, the argument specifications
// in reading order and a body, and the dispatcher that runs them.
//
// A row is one line of the table:
//   sync_command("debug_log", args(arg::text("message")),
//                [](CommandContext&, std::string message) { return debug_log(message); }),
// A body takes the context and then one parameter per argument param, in order. It returns a
// CommandResult, an std::expected<T, std::string> (T: void, a JSON value, JsonText or anything
// JSON can hold), or a plain value; async bodies may also return an asio::awaitable of any of these.
#pragma once
#include <nlohmann/json.hpp>

#include <exception>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "platform/app_handle.h"
#include "shell/command_args.h"
#include "shell/commands.h"
#include "support/runtime.h"

namespace brivanta::shell {

enum class CommandKind {
  Sync,   // runs inside the dispatcher, on the user-interface thread
  Async,  // runs as a task on the run time
};

// What a body gets besides its arguments: the injected values.
struct CommandContext {
  platform::AppHandle& app;
  CommandServicesPtr services;  // never null
  std::string window_label;     // the calling window
};

struct CommandRow {
  std::string_view name;
  CommandKind kind;
  // Reads the arguments and runs the body (sync rows).
  std::function<CommandResult(CommandContext&, const CommandArgs&)> run_sync;
  // Reads the arguments and runs the body inside a task (async rows).
  std::function<asio::awaitable<CommandResult>(CommandContext, std::string, nlohmann::json)> run_async;
  // Reads the arguments as the row does before its body, and runs nothing: the argument error, or none.
  std::function<std::optional<std::string>(const CommandArgs&)> check_args;
};

// Matches `call.name` exactly against `table` and runs the row; replies exactly once, also when
// the body throws (with the exception's text as the failure).
void dispatch_from_table(std::span<const CommandRow> table, platform::AppHandle& app, CommandServicesPtr services,
                         CommandCall call);

std::string command_not_found(std::string_view name);

template <class... Params>
std::tuple<Params...> args(Params... params) {
  return {std::move(params)...};
}

namespace detail {

template <class T>
struct is_awaitable : std::false_type {};
template <class T, class E>
struct is_awaitable<asio::awaitable<T, E>> : std::true_type {};

template <class T>
struct is_expected : std::false_type {};
template <class T, class E>
struct is_expected<std::expected<T, E>> : std::true_type {};

template <class R>
CommandResult to_command_result(R&& r) {
  using V = std::remove_cvref_t<R>;
  if constexpr (std::is_same_v<V, CommandResult>) {
    return std::forward<R>(r);
  } else if constexpr (std::is_same_v<V, JsonText>) {
    return json_text_value(std::forward<R>(r));
  } else if constexpr (is_expected<V>::value) {
    if (!r) return std::unexpected(std::string(r.error()));
    if constexpr (std::is_void_v<typename V::value_type>) {
      return nlohmann::json(nullptr);
    } else if constexpr (std::is_same_v<typename V::value_type, JsonText>) {
      return json_text_value(std::move(*r));
    } else {
      return nlohmann::json(std::move(*r));
    }
  } else {
    return nlohmann::json(std::forward<R>(r));
  }
}

// Reads every param in order, stopping at the first that cannot be read.
template <class... Params, std::size_t... I>
ArgResult<std::tuple<typename Params::value_type...>> read_args(const CommandArgs& a,
                                                                const std::tuple<Params...>& params,
                                                                std::index_sequence<I...>) {
  std::tuple<std::optional<typename Params::value_type>...> values;
  std::optional<std::string> error;
  [[maybe_unused]] auto read_one = [&](const auto& param, auto& slot) {
    auto r = arg::read(a, param);
    if (!r) {
      error = std::move(r.error());
      return false;
    }
    slot.emplace(std::move(*r));
    return true;
  };
  // && evaluates left to right and stops at the first failure.
  (void)(read_one(std::get<I>(params), std::get<I>(values)) && ...);
  if (error) return std::unexpected(std::move(*error));
  return std::tuple<typename Params::value_type...>{std::move(*std::get<I>(values))...};
}

template <class Body, class Values>
decltype(auto) call_body(const Body& body, CommandContext& ctx, Values&& values) {
  return std::apply([&](auto&&... v) -> decltype(auto) { return body(ctx, std::move(v)...); },
                    std::forward<Values>(values));
}

template <class Body, class... Params>
CommandResult run_sync_row(const Body& body, const std::tuple<Params...>& params, CommandContext& ctx,
                           const CommandArgs& a) {
  auto values = read_args(a, params, std::index_sequence_for<Params...>{});
  if (!values) return std::unexpected(std::move(values.error()));
  using R = decltype(call_body(body, ctx, std::move(*values)));
  if constexpr (std::is_void_v<R>) {
    call_body(body, ctx, std::move(*values));
    return nlohmann::json(nullptr);
  } else {
    return to_command_result(call_body(body, ctx, std::move(*values)));
  }
}

// Parameters by value: the task's frame owns its copies of everything it uses.
template <class Body, class... Params>
asio::awaitable<CommandResult> run_async_row(Body body, std::tuple<Params...> params, CommandContext ctx,
                                             std::string name, nlohmann::json args_json) {
  const CommandArgs a(name, args_json);
  auto values = read_args(a, params, std::index_sequence_for<Params...>{});
  if (!values) co_return std::unexpected(std::move(values.error()));
  using R = decltype(call_body(body, ctx, std::move(*values)));
  if constexpr (is_awaitable<R>::value) {
    using V = typename R::value_type;
    if constexpr (std::is_void_v<V>) {
      co_await call_body(body, ctx, std::move(*values));
      co_return nlohmann::json(nullptr);
    } else {
      co_return to_command_result(co_await call_body(body, ctx, std::move(*values)));
    }
  } else if constexpr (std::is_void_v<R>) {
    call_body(body, ctx, std::move(*values));
    co_return nlohmann::json(nullptr);
  } else {
    co_return to_command_result(call_body(body, ctx, std::move(*values)));
  }
}

template <class... Params>
std::function<std::optional<std::string>(const CommandArgs&)> args_checker(std::tuple<Params...> params) {
  return [params = std::move(params)](const CommandArgs& a) -> std::optional<std::string> {
    auto values = read_args(a, params, std::index_sequence_for<Params...>{});
    if (!values) return std::move(values.error());
    return std::nullopt;
  };
}

}  // namespace detail

template <class... Params, class Body>
CommandRow sync_command(std::string_view name, std::tuple<Params...> params, Body body) {
  CommandRow row{name, CommandKind::Sync, {}, {}, detail::args_checker(params)};
  row.run_sync = [body = std::move(body), params = std::move(params)](CommandContext& ctx, const CommandArgs& a) {
    return detail::run_sync_row(body, params, ctx, a);
  };
  return row;
}

template <class Body>
CommandRow sync_command(std::string_view name, Body body) {
  return sync_command(name, std::tuple<>{}, std::move(body));
}

template <class... Params, class Body>
CommandRow async_command(std::string_view name, std::tuple<Params...> params, Body body) {
  CommandRow row{name, CommandKind::Async, {}, {}, detail::args_checker(params)};
  row.run_async = [body = std::move(body), params = std::move(params)](CommandContext ctx, std::string command,
                                                                       nlohmann::json a) {
    return detail::run_async_row(body, params, std::move(ctx), std::move(command), std::move(a));
  };
  return row;
}

template <class Body>
CommandRow async_command(std::string_view name, Body body) {
  return async_command(name, std::tuple<>{}, std::move(body));
}

}  // namespace brivanta::shell
