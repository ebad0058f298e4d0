/*
 * Mounts and unmounts the drive's WebDAV share through a DriveMounter, either the one injected
 * through DriveServices or else the system one. WebDavState records whether a mount is held and on
 * which drive letter. webdav_mount and webdav_unmount check drive_mounted first, so a repeated
 * call does nothing, while unmount_webdav_drive calls the mounter unconditionally. Every flag is a
 * relaxed atomic, so none of them orders any other memory access.
 */
#include "webdav/mount.h"

#include <mutex>
#include <utility>

#include "webdav/paths.h"

namespace brivanta::webdav {
namespace {

platform::DriveMounter& mounter_of(const DriveServices& s) {
  return s.mounter ? *s.mounter : platform::system_drive_mounter();
}

std::optional<char> recorded_letter(const WebDavState& state) {
  const uint16_t letter = state.mounted_letter.load(std::memory_order_relaxed);
  // 0 is stored when no drive letter is known; a letter is kept widened to uint16_t.
  if (letter == 0) return std::nullopt;
  return static_cast<char>(letter);
}

// Both flags are cleared, so the next webdav_mount mounts again.
void forget_mount(WebDavState& state) {
  state.drive_mounted.store(false, std::memory_order_relaxed);
  state.mounted_letter.store(0, std::memory_order_relaxed);
}

}  // namespace

platform::DriveShare webdav_share(uint16_t port) {
  // The share path is DAV_ROOT without its first character.
  return platform::DriveShare{port, std::string(DAV_ROOT.substr(1))};
}

std::expected<void, std::string> mount_webdav_drive(WebDavState& state, uint16_t port, const DriveServices& s) {
  // The mounter's log lines go to the state's log. An error is passed on as its message. A success
  // that returns no mount leaves drive_mounted false.
  auto mounted = mounter_of(s).mount(webdav_share(port), [&state](const std::string& line) { state.log(line); });
  if (!mounted) return std::unexpected(std::move(mounted.error()));
  if (*mounted) {
    const std::optional<char> letter = (*mounted)->letter;
    // A mount without a drive letter records 0.
    state.mounted_letter.store(letter ? static_cast<uint16_t>(*letter) : 0, std::memory_order_relaxed);
    state.drive_mounted.store(true, std::memory_order_relaxed);
  }
  return {};
}

void unmount_webdav_drive(const WebDavState& state, uint16_t port, const DriveServices& s) {
  mounter_of(s).unmount(webdav_share(port), recorded_letter(state));
}

void unmount_webdav_drive_at_exit(const WebDavState& state, uint16_t port, const DriveServices& services) {
  unmount_webdav_drive(state, port, services);
}

std::expected<void, std::string> webdav_mount(WebDavState& state, const DriveServices& s) {
  // When the drive is already mounted, this succeeds without calling the mounter.
  if (state.drive_mounted.load(std::memory_order_relaxed)) return {};
  const uint16_t port = state.port.load(std::memory_order_relaxed);
  // A port of 0 means the server has not started listening.
  if (port == 0) return std::unexpected(std::string("WebDAV server not started yet"));
  return mount_webdav_drive(state, port, s);
}

void webdav_unmount(WebDavState& state, const DriveServices& s) {
  if (!state.drive_mounted.load(std::memory_order_relaxed)) return;
  unmount_webdav_drive(state, state.port.load(std::memory_order_relaxed), s);
  forget_mount(state);
}

void webdav_set_enabled(WebDavState& state, bool enabled, const DriveServices& s) {
  // auto_mount is stored whatever follows. Enabling never mounts by itself, and disabling unmounts
  // only when a mount is held.
  state.auto_mount.store(enabled, std::memory_order_relaxed);
  if (enabled || !state.drive_mounted.load(std::memory_order_relaxed)) return;
  unmount_webdav_drive(state, state.port.load(std::memory_order_relaxed), s);
  forget_mount(state);
  // The picker time is reset to 0 only on this path, when disabling removes a held mount.
  state.picker_closed_at_ms.store(0, std::memory_order_relaxed);
}

}  // namespace brivanta::webdav
