// The Linux drive mounter: the share mounted through GNOME's virtual file system (gio), with a
// place in the file dialogs' sidebars.
#pragma once
#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/drive_mounter.h"
#include "platform/file_dialog_places.h"
#include "platform/process_runner.h"

namespace brivanta::platform {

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
// the file dialogs. There is no drive letter. Errors: "WebDAV mount error: {}" when gio cannot be
// started, "gio mount failed: {} {}" (trimmed standard output and standard error) when it fails or
// outlives its time limit.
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

}  // namespace brivanta::platform
