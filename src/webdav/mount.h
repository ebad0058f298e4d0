// Making the WebDAV server visible to other programs as a drive, and taking it away again.
//
// Two ways, both over the process runner so that every step is visible to a fake:
// - "net use": the Windows WebDAV redirector maps "\\localhost@{port}\DavWWWRoot\Brivanta" to a
//   drive letter (after "sc"/"net start" make sure its service may run);
// - "gio": GNOME's virtual file system mounts "dav://127.0.0.1:{port}/Brivanta". There is no
//   letter; `GIO_MOUNT_MARK` stands in `mounted_letter` while the mount is ours.
// After a mapping the drive's label "Brivanta" is written to the registry.
//
// Every operation blocks its caller's thread while its child processes run; each child is
// killed when it outlives the time limit.
#pragma once
#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/file_dialog_places.h"
#include "platform/process_runner.h"
#include "platform/registry.h"
#include "webdav/state.h"

namespace brivanta::webdav {

// "\\localhost@{port}\DavWWWRoot\Brivanta".
std::string webdav_unc_path(uint16_t port);
// "dav://127.0.0.1:{port}/Brivanta": the address gio mounts.
std::string gio_mount_address(uint16_t port);
// "Software\Microsoft\Windows\CurrentVersion\Explorer\MountPoints2\##localhost@{port}#DavWWWRoot#Brivanta"
// below the current user: the network path with every "\" written as "#".
std::string drive_label_key(uint16_t port);
inline constexpr std::string_view DRIVE_LABEL_VALUE = "_LabelFromReg";
inline constexpr std::string_view DRIVE_LABEL = "Brivanta";

// What `mounted_letter` holds while a gio mount of ours stands (no drive letter exists there).
inline constexpr uint16_t GIO_MOUNT_MARK = '*';

// The drive letter that "net use *" reports: the first piece of the output (split at Unicode
// white space) that is exactly an ASCII letter and ":", upper-cased. None when there is none.
std::optional<char> drive_letter_in(std::string_view net_use_output);

enum class MountMethod { NetUse, Gio };
// "net use" where the system has such mappings, gio elsewhere.
MountMethod default_mount_method();

struct DriveServices {
  platform::ProcessRunner* runner = nullptr;     // the system's runner when null
  platform::Registry* registry = nullptr;        // the system's registry when null
  platform::FileDialogPlaces* places = nullptr;  // the system's places when null (gio mounts only)
  MountMethod method = default_mount_method();
  std::chrono::milliseconds time_limit = platform::DEFAULT_PROCESS_TIME_LIMIT;  // per child process
};

// The services of the program (defaults filled in).
std::shared_ptr<const DriveServices> drive_services();
// Puts other services in place (null members take the defaults); answers the earlier ones.
std::shared_ptr<const DriveServices> replace_drive_services(std::shared_ptr<const DriveServices> services);

// Maps the drive for `port` and records its letter (or GIO_MOUNT_MARK) in `state.mounted_letter`.
// Errors: "WebDAV mount error: {}" when the mapping program cannot be started; "net use failed:
// {} {}" (gio: "gio mount failed: {} {}"), trimmed standard output and standard error, when it
// ends with another exit code than 0 or outlives its time limit. Callers call it only while no
// letter is recorded.
std::expected<void, std::string> mount_webdav_drive(WebDavState& state, uint16_t port, const DriveServices& services);

// Removes the mapping: by the recorded letter, else by the network path (gio: by its address,
// after taking its place out of the file dialogs). Never fails; leaves `state.mounted_letter` as it is.
void unmount_webdav_drive(const WebDavState& state, uint16_t port, const DriveServices& services);

// The exit clean-up's and the Ctrl-C watcher's unmount: WEBDAV_STATE with the program's services.
void unmount_webdav_drive_at_exit(uint16_t port);

// Bodies of the commands `webdav_mount`, `webdav_unmount` and `webdav_set_enabled`.
std::expected<void, std::string> webdav_mount(WebDavState& state, const DriveServices& services);
void webdav_unmount(WebDavState& state, const DriveServices& services);
void webdav_set_enabled(WebDavState& state, bool enabled, const DriveServices& services);

}  // namespace brivanta::webdav
