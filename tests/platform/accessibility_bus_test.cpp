// The Linux probe over a real accessibility bus, with another program's real GTK file dialog
// (tests/platform/dialog_program.py): the probe's clock stands still, so no full look falls due
// after the first one, and a dialog shown or hidden by a program already on the bus can only be
// seen through the window events the probe listens to. Needs a D-Bus session and an X display
// of the test's own (ctest runs it as platform_accessibility_bus).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/linux/file_dialog_probe_linux.h"

namespace brivanta::platform {
namespace {

using namespace std::chrono_literals;

// The dialog program, driven line by line.
class DialogProgram {
 public:
  DialogProgram() {
    int in[2], out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      ::close(in[1]);
      ::close(out[0]);
      const std::string script = std::string(BRIVANTA_SOURCE_DIR) + "/tests/platform/dialog_program.py";
      ::execl("/usr/bin/python3", "python3", script.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    to_ = in[1];
    from_ = out[0];
  }
  ~DialogProgram() {
    if (to_ >= 0) ::close(to_);  // the end of its input ends it
    if (pid_ > 0) {
      for (int i = 0; i < 100 && ::waitpid(pid_, nullptr, WNOHANG) == 0; ++i) std::this_thread::sleep_for(50ms);
      if (::waitpid(pid_, nullptr, WNOHANG) == 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
      }
    }
    if (from_ >= 0) ::close(from_);
  }
  DialogProgram(const DialogProgram&) = delete;
  DialogProgram& operator=(const DialogProgram&) = delete;

  void say(const std::string& word) {
    const std::string line = word + "\n";
    ASSERT_EQ(::write(to_, line.data(), line.size()), static_cast<ssize_t>(line.size()));
  }

  // The next line it writes, or "" when none comes within `limit`.
  std::string next_line(std::chrono::milliseconds limit = 30s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
      if (auto at = buffer_.find('\n'); at != std::string::npos) {
        std::string line = buffer_.substr(0, at);
        buffer_.erase(0, at + 1);
        return line;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (left <= 0ms) return "";
      pollfd p{from_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return "";
      char chunk[256];
      const ssize_t n = ::read(from_, chunk, sizeof chunk);
      if (n <= 0) return "";
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
  }

 private:
  pid_t pid_ = -1;
  int to_ = -1;
  int from_ = -1;
  std::string buffer_;
};

// Looks until the probe answers `wanted` or `limit` passes; the last answer.
FileDialogShown look_until(LinuxFileDialogProbe& probe, FileDialogShown wanted, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  FileDialogShown shown = probe.look();
  while (shown != wanted && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(100ms);
    shown = probe.look();
  }
  return shown;
}

TEST(AccessibilityBus, ADialogShownOrHiddenByAProgramOnTheBusIsSeenFromItsWindowEvents) {
  DialogProgram program;
  ASSERT_EQ(program.next_line(), "ready");
  const auto stopped = LinuxFileDialogProbe::Clock::now();
  auto source = accessibility_bus_windows(static_cast<uint32_t>(::getpid()));
  DesktopWindowSource& bus = *source;
  LinuxFileDialogProbe probe(std::move(source), nullptr, static_cast<uint32_t>(::getpid()), [&] { return stopped; });
  ASSERT_EQ(probe.look(), FileDialogShown::None);
  for (int round = 0; round < 2; ++round) {
    // Until the bus is quiet: a program that has just joined is looked at in full for a while.
    const auto end = std::chrono::steady_clock::now() + 30s;
    while (bus.may_have_changed() && std::chrono::steady_clock::now() < end) {
      probe.look();
      std::this_thread::sleep_for(100ms);
    }
    ASSERT_FALSE(bus.may_have_changed());
    program.say("show");
    ASSERT_EQ(program.next_line(), "shown");
    EXPECT_EQ(look_until(probe, FileDialogShown::Open, 10s), FileDialogShown::Open) << "round " << round;
    program.say("hide");
    ASSERT_EQ(program.next_line(), "hidden");
    EXPECT_EQ(look_until(probe, FileDialogShown::None, 10s), FileDialogShown::None) << "round " << round;
  }
}

}  // namespace
}  // namespace brivanta::platform
