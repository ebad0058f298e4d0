// Calling commands the way the bridge does, and waiting for the one reply.
//
//   Invocation r = invoke(app, "list_items", {{"libraryId", "x"}});
//   ASSERT_TRUE(r.result);  EXPECT_EQ(*r.result, nlohmann::json::array());
#pragma once
#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>

#include "shell/command_dispatch.h"
#include "shell/command_services.h"
#include "shell/commands.h"

namespace brivanta::testing {

struct Invocation {
  shell::CommandResult result = std::unexpected(std::string("no reply"));
  int replies = 0;                     // how many replies arrived (exactly 1 expected)
  bool replied_before_return = false;  // the reply came inside dispatch_command
  std::thread::id reply_thread;
};

// Records every reply of one call.
class ReplyRecorder {
 public:
  shell::CommandReply reply() {
    return [state = state_](shell::CommandResult r) {
      std::lock_guard lock(state->mutex);
      ++state->replies;
      state->result = std::move(r);
      state->thread = std::this_thread::get_id();
      state->cv.notify_all();
    };
  }
  int replies() const {
    std::lock_guard lock(state_->mutex);
    return state_->replies;
  }
  bool wait(std::chrono::milliseconds timeout = std::chrono::seconds(10)) const {
    std::unique_lock lock(state_->mutex);
    return state_->cv.wait_for(lock, timeout, [&] { return state_->replies > 0; });
  }
  Invocation snapshot() const {
    std::lock_guard lock(state_->mutex);
    Invocation out;
    out.result = state_->result;
    out.replies = state_->replies;
    out.reply_thread = state_->thread;
    return out;
  }

 private:
  struct State {
    mutable std::mutex mutex;
    std::condition_variable cv;
    int replies = 0;
    shell::CommandResult result = std::unexpected(std::string("no reply"));
    std::thread::id thread;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

// Dispatches through `dispatch` (the program's dispatch_command unless a table is given) and
// waits for the reply; then waits a little longer so that a second reply would be seen.
inline Invocation invoke_with(const std::function<void(shell::CommandCall)>& dispatch, const std::string& name,
                              nlohmann::json args = nlohmann::json::object(), const std::string& window = "main") {
  ReplyRecorder recorder;
  shell::CommandCall call;
  call.name = name;
  call.args = std::move(args);
  call.window_label = window;
  call.reply = recorder.reply();
  dispatch(std::move(call));
  const bool before = recorder.replies() > 0;
  recorder.wait();
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  Invocation out = recorder.snapshot();
  out.replied_before_return = before;
  return out;
}

// The program's services over a state of their own, for one test (none shares another's).
inline std::shared_ptr<shell::CommandServices> own_services() {
  return std::make_shared<shell::CommandServices>(shell::default_command_services());
}

inline Invocation invoke(platform::AppHandle& app, const shell::CommandServicesPtr& services, const std::string& name,
                         nlohmann::json args = nlohmann::json::object(), const std::string& window = "main") {
  return invoke_with([&](shell::CommandCall c) { shell::dispatch_command(app, services, std::move(c)); }, name,
                     std::move(args), window);
}

inline Invocation invoke_table(std::span<const shell::CommandRow> table, platform::AppHandle& app,
                               const shell::CommandServicesPtr& services, const std::string& name,
                               nlohmann::json args = nlohmann::json::object(), const std::string& window = "main") {
  return invoke_with([&](shell::CommandCall c) { shell::dispatch_from_table(table, app, services, std::move(c)); },
                     name, std::move(args), window);
}

}  // namespace brivanta::testing
