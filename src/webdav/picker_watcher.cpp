/*
 * Runs the file-dialog watcher. picker_poll turns one probe reading into the shared
 * `picker_active` flag, a close timestamp and mount or unmount calls. picker_poll_loop repeats it
 * at the loop's pace, and start_file_picker_hook runs that loop on a detached thread with the
 * system probe and real sleeping. All state lives in WebDavState's atomics, read and written
 * relaxed, and is shared with the commands that mount through the same services.
 */
#include "webdav/picker_watcher.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>

namespace brivanta::webdav {
namespace {

// Linux keeps thread names to 15 bytes.
constexpr const char* THREAD_NAME = "brivanta-picker";

}  // namespace

bool open_picker_showing(platform::FileDialogProbe& probe) {
  return probe.look() == platform::FileDialogShown::Open;
}

void picker_poll(WebDavState& state, platform::FileDialogProbe& probe, const DriveServices& services) {
  constexpr auto relaxed = std::memory_order_relaxed;
  const bool open = open_picker_showing(probe);
  const bool was = state.picker_active.load(relaxed);
  state.picker_active.store(open, relaxed);
  if (open) {
    // A dialog newly opening clears the close time, so a grace period that was already running
    // stops counting.
    if (!was) state.picker_closed_at_ms.store(0, relaxed);
    const uint16_t port = state.port.load(relaxed);
    // Mounts only when auto-mount is on, nothing is recorded as mounted and the server has a port;
    // failures are logged and retried on the next poll.
    if (state.auto_mount.load(relaxed) && !state.drive_mounted.load(relaxed) && port != 0) {
      if (auto mounted = mount_webdav_drive(state, port, services); !mounted)
        state.log("[picker] WebDAV auto-mount failed: " + mounted.error());
    }
    return;
  }
  // The open-to-closed transition stamps the close time.
  if (was) state.picker_closed_at_ms.store(state.now(), relaxed);
  if (!state.drive_mounted.load(relaxed)) return;
  const uint64_t closed = state.picker_closed_at_ms.load(relaxed);
  const uint64_t now = state.now();
  // A mount with no recorded close time, for example one seen only after the dialog closed, starts
  // its grace period now instead of unmounting at once.
  if (closed == 0) {
    state.picker_closed_at_ms.store(now, relaxed);  // the grace period starts now
  } else if ((now < closed ? 0 : now - closed) > PICKER_GRACE_MS) {
    unmount_webdav_drive(state, state.port.load(relaxed), services);
    state.drive_mounted.store(false, relaxed);
    state.mounted_letter.store(0, relaxed);
  }
}

void picker_poll_loop(WebDavState& state, const PickerLoop& loop) {
  do {
    // Polls once before the first sleep.
    picker_poll(state, loop.probe(), *loop.services);
  } while (loop.sleep(PICKER_POLL_INTERVAL));
}

std::expected<void, std::string> start_picker_thread(std::function<void()> body) {
  try {
    // std::thread throws std::system_error when no thread can be started; that is the error
    // returned.
    std::thread thread(std::move(body));
    (void)::pthread_setname_np(thread.native_handle(), THREAD_NAME);
    // Detached, so the thread runs until the process ends; the lambda captures `state` by
    // reference, which relies on it living that long.
    thread.detach();
    return {};
  } catch (const std::system_error& e) {
    return std::unexpected(std::string(e.what()));
  }
}

void start_file_picker_hook(WebDavState& state, std::shared_ptr<const DriveServices> services) {
  auto started = start_picker_thread([&state, services = std::move(services)] {
    PickerLoop loop;
    // The probe is fetched afresh on every poll through this function.
    loop.probe = []() -> platform::FileDialogProbe& { return platform::system_file_dialog_probe(); };
    loop.services = services;
    loop.sleep = [](std::chrono::milliseconds d) {
      std::this_thread::sleep_for(d);
      return true;
    };
    picker_poll_loop(state, loop);
  });
  if (!started) {
    const std::string line = "failed to spawn file-picker poll thread: " + started.error() + "\n";
    // Written and flushed explicitly because std::_Exit skips stdio flushing, destructors and
    // atexit handlers.
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
    std::_Exit(101);
  }
}

}  // namespace brivanta::webdav
