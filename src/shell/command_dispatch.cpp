#include "shell/command_dispatch.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/runtime.h"

namespace brivanta::shell {
namespace {

std::string exception_text(std::exception_ptr e, std::string_view command) {
  try {
    std::rethrow_exception(std::move(e));
  } catch (const std::exception& ex) {
    return ex.what();
  } catch (...) {
    // Not a std::exception: no text of its own, and the command's name below stands for it.
  }
  std::string text = "command ";
  text.append(command).append(" failed");
  return text;
}

asio::awaitable<void> run_async_call(const CommandRow* row, CommandContext ctx, std::string name, nlohmann::json args,
                                     CommandReply reply) {
  CommandResult result;
  std::exception_ptr failure;
  try {
    // This frame owns the context, the argument values and the body until the body's awaitable
    // has ended: a suspended body may hold references to any of them.
    const std::shared_ptr<const void> body = row->body;
    std::vector<ArgValue> values(row->params.size());
    if (auto error = read_args(CommandArgs(name, args), row->params, values)) {
      result = std::unexpected(std::move(*error));
    } else {
      result = co_await row->run_async(body.get(), ctx, values);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) result = std::unexpected(exception_text(failure, name));
  reply(std::move(result));
}

}  // namespace

std::optional<std::string> CommandRow::check_args(const CommandArgs& a) const {
  std::vector<ArgValue> values(params.size());
  return read_args(a, params, values);
}

std::string command_not_found(std::string_view name) {
  std::string text = "command ";
  text.append(name).append(" not found");
  return text;
}

void dispatch_from_table(std::span<const CommandRow> table, platform::AppHandle& app, CommandServicesPtr services,
                         CommandCall call) {
  // Byte-for-byte comparison: no case folding, no trimming.
  auto it = std::find_if(table.begin(), table.end(), [&](const CommandRow& r) { return r.name == call.name; });
  if (it == table.end()) {
    call.reply(std::unexpected(command_not_found(call.name)));
    return;
  }
  const CommandRow* row = &*it;
  CommandContext ctx{app, std::move(services), std::move(call.window_label)};

  if (row->kind == CommandKind::Sync) {
    CommandResult result;
    try {
      std::vector<ArgValue> values(row->params.size());
      if (auto error = read_args(CommandArgs(call.name, call.args), row->params, values)) {
        result = std::unexpected(std::move(*error));
      } else {
        result = row->run_sync(row->body.get(), ctx, values);
      }
    } catch (...) {
      result = std::unexpected(exception_text(std::current_exception(), call.name));
    }
    call.reply(std::move(result));
    return;
  }

  // The row lives in a table that outlives every task; everything else is the task's own copy.
  app.runtime().spawn([row, ctx = std::move(ctx), name = std::move(call.name), args = std::move(call.args),
                       reply = std::move(call.reply)]() mutable {
    return run_async_call(row, std::move(ctx), std::move(name), std::move(args), std::move(reply));
  });
}

}  // namespace brivanta::shell
