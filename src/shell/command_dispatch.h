// The machinery of the command table: rows made of a name, a kind, the argument params
// in reading order and a body, and the dispatcher that runs them.
//
// A row is one line of the table:
//   sync_command("debug_log", args(arg::text("message")),
//                [](CommandContext&, std::string message) { return debug_log(message); }),
// A body takes the context and then one parameter per argument param, in order. It returns a
// CommandResult, an std::expected<T, std::string> (T: void, a JSON value, JsonText or anything
// JSON can hold), or a plain value; async bodies may also return an asio::awaitable of any of these.
// An async body may keep references to its context and its parameters while it is suspended: the
// call owns them until the body's awaitable has ended.
#pragma once
#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include <concepts>
#include <cstddef>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/app_handle.h"
#include "shell/command_args.h"
#include "shell/commands.h"

namespace brivanta {
namespace asio = boost::asio;
}  // namespace brivanta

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

// A row's own code, given its body and the values of its params in reading order. Plain
// functions: the reading, the task and the replies are the dispatcher's, shared by every row.
using SyncRun = CommandResult (*)(const void* body, CommandContext& ctx, std::span<ArgValue> values);
// Runs the body, inside the task; a body that does not answer an awaitable has ended when it returns.
using AsyncRun = asio::awaitable<CommandResult> (*)(const void* body, CommandContext& ctx, std::span<ArgValue> values);

struct CommandRow {
  std::string_view name;
  CommandKind kind;
  std::vector<arg::ParamInfo> params;  // in reading order
  std::shared_ptr<const void> body;    // null for a body without state (made where it runs)
  SyncRun run_sync = nullptr;          // sync rows
  AsyncRun run_async = nullptr;        // async rows

  // Reads the arguments as the row does before its body, and runs nothing: the argument error, or none.
  std::optional<std::string> check_args(const CommandArgs& a) const;
};

// Matches `call.name` exactly against `table` and runs the row; replies exactly once, also when
// the body throws (with the exception's text as the failure).
void dispatch_from_table(std::span<const CommandRow> table, platform::AppHandle& app, CommandServicesPtr services,
                         CommandCall call);

std::string command_not_found(std::string_view name);

// A row's params: how each is read, and the types of their values for the body, which takes one
// parameter per param, in order.
template <class... Values>
struct ArgList {
  std::vector<arg::ParamInfo> params;

  template <class Body>
  static decltype(auto) call(const Body& body, CommandContext& ctx, std::span<ArgValue> values) {
    return call_in_order(body, ctx, values, std::index_sequence_for<Values...>{});
  }

 private:
  // Each value as an rvalue of its slot: a body that takes a reference sees the value the
  // caller's frame owns.
  template <class Body, std::size_t... I>
  static decltype(auto) call_in_order(const Body& body, CommandContext& ctx,
                                      [[maybe_unused]] std::span<ArgValue> values, std::index_sequence<I...>) {
    return body(ctx, std::move(values[I].template get<Values>())...);
  }
};

template <class... Params>
ArgList<typename Params::value_type...> args(Params... params) {
  return {{params.info...}};
}

// A row's params read into the members of one record, which the body takes whole: each argument
// is declared once, as its key and the member it fills.
//   into<LoginRequest>(arg::field<&LoginRequest::client_id>("clientId"), ...),
//   [](CommandContext& c, LoginRequest request) { ... }
template <class Record, auto... Members>
struct RecordArgs {
  std::vector<arg::ParamInfo> params;

  template <class Body>
  static decltype(auto) call(const Body& body, CommandContext& ctx, std::span<ArgValue> values) {
    Record record{};
    fill(record, values, std::index_sequence_for<decltype(Members)...>{});
    return body(ctx, std::move(record));
  }

 private:
  template <std::size_t... I>
  static void fill(Record& record, [[maybe_unused]] std::span<ArgValue> values, std::index_sequence<I...>) {
    ((record.*Members = std::move(values[I].template get<typename arg::MemberOf<Members>::value_type>())), ...);
  }
};

