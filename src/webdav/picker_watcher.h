// The file-picker watcher: a plain thread that looks at the desktop every 250 ms, publishes in
// the state whether another program shows a file-open dialog (the WebDAV server's picker gate
// reads it), mounts the drive while one shows and auto-mount is on, and unmounts it once more
// than PICKER_GRACE_MS have passed since the dialog went.
//
// The watcher keeps no state of its own: `picker_active` from the previous poll is its memory.
#pragma once
#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/file_dialog_probe.h"
#include "webdav/mount.h"
#include "webdav/state.h"

namespace brivanta::webdav {

inline constexpr std::chrono::milliseconds PICKER_POLL_INTERVAL{250};

// One look at the desktop: true while another program shows an open-type file dialog (a save
// dialog does not count).
bool open_picker_showing(platform::FileDialogProbe& probe);

// One poll: reads the desktop, publishes it, mounts or unmounts as the rules say. The time comes
// from `state.now()`; failed mounts are written as "[picker] WebDAV auto-mount failed: {}".
void picker_poll(WebDavState& state, platform::FileDialogProbe& probe, const DriveServices& services);

struct PickerLoop {
  std::function<platform::FileDialogProbe&()> probe;
  std::shared_ptr<const DriveServices> services;  // the drive it mounts; never null
  // Waits between polls; answering false ends the loop (the program's never does).
  std::function<bool(std::chrono::milliseconds)> sleep;
};

// Polls, then sleeps PICKER_POLL_INTERVAL, until the sleep says stop.
void picker_poll_loop(WebDavState& state, const PickerLoop& loop);

// Starts `body` on a detached thread named "brivanta-picker" (the system's thread names hold 15
// characters). The error is the system's when the thread cannot be made.
std::expected<void, std::string> start_picker_thread(std::function<void()> body);

// Starts the watcher over `state` (which lives until the process ends) with the system's probe, mounting through
// `services` (the commands' drive, so that the watcher and the commands record one mount). Stops the program with
// "failed to spawn file-picker poll thread: {}" when no thread can be made.
void start_file_picker_hook(WebDavState& state, std::shared_ptr<const DriveServices> services);

}  // namespace brivanta::webdav
