/*
 * Tests how a command call finds its row in a table by name, reads the arguments in order, runs
 * the body and sends exactly one reply. sync_command rows reply within the dispatching call on the
 * caller's thread. async_command rows read their arguments and run on the app's run time, and
 * their bodies may be coroutines that suspend. A shared body_runs counter shows that no body runs
 * after a lookup or argument failure. Other tests check how failures and exceptions become
 * replies, what a suspended body keeps alive, and that concurrent calls never mix their replies.
 */
#include "shell/command_dispatch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <stdexcept>

#include "fake_app.h"
#include "invoke.h"

namespace brivanta::shell {
namespace {

using nlohmann::json;
using testing::FakeApp;
using testing::invoke_table;

// A table exercising the machinery: several kinds of arguments, throwing bodies, both kinds.
std::vector<CommandRow> test_table(std::atomic<int>& body_runs) {
  // The row lambdas capture body_runs by reference, so the counter must outlive the returned
  // table.
  return {
      sync_command(
          "echo", args(arg::text("a"), arg::text("b"), arg::optional_u32("n"), arg::boolean("flag")),
          [&](CommandContext& c, std::string a, std::string b, std::optional<uint32_t> n, bool flag) {
            ++body_runs;
            return json{
                {"a", a}, {"b", b}, {"n", n ? json(*n) : json(nullptr)}, {"flag", flag}, {"window", c.window_label}};
          }),
      async_command("echo_async", args(arg::text("a"), arg::optional_text("b")),
                    [&](CommandContext& c, std::string a, std::optional<std::string> b) {
                      ++body_runs;
                      return json{{"a", a}, {"b", b ? json(*b) : json(nullptr)}, {"window", c.window_label}};
                    }),
      async_command("awaiting", args(arg::u64("n")),
                    [](CommandContext& c, uint64_t n) -> asio::awaitable<uint64_t> {
                      // Awaiting an empty blocking job makes the body suspend and resume before it
                      // returns, so the awaitable path is exercised; an argument of 21 gives 42.
                      co_await c.app.runtime().run_blocking([] {});
                      co_return n * 2;
                    }),
      sync_command("fails",
                   [](CommandContext&) -> std::expected<void, std::string> {
                     // A body returning an expected error has its text sent as the failure reply
                     // unchanged.
                     return std::unexpected(std::string("Falha própria"));
                   }),
      sync_command("throws", [](CommandContext&) -> json { throw std::runtime_error("boom"); }),
      async_command("throws_async", [](CommandContext&) -> json { throw std::runtime_error("async boom"); }),
      async_command("throws_awaiting",
                    [](CommandContext&) -> asio::awaitable<void> {
                      // The co_return makes this lambda a coroutine, so the throw comes out of the
                      // coroutine body and not out of the call that starts it; its message must
                      // still reach the reply.
                      throw std::logic_error("coroutine boom");
                      co_return;
                    }),
      sync_command("nothing", [](CommandContext&) {}),
  };
}

class Dispatch : public ::testing::Test, protected testing::CountedCalls {
 protected:
  // Declared before table, because test_table keeps a reference to it and members are initialized
  // in declaration order.
  std::atomic<int> body_runs{0};
  std::vector<CommandRow> table = test_table(body_runs);
  FakeApp app;
  // A shared pointer; later tests compare its use_count to see whether a running call holds the
  // services.
  CommandServicesPtr services = testing::own_services();
};

// Case, leading or trailing space, a prefix, a trailing newline and the empty name all fail the
// lookup with the same "not found" text.
TEST_F(Dispatch, NamesMatchByteForByte) {
  for (std::string name : {"Echo", "echo ", " echo", "ECHO", "ech", "echo\n", ""}) {
    auto r = invoke_table(table, app, services, name, {{"a", "1"}, {"b", "2"}, {"flag", true}});
    ASSERT_FALSE(r.result) << name;
    EXPECT_EQ(r.result.error(), "command " + name + " not found");
  }
  EXPECT_EQ(body_runs, 0);
}

// Arguments are read in declaration order a, b, n, flag, and the first that fails is reported. For
// example, with "b" missing and "flag":"yes" the error names "b", since "b" is read first.
TEST_F(Dispatch, FirstArgumentThatCannotBeReadNamesTheError) {
  struct Case {
    json args;
    std::string error;
  };
  const auto missing = [](const char* key) { return argument_error("echo", key, missing_key_reason("echo", key)); };
  const std::vector<Case> cases = {
      {json::object(), missing("a")},
      {{{"b", "2"}, {"flag", true}}, missing("a")},
      {{{"a", "1"}, {"flag", "yes"}}, missing("b")},
      {{{"a", "1"}, {"b", "2"}, {"n", -1}}, argument_error("echo", "n", "invalid value: integer `-1`, expected u32")},
      {{{"a", "1"}, {"b", "2"}, {"n", 1}}, missing("flag")},
      {{{"a", "1"}, {"b", "2"}, {"flag", "true"}},
       argument_error("echo", "flag", "invalid type: string \"true\", expected a boolean")},
      {{{"a", 1}, {"b", 2}}, argument_error("echo", "a", "invalid type: integer `1`, expected a string")},
  };
  for (const auto& c : cases) {
    auto r = invoke_table(table, app, services, "echo", c.args);
    ASSERT_FALSE(r.result) << c.args;
    EXPECT_EQ(r.result.error(), c.error);
    // check_args reads the arguments without running the body and gives the same text the call
    // would, or nullopt when all are readable.
    EXPECT_EQ(table[0].check_args(CommandArgs("echo", c.args)), c.error) << "the check answers what the call does";
  }
  EXPECT_EQ(table[0].check_args(CommandArgs("echo", {{"a", "1"}, {"b", "2"}, {"flag", true}})), std::nullopt);
  EXPECT_EQ(body_runs, 0) << "no body runs after an argument error, nor for a check";
}

TEST_F(Dispatch, NullAndMissingOptionalsAreNotGiven) {
  // null sets "n" to null, while the string is only a marker that leaves "n" out; both must reach
  // the body as an empty optional.
  for (const json& n : {json(nullptr), json("absent")}) {
    json args = {{"a", "x"}, {"b", "y"}, {"flag", false}};
    if (!n.is_string()) args["n"] = n;
    // The sixth argument is the window label, which the body echoes as "window".
    auto r = invoke_table(table, app, services, "echo", args, "office-save");
    ASSERT_TRUE(r.result) << r.result.error();
    EXPECT_EQ(*r.result, (json{{"a", "x"}, {"b", "y"}, {"n", nullptr}, {"flag", false}, {"window", "office-save"}}));
  }
  auto r = invoke_table(table, app, services, "echo", {{"a", "x"}, {"b", "y"}, {"n", 4294967295u}, {"flag", true}});
  ASSERT_TRUE(r.result);
  EXPECT_EQ((*r.result)["n"], 4294967295u);
}

TEST_F(Dispatch, SyncRowsReplyInsideTheCallAndAsyncRowsOnTheRunTime) {
  auto sync = invoke_table(table, app, services, "echo", {{"a", "1"}, {"b", "2"}, {"flag", true}});
  EXPECT_TRUE(sync.replied_before_return);
  EXPECT_EQ(sync.reply_thread, std::this_thread::get_id());

  auto async = invoke_table(table, app, services, "echo_async", {{"a", "1"}}, "main");
  ASSERT_TRUE(async.result);
  EXPECT_EQ(*async.result, (json{{"a", "1"}, {"b", nullptr}, {"window", "main"}}));
  EXPECT_NE(async.reply_thread, std::this_thread::get_id());

  auto bad = invoke_table(table, app, services, "echo_async", {{"b", "x"}});
  EXPECT_EQ(bad.result.error(), argument_error("echo_async", "a", missing_key_reason("echo_async", "a")));
  // Even an argument error of an async row is replied from the run time's thread, since the
  // reading happens inside the task.
  EXPECT_NE(bad.reply_thread, std::this_thread::get_id()) << "async rows read their arguments in the task";

  auto awaited = invoke_table(table, app, services, "awaiting", {{"n", 21}});
  ASSERT_TRUE(awaited.result);
  EXPECT_EQ(*awaited.result, 42);
}

// The latch keeps the body waiting, so dispatch_from_table must already have returned while no
// reply exists; releasing it lets exactly the one reply arrive.
TEST_F(Dispatch, AsyncCallReturnsBeforeTheBodyFinishes) {
  std::latch release(1);
  std::vector<CommandRow> blocking = {async_command("wait", [&](CommandContext&) {
    release.wait();
    return json("done");
  })};
  testing::ReplyRecorder recorder;
  CommandCall call{"wait", json::object(), "main", recorder.reply()};
  dispatch_from_table(blocking, app, services, std::move(call));
  EXPECT_EQ(recorder.replies(), 0);
  release.count_down();
  ASSERT_TRUE(recorder.wait());
  EXPECT_EQ(*recorder.snapshot().result, "done");
}

// Counts its living instances: shows whether an argument value is still held for its body.
struct Probe {
  static inline std::atomic<int> living{0};
  Probe() { ++living; }
  Probe(const Probe&) { ++living; }
  ~Probe() { --living; }
};

ValueResult<Probe> read_probe(const json&) {
  return Probe{};
}

TEST_F(Dispatch, SuspendedAsyncBodyKeepsItsContextAndArguments) {
  std::latch suspended(1);
  std::latch resume(1);
  // Reference parameters: the body uses what the call owns, after it has been suspended.
  std::vector<CommandRow> rows = {
      async_command("suspends", args(arg::text("text"), arg::record<Probe>("probe", read_probe)),
                    [&](CommandContext& c, const std::string& text, const Probe&) -> asio::awaitable<json> {
                      co_await c.app.runtime().run_blocking([&] {
                        suspended.count_down();
                        resume.wait();
                      });
                      co_return json{{"text", text}, {"window", c.window_label}};
                    })};
  // Baseline taken before the dispatch, so any extra count seen while the body is suspended
  // belongs to the call.
  const long held_outside = services.use_count();
  testing::ReplyRecorder recorder;
  dispatch_from_table(rows, app, services,
                      {"suspends", {{"text", "kept"}, {"probe", json::object()}}, "office-save", recorder.reply()});
  suspended.wait();
  EXPECT_GT(services.use_count(), held_outside) << "the context is held while the body is suspended";
  // Exactly one Probe is alive: the value read for this call, which the reference parameter still
  // points to while the body waits.
  EXPECT_EQ(Probe::living, 1) << "the argument value is held while the body is suspended";
  resume.count_down();
  ASSERT_TRUE(recorder.wait());
  EXPECT_EQ(*recorder.snapshot().result, (json{{"text", "kept"}, {"window", "office-save"}}));
  // Stopping the run time comes first, because the checks after it expect the Probe and the
  // services reference to have been released.
  app.runtime().stop();
  EXPECT_EQ(Probe::living, 0);
  EXPECT_EQ(services.use_count(), held_outside);
  EXPECT_EQ(recorder.replies(), 1);
}

// A returned error, a throw from a sync body, a throw from an async body and a throw inside a
// coroutine each give a failure reply whose text is the error or the exception message.
TEST_F(Dispatch, FailuresAndExceptionsBecomeExactlyOneFailureReply) {
  struct Case {
    const char* name;
    std::string error;
  };
  for (const Case& c : {Case{"fails", "Falha própria"}, Case{"throws", "boom"}, Case{"throws_async", "async boom"},
                        Case{"throws_awaiting", "coroutine boom"}}) {
    auto r = invoke_table(table, app, services, c.name);
    ASSERT_FALSE(r.result) << c.name;
    EXPECT_EQ(r.result.error(), c.error);
  }
  auto ok = invoke_table(table, app, services, "nothing");
  ASSERT_TRUE(ok.result);
  // A body that returns nothing replies with a JSON null as success.
  EXPECT_TRUE(ok.result->is_null());
}

// All 64 calls are dispatched before any reply is awaited. Each recorder must then see its own "a"
// and window label, and after the run time stops it must have exactly one reply.
TEST_F(Dispatch, ManyConcurrentAsyncCallsEachGetTheirOwnReply) {
  constexpr int N = 64;
  std::vector<testing::ReplyRecorder> recorders(N);
  for (int i = 0; i < N; ++i) {
    CommandCall call{"echo_async", {{"a", std::to_string(i)}}, "w" + std::to_string(i), recorders[i].reply()};
    dispatch_from_table(table, app, services, std::move(call));
  }
  for (int i = 0; i < N; ++i) {
    ASSERT_TRUE(recorders[i].wait());
    auto s = recorders[i].snapshot();
    EXPECT_EQ((*s.result)["a"], std::to_string(i));
    EXPECT_EQ((*s.result)["window"], "w" + std::to_string(i));
  }
  app.runtime().stop();
  for (auto& r : recorders) EXPECT_EQ(r.replies(), 1);
}

}  // namespace
}  // namespace brivanta::shell