template <class Record, auto... Members>
RecordArgs<Record, Members...> into(arg::Field<Members>... fields) {
  static_assert((std::is_same_v<typename arg::MemberOf<Members>::record_type, Record> && ...),
                "every field is a member of the record");
  return {{fields.info...}};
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

// A JSON value as a result. Out of line: the conversion to the ordered value is a large template.
CommandResult json_result(nlohmann::json value);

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
      return json_result(nullptr);
    } else if constexpr (std::is_same_v<typename V::value_type, JsonText>) {
      return json_text_value(std::move(*r));
    } else {
      return json_result(nlohmann::json(std::move(*r)));
    }
  } else {
    return json_result(nlohmann::json(std::forward<R>(r)));
  }
}

// A body without state is made where it runs (the table's rows are such); one with state (a
// test's capturing lambda) is kept in its row.
template <class Body>
constexpr bool stateless_body = (std::is_empty_v<Body> && std::is_default_constructible_v<Body>);

template <class Body>
std::shared_ptr<const void> keep_body(Body body) {
  if constexpr (stateless_body<Body>) {
    return nullptr;
  } else {
    return std::make_shared<const Body>(std::move(body));
  }
}

template <class Body>
const Body& body_of(const void* kept) {
  if constexpr (stateless_body<Body>) {
    // Static: an awaitable the body answers may outlive this call.
    static const Body body{};
    return body;
  } else {
    return *static_cast<const Body*>(kept);
  }
}

// `List` (an ArgList or a RecordArgs) hands the values to the body.
template <class Body, class List>
CommandResult run_sync_row(const void* kept, CommandContext& ctx, std::span<ArgValue> values) {
  const Body& body = body_of<Body>(kept);
  const auto call = [&]() -> decltype(auto) { return List::call(body, ctx, values); };
  if constexpr (std::is_void_v<decltype(call())>) {
    call();
    return json_result(nullptr);
  } else {
    return to_command_result(call());
  }
}

// The result of a body that has already ended, as the awaitable every async row answers.
asio::awaitable<CommandResult> ready_result(CommandResult result);

// A body's awaitable as one of a CommandResult: a coroutine per result type, not per row.
template <class T>
asio::awaitable<CommandResult> await_result(asio::awaitable<T> pending) {
  if constexpr (std::is_void_v<T>) {
    co_await std::move(pending);
    co_return json_result(nullptr);
  } else {
    co_return to_command_result(co_await std::move(pending));
  }
}
inline asio::awaitable<CommandResult> await_result(asio::awaitable<CommandResult> pending) {
  return pending;
}
// The table's own result types, compiled once in command_results.cpp.
extern template asio::awaitable<CommandResult> await_result(asio::awaitable<void>);
extern template asio::awaitable<CommandResult> await_result(asio::awaitable<std::expected<JsonText, std::string>>);

template <class Body, class List>
asio::awaitable<CommandResult> run_async_row(const void* kept, CommandContext& ctx, std::span<ArgValue> values) {
  const Body& body = body_of<Body>(kept);
  const auto call = [&]() -> decltype(auto) { return List::call(body, ctx, values); };
  using R = decltype(call());
  if constexpr (is_awaitable<R>::value) {
    return await_result(call());
  } else if constexpr (std::is_void_v<R>) {
    call();
    return ready_result(json_result(nullptr));
  } else {
    return ready_result(to_command_result(call()));
  }
}

}  // namespace detail

// What a row's params may be given as: args(...) or into<Record>(...).
template <class List>
concept ParamList = requires(List list) {
  { list.params } -> std::convertible_to<std::vector<arg::ParamInfo>>;
};

template <ParamList List, class Body>
CommandRow sync_command(std::string_view name, List list, Body body) {
  return {name,
          CommandKind::Sync,
          std::move(list.params),
          detail::keep_body(std::move(body)),
          &detail::run_sync_row<Body, List>,
          nullptr};
}

template <class Body>
CommandRow sync_command(std::string_view name, Body body) {
  return sync_command(name, ArgList<>{}, std::move(body));
}

template <ParamList List, class Body>
CommandRow async_command(std::string_view name, List list, Body body) {
  return {name,
          CommandKind::Async,
          std::move(list.params),
          detail::keep_body(std::move(body)),
          nullptr,
          &detail::run_async_row<Body, List>};
}

template <class Body>
CommandRow async_command(std::string_view name, Body body) {
  return async_command(name, ArgList<>{}, std::move(body));
}

}  // namespace brivanta::shell
