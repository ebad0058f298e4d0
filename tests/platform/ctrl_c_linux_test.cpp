#include "platform/ctrl_c.h"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>

#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <string>
#include <thread>

namespace brivanta::platform {
namespace {

namespace asio = boost::asio;

// Whether the first thread of `pid` holds SIGINT, as /proc shows its mask (signal n is bit n-1).
bool holds_sigint(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("SigBlk:", 0) == 0) return (std::stoull(line.substr(7), nullptr, 16) & (1ull << (SIGINT - 1))) != 0;
  }
  return false;
}

// Each case runs in a thread of its own, since SIGINT held in a thread stays held there; raise()
// sends the signal to the calling thread only, so no other thread of the tests sees it.
struct Outcome {
  bool woke = false;
  bool child_holds = false;
};

Outcome wait_in_thread(bool hold, bool raise_before_waiting) {
  Outcome out;
  std::thread([&] {
    if (hold) {
      ASSERT_TRUE(hold_ctrl_c());
      // A child started now holds the signal as well.
      pid_t child = ::fork();
      if (child == 0) {
        ::pause();
        ::_exit(0);
      }
      ASSERT_GT(child, 0);
      out.child_holds = holds_sigint(child);
      ::kill(child, SIGKILL);
      ::waitpid(child, nullptr, 0);
    }
    asio::io_context io;
    if (raise_before_waiting) ::raise(SIGINT);
    asio::co_spawn(
        io, [&]() -> asio::awaitable<void> { out.woke = co_await wait_for_ctrl_c(); }, asio::detached);
    io.poll();
    if (!raise_before_waiting) ::raise(SIGINT);
    io.run_for(std::chrono::seconds(10));
  }).join();
  return out;
}

TEST(CtrlC, HeldSignalIsReadOnceItArrives) {
  for (bool before : {false, true}) {
    auto out = wait_in_thread(true, before);
    EXPECT_TRUE(out.woke) << (before ? "raised before the wait" : "raised during the wait");
    EXPECT_TRUE(out.child_holds);
  }
}

TEST(CtrlC, UnheldSignalReachesTheProgramsHandler) {
  EXPECT_TRUE(wait_in_thread(false, false).woke);
}

}  // namespace
}  // namespace brivanta::platform
