// Making the program's WebDAV share a drive that other programs open, and taking it away again.
//
// Each system has its own way: Linux mounts the share through gio (GioDriveMounter below, with a
// place in the file dialogs' sidebars); the Windows redirector's drive mappings are modelled in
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

#include "platform/file_dialog_places.h"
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

// "dav://127.0.0.1:{port}/{name}": the address gio mounts.
std::string gio_mount_address(const DriveShare& share);

// The addresses, as "gio mount -l" lists them ("Mount(0): NAME -> ADDRESS", indented under a
// volume or not), of the share's mounts that another run left: the share's own folder
// ("dav://HOST:PORT/{name}", a trailing "/" allowed) on a loopback host (127.0.0.1, localhost,
// [::1]) at any port but `share.port`. Other programs' mounts, of other folders or hosts, are
// not among them.
std::vector<std::string> stale_gio_mounts(std::string_view listing, const DriveShare& share);

// GNOME's virtual file system: "gio mount {address}" (after "gio mount -u" of the share's stale
// mounts and of a mount of the same address that an earlier run left), then the mount's place in
// the file dialogs. There is no drive letter. Errors: "WebDAV mount error: {}" when gio cannot be started, "gio mount
// failed:
// {} {}" (trimmed standard output and standard error) when it fails or outlives its time limit.
class GioDriveMounter final : public DriveMounter {
 public:
  GioDriveMounter(ProcessRunner& runner, FileDialogPlaces& places, std::chrono::milliseconds time_limit)
      : runner_(runner), places_(places), time_limit_(time_limit) {}

  std::expected<std::optional<MountedDrive>, std::string> mount(const DriveShare& share, const MountLog& log) override;
  void unmount(const DriveShare& share, std::optional<char> letter) override;
  // Unmounts the share's stale mounts ("gio mount -l", then "gio mount -u" of each) and takes
  // the place in the file dialogs away: its link and bookmark lead into one of them, or nowhere.
  void remove_stale(const DriveShare& share) override;

 private:
  std::expected<ProcessResult, std::string> run(const std::vector<std::string>& argv);

  ProcessRunner& runner_;
  FileDialogPlaces& places_;
  std::chrono::milliseconds time_limit_;
};

// This system's mounter, over the system's runner (and places) with the default time limit:
// on Linux the gio one. Thread-safe.
DriveMounter& system_drive_mounter();

}  // namespace brivanta::platform
