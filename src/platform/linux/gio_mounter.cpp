// The share mounted through GNOME's virtual file system, with a place in the file dialogs.
#include "platform/drive_mounter.h"

namespace brivanta::platform {

std::string gio_mount_address(const DriveShare& share) {
  return "dav://127.0.0.1:" + std::to_string(share.port) + "/" + share.name;
}

std::expected<ProcessResult, std::string> GioDriveMounter::run(const std::vector<std::string>& argv) {
  return runner_.run(argv, time_limit_);
}

std::expected<std::optional<MountedDrive>, std::string> GioDriveMounter::mount(const DriveShare& share,
                                                                               const MountLog& log) {
  const std::string address = gio_mount_address(share);
  // A mount of this address that we no longer record would make the new one fail.
  (void)run({"gio", "mount", "-u", address});
  auto mounted = run({"gio", "mount", address});
  if (!mounted) return std::unexpected("WebDAV mount error: " + mounted.error());
  if (mounted->timed_out || mounted->exit_code != 0)
    return std::unexpected(mount_failure_text("gio mount failed: ", *mounted, time_limit_));
  if (log) log("[webdav] mounted at " + address);
  // The mount stands without its place in the dialogs; the user can still reach it by its address.
  if (auto place = places_.show(address, share.name); !place && log)
    log("[webdav] the drive is not in file dialogs' sidebars: " + place.error());
  return MountedDrive{};
}

void GioDriveMounter::unmount(const DriveShare& share, std::optional<char>) {
  places_.hide(share.name);
  (void)run({"gio", "mount", "-u", gio_mount_address(share)});
}

void GioDriveMounter::remove_stale(std::string_view name) {
  places_.hide(name);
}

DriveMounter& system_drive_mounter() {
  static GioDriveMounter mounter(system_process_runner(), system_file_dialog_places(), DEFAULT_PROCESS_TIME_LIMIT);
  return mounter;
}

}  // namespace brivanta::platform
