// Waiting in a test for what another thread or process does: the condition is looked at again
// every few milliseconds until it holds or the time allowed has passed.
//
//   ASSERT_TRUE(wait_until([&] { return server->stats().connections == 2; }));
#pragma once
#include <chrono>
#include <future>
#include <thread>

namespace brivanta::testing {

// The time allowed for what should come soon, with room for a busy machine.
inline constexpr std::chrono::milliseconds DEFAULT_WAIT{10'000};

// True once `condition` holds; false when it still does not once `limit` has passed.
template <class Condition>
bool wait_until(Condition&& condition, std::chrono::milliseconds limit = DEFAULT_WAIT) {
  const auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

// True once what `server.stop()` answers is ready within `limit`: the server and everything it ran
// have ended.
template <class Server>
bool stops(Server& server, std::chrono::milliseconds limit = DEFAULT_WAIT) {
  return server.stop().wait_for(limit) == std::future_status::ready;
}

}  // namespace brivanta::testing
