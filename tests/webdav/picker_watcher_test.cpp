// The file-picker watcher: what counts as an open dialog, and the poll's rules for publishing,
// mounting and unmounting, with a fake desktop, a fake runner and a clock the test moves.
#include "webdav/picker_watcher.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <future>

#include "platform/fake_file_dialog_probe.h"
#include "testing/wait.h"
#include "webdav/drive_harness.h"

namespace brivanta::webdav {
namespace {

using namespace testing;
using brivanta::testing::FakeFileDialogProbe;
using platform::FileDialogShown;

// Only Open counts. The probe's starting state and Save both leave it false.
TEST(OpenPicker, OnlyAnOpenDialogCounts) {
  FakeFileDialogProbe probe;
  EXPECT_FALSE(open_picker_showing(probe));
  probe.set(FileDialogShown::Open);
  EXPECT_TRUE(open_picker_showing(probe));
  probe.set(FileDialogShown::Save);
  EXPECT_FALSE(open_picker_showing(probe));
}

class PickerPollTest : public ::testing::Test {
 protected:
  DriveHarness h;
  WebDavState& state = *h.state;
  FakeFileDialogProbe probe;
  DriveServices services = h.services();

  // The fixture turns auto-mount on and gives the server a port, so a poll that sees an open
  // dialog mounts.
  void SetUp() override {
    state.port = PORT;
    state.auto_mount = true;
  }
  // The harness's clock in milliseconds. poll() moves it 250 ms after each poll.
  uint64_t now() const { return h.clock->load(); }
  // One poll at the current time, then the clock moves on by a poll interval.
  void poll() {
    picker_poll(state, probe, services);
    // The clock moves after the poll, so each poll sees the time it was called at.
    h.clock->fetch_add(250);
  }
  void polls(int n) {
    for (int i = 0; i < n; ++i) poll();
  }
  // A closed dialog is None, not Save.
  void dialog(bool shows) { probe.set(shows ? FileDialogShown::Open : FileDialogShown::None); }
};

TEST_F(PickerPollTest, MountsWhileTheDialogShowsAndUnmountsAfterTheGrace) {
  state.picker_closed_at_ms = 77;  // an old close is forgotten at the rising edge
  dialog(true);
  poll();
  EXPECT_TRUE(state.picker_active.load());
  // The poll at the rising edge clears the old close time and mounts at once.
  EXPECT_EQ(state.picker_closed_at_ms.load(), 0u);
  EXPECT_EQ(state.mounted_letter.load(), 'Z');
  EXPECT_EQ(h.mappings(), 1);
  polls(3);
  EXPECT_EQ(h.mappings(), 1) << "mapped: no new mount while it shows";

  dialog(false);
  // The first poll that sees no dialog records the current time as the close.
  const uint64_t closed = now();
  poll();
  EXPECT_FALSE(state.picker_active.load());
  EXPECT_EQ(state.picker_closed_at_ms.load(), closed);
  // The gate is still open 250 ms after the close, during the grace.
  EXPECT_TRUE(picker_gate_open(state, now()));
  polls(5);  // up to 1,500 ms after the close
  // Polls ran 250 to 1,250 ms after the close and all kept the drive. The clock now stands at
  // 1,500.
  EXPECT_EQ(now() - closed, 1500u);
  EXPECT_EQ(h.removals(), 0);
  EXPECT_EQ(state.mounted_letter.load(), 'Z');

  h.clock->fetch_add(1);  // the first poll more than 1,500 ms after the close
  poll();
  EXPECT_EQ(h.runner.argvs().back(), (Argv{"net", "use", "Z:", "/delete", "/yes"}));
  EXPECT_EQ(state.mounted_letter.load(), 0);
  EXPECT_FALSE(state.drive_mounted.load());
  // The close time stays after the unmount. Later idle polls start no process.
  EXPECT_EQ(state.picker_closed_at_ms.load(), closed);
  const auto calls = h.runner.argvs().size();
  polls(4);
  EXPECT_EQ(h.runner.argvs().size(), calls) << "idle: nothing runs";
}

TEST_F(PickerPollTest, ADialogReopenedDuringTheGraceKeepsTheDrive) {
  dialog(true);
  poll();
  dialog(false);
  // The dialog stays closed for polls at 0 to 750 ms after the close, all within the grace.
  polls(4);
  dialog(true);
  poll();
  // Reopening clears the close time. The recorded letter prevents a second mapping in the ten
  // polls that follow.
  EXPECT_EQ(state.picker_closed_at_ms.load(), 0u);
  polls(10);
  EXPECT_EQ(h.mappings(), 1);
  EXPECT_EQ(h.removals(), 0);
  EXPECT_EQ(state.mounted_letter.load(), 'Z');
}

TEST_F(PickerPollTest, PublishesWithoutMountingWhenOffOrBeforeThePort) {
  // With auto-mount off, a poll still publishes picker_active and opens the gate, but runs no
  // process.
  state.auto_mount = false;
  dialog(true);
  polls(2);
  EXPECT_TRUE(state.picker_active.load());
  EXPECT_TRUE(picker_gate_open(state, now()));
  EXPECT_TRUE(h.runner.argvs().empty());

  state.auto_mount = true;
  // With port 0 and auto-mount on, nothing runs either.
  state.port = 0;
  polls(2);
  EXPECT_TRUE(h.runner.argvs().empty());
  state.port = PORT;
  poll();
  EXPECT_EQ(h.mappings(), 1) << "the first poll after the port is set mounts";
}

TEST_F(PickerPollTest, AFailingMountIsTriedAndReportedAtEveryPoll) {
  h.runner.respond = [](const Argv& argv) -> std::expected<platform::ProcessResult, std::string> {
    // Only the mapping exits 2, with "System error 67 has occurred." on stderr. The other commands
    // exit 0.
    return printed("", argv.size() > 2 && argv[2] == "*" ? 2 : 0, "System error 67 has occurred.");
  };
  dialog(true);
  polls(3);
  // No letter is recorded after a failure, so each of the three polls tries again. Each failure is
  // logged with the "[picker]" prefix.
  EXPECT_EQ(h.mappings(), 3);
  EXPECT_EQ(*h.log, std::vector<std::string>(3,
                                             "[picker] WebDAV auto-mount failed: net use failed:  System error 67 "
                                             "has occurred."));
  EXPECT_EQ(state.mounted_letter.load(), 0);
}

TEST_F(PickerPollTest, AMappingWithoutALetterIsMadeAgainNextPoll) {
  h.runner.respond = [](const Argv&) -> std::expected<platform::ProcessResult, std::string> {
    // A success without a letter records nothing, so the next poll maps again.
    return printed("The command completed successfully.\r\n");
  };
  dialog(true);
  polls(2);
  EXPECT_EQ(h.mappings(), 2);
  EXPECT_EQ(state.mounted_letter.load(), 0);
  EXPECT_FALSE(state.drive_mounted.load());
}

TEST_F(PickerPollTest, ADriveMountedWithoutADialogGoesAfterTheGrace) {
  dialog(false);
  h.mounted('Z');  // webdav_mount while no dialog shows
  const uint64_t first = now();
  poll();
  // The close time was 0, so a poll that finds a recorded drive with no dialog starts the grace at
  // its own time.
  EXPECT_EQ(state.picker_closed_at_ms.load(), first) << "the grace starts now";
  polls(6);
  // Polls at 250 to 1,500 ms after the first keep the drive.
  EXPECT_EQ(h.removals(), 0);
  poll();  // 1,750 ms after the first poll
  EXPECT_EQ(h.removals(), 1);
  EXPECT_EQ(state.mounted_letter.load(), 0);

  // With an older close time still recorded it goes at the next poll.
  h.mounted('Z');
  // The close time is already 2,000 ms old, so the drive is removed at once.
  poll();
  EXPECT_EQ(h.removals(), 2);
  EXPECT_EQ(state.mounted_letter.load(), 0);
}

TEST_F(PickerPollTest, AClockSetBackKeepsTheDrive) {
  dialog(true);
  poll();
  dialog(false);
  poll();
  // After the clock is set back, each poll's time lies before the recorded close. Ten polls leave
  // the drive in place.
  h.clock->fetch_sub(60'000);
  polls(10);
  EXPECT_EQ(h.removals(), 0);
  EXPECT_EQ(state.mounted_letter.load(), 'Z');
}

TEST_F(PickerPollTest, GioMountsAndUnmountsTheAddress) {
  services = h.services(MountMethod::Gio);
  dialog(true);
  poll();
  EXPECT_TRUE(state.drive_mounted.load());
  EXPECT_EQ(state.mounted_letter.load(), 0);
  dialog(false);
  polls(8);
  // Eight polls after the close reach 1,750 ms, so the address is unmounted once. No listing comes
  // before the unmount.
  EXPECT_EQ(h.runner.argvs(), (std::vector<Argv>{{"gio", "mount", "-l"},
                                                 {"gio", "mount", "-u", ADDRESS},
                                                 {"gio", "mount", ADDRESS},
                                                 {"gio", "mount", "-u", ADDRESS}}));
  EXPECT_FALSE(state.drive_mounted.load());
}

TEST(PickerLoop, PollsThenSleepsAQuarterSecondUntilStopped) {
  DriveHarness h;
  FakeFileDialogProbe probe;
  probe.set(FileDialogShown::Open);
  h.state->port = PORT;
  h.state->auto_mount = true;
  std::vector<std::chrono::milliseconds> sleeps;
  PickerLoop loop;
  loop.probe = [&]() -> platform::FileDialogProbe& { return probe; };
  loop.services = std::make_shared<const DriveServices>(h.services());
  // Each sleep is recorded. The second sleep closes the dialog, and the third returns false, which
  // stops the loop. So the loop runs three polls: the first mounts, the third sees the close.
  loop.sleep = [&](std::chrono::milliseconds d) {
    sleeps.push_back(d);
    if (sleeps.size() == 2) probe.set(FileDialogShown::None);
    return sleeps.size() < 3;
  };
  picker_poll_loop(*h.state, loop);
  EXPECT_EQ(sleeps, std::vector<std::chrono::milliseconds>(3, std::chrono::milliseconds(250)));
  EXPECT_EQ(h.mappings(), 1) << "mounted through the loop's services";
  EXPECT_FALSE(h.state->picker_active.load());
  // The loop never moves the harness clock, so the close time equals the clock as it stands.
  EXPECT_EQ(h.state->picker_closed_at_ms.load(), h.clock->load());
}

TEST(PickerThread, RunsDetachedUnderItsName) {
  // The promise is held by a shared_ptr that the lambda copies, so it lives as long as the
  // detached thread needs it.
  auto name = std::make_shared<std::promise<std::string>>();
  auto result = name->get_future();
  ASSERT_TRUE(start_picker_thread([name] {
    // "brivanta-picker" has 15 characters. It fits Linux's 16-byte thread-name limit, terminating
    // NUL included, and fits easily in this 32-byte buffer.
    char buf[32] = {};
    // The name is set right after the start: wait until it shows.
    brivanta::testing::wait_until([&] {
      ::pthread_getname_np(::pthread_self(), buf, sizeof buf);
      return std::string(buf) == "brivanta-picker";
    });
    name->set_value(buf);
  }));
  // The test fails after 5 s instead of blocking forever on get().
  ASSERT_EQ(result.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_EQ(result.get(), "brivanta-picker");
}

}  // namespace
}  // namespace brivanta::webdav
