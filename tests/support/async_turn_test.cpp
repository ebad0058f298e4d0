/*
 * Tests the AsyncTurns queue and its keyed variant through Holder, which co_spawns a coroutine on
 * the runtime's executor that awaits a turn, fulfils a promise once it has one, then parks on a
 * one-slot channel until release() sends to it and waits for the coroutine's future. The tests
 * watch waiting() and held() from the test thread with wait_until, and start each new Holder only
 * after the previous one is seen queued, which is what fixes the order being checked.
 */
#include "support/async_turn.h"

#include <gtest/gtest.h>

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_future.hpp>
#include <boost/system/system_error.hpp>

#include <chrono>
#include <functional>
#include <future>
#include <thread>

#include "support/runtime.h"
#include "testing/wait.h"

namespace brivanta {
namespace {

using namespace std::chrono_literals;

using testing::wait_until;

// A task that takes a turn, says so, and holds it until told to let go.
struct Holder {
  using Signal = asio::experimental::concurrent_channel<void(boost::system::error_code)>;
  // Fulfilled only after take() completes, so the test thread can block on holds to learn that
  // this task has the turn.
  std::promise<void> holding;
  std::future<void> holds = holding.get_future();
  // The capacity of 1 given in the constructor lets release's try_send succeed even before the
  // coroutine reaches async_receive.
  Signal let_go;
  std::future<void> done;

  Holder(Runtime& runtime, AsyncTurns& turns, asio::cancellation_slot slot = {})
      : Holder(
            runtime, [&turns] { return turns.take(); }, slot) {}
  // `take` answers the awaitable of a turn.
  template <class Take>
  Holder(Runtime& runtime, Take take, asio::cancellation_slot slot = {}) : let_go(runtime.executor(), 1) {
    // The coroutine captures this, so a Holder must outlive its task; every test either releases
    // each Holder or sees its future fail before it goes out of scope.
    auto task = [this, take]() -> asio::awaitable<void> {
      // The turn lives in the coroutine frame until the task returns after let_go, and the tests
      // show the next waiter gets the turn only then.
      auto turn = co_await take();
      holding.set_value();
      co_await let_go.async_receive(asio::use_awaitable);
    };
    // Binding the slot to use_future lets a test cancel the task while it is suspended in take();
    // the future then throws from get(), as the cancellation test expects.
    done = asio::co_spawn(runtime.executor(), task, asio::bind_cancellation_slot(slot, asio::use_future));
  }
  void release() {
    let_go.try_send(boost::system::error_code{});
    // get() blocks until the coroutine has finished and rethrows its exception, so once release()
    // returns the turn has been given back, which is why held() can be checked right after.
    done.get();
  }
};

TEST(AsyncTurns, WaitersHoldTheTurnOneAtATimeInTheOrderTheyCame) {
  Runtime runtime;
  AsyncTurns turns;
  Holder first(runtime, turns);
  first.holds.wait();
  Holder second(runtime, turns);
  // Waiting for the count before starting the next Holder makes the queue order second-then-third
  // certain instead of a race between two coroutines.
  ASSERT_TRUE(wait_until([&] { return turns.waiting() == 1; }));
  Holder third(runtime, turns);
  ASSERT_TRUE(wait_until([&] { return turns.waiting() == 2; }));

  EXPECT_EQ(second.holds.wait_for(0s), std::future_status::timeout) << "the first still holds it";
  first.release();
  ASSERT_EQ(second.holds.wait_for(30s), std::future_status::ready);
  EXPECT_EQ(third.holds.wait_for(0s), std::future_status::timeout) << "the second holds it now";
  // After the handover only third is still queued, so the count falls from 2 to 1.
  EXPECT_EQ(turns.waiting(), 1u);

  second.release();
  ASSERT_EQ(third.holds.wait_for(30s), std::future_status::ready);
  third.release();
  EXPECT_FALSE(turns.held());
  EXPECT_EQ(turns.waiting(), 0u);
}

TEST(AsyncTurns, AWaiterCancelledInItsWaitLeavesTheTurnToTheNext) {
  Runtime runtime;
  AsyncTurns turns;
  Holder first(runtime, turns);
  first.holds.wait();
  asio::cancellation_signal cancel;
  Holder gone(runtime, turns, cancel.slot());
  ASSERT_TRUE(wait_until([&] { return turns.waiting() == 1; }));
  Holder next(runtime, turns);
  ASSERT_TRUE(wait_until([&] { return turns.waiting() == 2; }));

  // The signal is emitted on the task's own executor, as a server cancels a dropped request.
  std::promise<void> emitted;
  asio::post(runtime.executor(), [&] {
    cancel.emit(asio::cancellation_type::terminal);
    emitted.set_value();
  });
  // Waiting here ensures the signal has fired before done.get(), so the exception comes from the
  // cancellation.
  emitted.get_future().wait();
  EXPECT_THROW(gone.done.get(), boost::system::system_error);
  // The cancelled waiter has left the queue, dropping the count from 2 to 1 while first still
  // holds the turn.
  EXPECT_EQ(turns.waiting(), 1u);

  first.release();
  ASSERT_EQ(next.holds.wait_for(30s), std::future_status::ready);
  next.release();
  EXPECT_FALSE(turns.held());

  // And the turn is free for a newcomer at once.
  Holder later(runtime, turns);
  ASSERT_EQ(later.holds.wait_for(30s), std::future_status::ready);
  later.release();
}

TEST(AsyncTurnsByKey, OneHolderAKeyWhileOtherKeysGoOn) {
  Runtime runtime;
  AsyncTurnsByKey turns;
  // key is captured by value, so each take callable keeps its own string after the temporary
  // argument is gone.
  auto of = [&turns](std::string key) { return [&turns, key] { return turns.take(key); }; };
  Holder first(runtime, of("/tmp/a.txt"));
  first.holds.wait();
  Holder second(runtime, of("/tmp/a.txt"));
  ASSERT_TRUE(wait_until([&] { return turns.waiting("/tmp/a.txt") == 1; }));
  Holder other(runtime, of("/tmp/b.txt"));
  ASSERT_EQ(other.holds.wait_for(30s), std::future_status::ready) << "another key waits for no one";
  // Both paths are tracked: a.txt is held and awaited, b.txt is held.
  EXPECT_EQ(turns.keys(), 2u);
  EXPECT_EQ(second.holds.wait_for(0s), std::future_status::timeout) << "the first still holds its key";

  first.release();
  ASSERT_EQ(second.holds.wait_for(30s), std::future_status::ready);
  second.release();
  other.release();
  EXPECT_EQ(turns.keys(), 0u) << "a key is kept only while held or awaited";

  Holder later(runtime, of("/tmp/a.txt"));
  ASSERT_EQ(later.holds.wait_for(30s), std::future_status::ready);
  later.release();
}

}  // namespace
}  // namespace brivanta
