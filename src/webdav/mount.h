// Making the WebDAV server visible to other programs as a drive, and taking it away again, through
// the system's drive mounter (platform/drive_mounter.h). `state.drive_mounted` is true while a
// mount of ours is recorded; `state.mounted_letter` holds its letter where the system gave one.
//
// Every operation blocks its caller's thread while the mounter's child processes run.
#pragma once
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "platform/drive_mounter.h"
#include "webdav/state.h"

namespace brivanta::webdav {

// The server's share on `port`: its root folder (DAV_ROOT) by name, which is also the drive's label.
platform::DriveShare webdav_share(uint16_t port);

struct DriveServices {
  platform::DriveMounter* mounter = nullptr;  // the system's mounter when null
};

// Mounts the drive for `port` and records it (and its letter, if it has one) in `state`. Errors:
// the mounter's. Callers call it only while no mount is recorded.
std::expected<void, std::string> mount_webdav_drive(WebDavState& state, uint16_t port, const DriveServices& services);

// Removes the mount: by the recorded letter, else by the share's address. Never fails; leaves
// `state` as it is.
void unmount_webdav_drive(const WebDavState& state, uint16_t port, const DriveServices& services);

// The exit clean-up's and the Ctrl-C watcher's unmount: the mount `state` records, through `services`.
void unmount_webdav_drive_at_exit(const WebDavState& state, uint16_t port, const DriveServices& services);

// Bodies of the commands `webdav_mount`, `webdav_unmount` and `webdav_set_enabled`.
std::expected<void, std::string> webdav_mount(WebDavState& state, const DriveServices& services);
void webdav_unmount(WebDavState& state, const DriveServices& services);
void webdav_set_enabled(WebDavState& state, bool enabled, const DriveServices& services);

}  // namespace brivanta::webdav
