// Making the program's WebDAV share a drive that other programs open, and taking it away again.
//
// Each system has its own way: Linux mounts the share through gio (linux/drive_mounter_gio.h, with
// a place in the file dialogs' sidebars); the Windows redirector's drive mappings are modelled in
// windows_model/net_use_mounter.h. Every step runs as a child process through a ProcessRunner,
// so a fake runner sees each one; each child is killed when it outlives the time limit, and
// every operation blocks its caller's thread while its children run.
#pragma once
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process_runner.h"

namespace brivanta::platform {

// The share the local server offers: its port and the name of its root folder, which is also the
// drive's label.
struct DriveShare {
  uint16_t port = 0;
  std::string name;
};

// A mount that stands: its drive letter ('A' to 'Z') where the system names drives by letters.
struct MountedDrive {
  std::optional<char> letter;
};

using MountLog = std::function<void(const std::string& line)>;

class DriveMounter {
 public:
  virtual ~DriveMounter() = default;
  // Mounts the share. Answers the drive, or none when the system mapped the share without saying
  // where (then there is nothing to record); an error text when it could not.
  virtual std::expected<std::optional<MountedDrive>, std::string> mount(const DriveShare& share,
                                                                        const MountLog& log) = 0;
  // Removes the share's mount: by `letter` when one is recorded. Never fails.
  virtual void unmount(const DriveShare& share, std::optional<char> letter) = 0;
  // Removes what runs that did not end cleanly left of the share named `share.name`: its mounts
  // at any port but `share.port`, this run's (0 while the server has none). Never fails.
  virtual void remove_stale(const DriveShare& share) = 0;
};

// The failure text of a mounting program that ended badly: "{prefix}{out} {err}", each trimmed,
// the error followed by "(no answer within N s)" when the child outlived `limit`.
std::string mount_failure_text(std::string_view prefix, const ProcessResult& result, std::chrono::milliseconds limit);

// This system's mounter, over the system's runner (and places) with the default time limit:
// on Linux the gio one. Thread-safe.
DriveMounter& system_drive_mounter();

}  // namespace brivanta::platform
