#include "platform/single_instance.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "testing/temp_dir.h"
#include "testing/wait.h"

namespace brivanta::platform {
namespace {

using namespace std::chrono_literals;

constexpr const char* APP_ID = "org.example.single-instance-test";

// The ids of this process's threads named `name`.
std::vector<std::string> threads_named(const std::string& name) {
  std::vector<std::string> out;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string line;
    if (std::getline(comm, line) && line == name) out.push_back(task.path().filename().string());
  }
  return out;
}

// How often the thread has given up the processor so far (each sleep it woke from counts one).
long switches_of(const std::string& tid) {
  std::ifstream status("/proc/self/task/" + tid + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::stol(line.substr(24));
  }
  return -1;
}

// Whether the thread is asleep (state S) now.
bool asleep(const std::string& tid) {
  std::ifstream stat("/proc/self/task/" + tid + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  auto end = text.rfind(')');
  return end != std::string::npos && text.size() > end + 2 && text[end + 2] == 'S';
}

struct Received {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> texts;

  std::function<void(std::string)> callback() {
    return [this](std::string text) {
      std::lock_guard lock(mutex);
      texts.push_back(std::move(text));
      changed.notify_all();
    };
  }
  std::optional<std::string> wait_for_first() {
    std::unique_lock lock(mutex);
    if (!changed.wait_for(lock, 10s, [&] { return !texts.empty(); })) return std::nullopt;
    return texts.front();
  }
};

TEST(SingleInstance, SecondLaunchHandsOverToTheFirstWhoseListenerSleepsUntilThenAndEndsWithTheGuard) {
  testing::TempDir runtime;
  testing::ScopedEnv env("XDG_RUNTIME_DIR", runtime.path().string());
  Received received;
  auto first = acquire_single_instance(APP_ID, "unused", received.callback());
  ASSERT_EQ(first.role, LaunchRole::Primary);
  ASSERT_TRUE(first.guard);

  // Nobody connects: the listening thread sleeps through, woken by no timer of its own.
  auto listener = threads_named("brivanta-launch");
  ASSERT_EQ(listener.size(), 1u);
  ASSERT_TRUE(testing::wait_until([&] { return asleep(listener[0]); }));
  const long before = switches_of(listener[0]);
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(switches_of(listener[0]), before);

  auto second = acquire_single_instance(APP_ID, "--open sharepoint://x", nullptr);
  EXPECT_EQ(second.role, LaunchRole::HandedOver);
  EXPECT_EQ(received.wait_for_first(), "--open sharepoint://x");

  // The guard's end ends its listener and frees the name for the next launch. The thread has been
  // joined when reset() returns, but the kernel wakes the joiner before it takes the ended thread
  // out of /proc/self/task, so the listing may show it a moment longer.
  first.guard.reset();
  EXPECT_TRUE(testing::wait_until([] { return threads_named("brivanta-launch").empty(); }));
  EXPECT_FALSE(std::filesystem::exists(runtime.path() / (std::string(APP_ID) + "-sic.sock")));
  auto third = acquire_single_instance(APP_ID, "unused", [](std::string) {});
  EXPECT_EQ(third.role, LaunchRole::Primary);
}

}  // namespace
}  // namespace brivanta::platform
