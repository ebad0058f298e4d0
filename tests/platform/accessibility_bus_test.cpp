// The Linux probe over a real accessibility bus, with another program's real GTK file dialog
// (tests/platform/dialog_program.py): the probe's clock stands still, so no full look falls due
// after the first one, and a dialog shown or hidden by a program already on the bus can only be
// seen through the window events the probe listens to. Needs a D-Bus session and an X display
// of the test's own (ctest runs it as platform_accessibility_bus).

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/linux/file_dialog_probe_linux.h"
#include "testing/line_program.h"

namespace brivanta::platform {
namespace {

using namespace std::chrono_literals;

// The dialog program, driven line by line.
struct DialogProgram : testing::LineProgram {
  DialogProgram() : LineProgram({std::string(BRIVANTA_SOURCE_DIR) + "/tests/platform/dialog_program.py"}) {}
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
