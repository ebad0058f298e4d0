// Calling commands the way the bridge does, and waiting for the reply.
//
//   class MyCommands : public ::testing::Test, protected testing::CountedCalls {
//     testing::FakeApp app;  ...
//   };
//   Invocation r = invoke(app, services, "list_items", {{"libraryId", "x"}});
//   ASSERT_TRUE(r.result);  EXPECT_EQ(*r.result, nlohmann::json::array());
//
// Each call's replies are counted for the whole test, and the fixture checks that every call got
// exactly one once no reply can come any more (see CountedCalls).
#pragma once
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "shell/command_dispatch.h"
#include "shell/command_services.h"
#include "shell/commands.h"

namespace brivanta::testing {

struct Invocation {
  shell::CommandResult result = std::unexpected(std::string("no reply"));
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

// A base of the fixtures whose tests call commands: it keeps every call's recorder of the test,
// and its destructor checks that each got exactly one reply. A base is destroyed after the
// fixture's members, the FakeApp among them, whose run time has stopped and joined its threads by
// then: a second reply, however late, has come or never will.
class CountedCalls {
 public:
  CountedCalls() { current() = this; }
  ~CountedCalls() {
    current() = nullptr;
    for (const auto& [name, recorder] : calls_) EXPECT_EQ(recorder.replies(), 1) << "replies to " << name;
  }
  CountedCalls(const CountedCalls&) = delete;
  CountedCalls& operator=(const CountedCalls&) = delete;

  // The fixture of the running test (none outside a test of such a fixture).
  static CountedCalls*& current() {
    static CountedCalls* fixture = nullptr;
    return fixture;
  }
  void count(std::string name, const ReplyRecorder& recorder) { calls_.emplace_back(std::move(name), recorder); }

 private:
  std::vector<std::pair<std::string, ReplyRecorder>> calls_;
};

// Dispatches through `dispatch` (the program's dispatch_command unless a table is given) and
// waits for the first reply; the fixture goes on counting the call's replies.
inline Invocation invoke_with(const std::function<void(shell::CommandCall)>& dispatch, const std::string& name,
                              nlohmann::json args = nlohmann::json::object(), const std::string& window = "main") {
  ReplyRecorder recorder;
  if (CountedCalls* fixture = CountedCalls::current()) {
    fixture->count(name, recorder);
  } else {
    ADD_FAILURE() << "invoke(" << name << ") from a fixture that does not derive from testing::CountedCalls";
  }
  shell::CommandCall call;
  call.name = name;
  call.args = std::move(args);
  call.window_label = window;
  call.reply = recorder.reply();
  dispatch(std::move(call));
  const bool before = recorder.replies() > 0;
  recorder.wait();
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
