// The Linux drive mounter: the share mounted through GNOME's virtual file system (gio), with a
// place in the file dialogs' sidebars.
#pragma once
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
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

// Whether a server on 127.0.0.1 at a port still serves a share there.
enum class ShareServer { Answers, Gone };

// Asks the server at 127.0.0.1:{port} about the share `name`. The mounter calls it on its own
// thread, once per mount it would take away.
using ShareProbe = std::function<ShareServer(uint16_t port, std::string_view name)>;

inline constexpr std::chrono::milliseconds SHARE_PROBE_TIME_LIMIT{1000};

// The system's probe: Gone when the connection is refused, or when "OPTIONS /{name}/" is
// answered without both "DAV: 1, 2" (class 1 and 2) and "MS-Author-Via: DAV", as the
// program's server answers it whether or not a file dialog shows. Anything else is Answers: a
// server that takes longer than `limit` for all of it (busy, or stopped in a debugger), one that
// closes without an answer, any other failure. A mount whose server lives is left alone.
ShareServer probe_share_server(uint16_t port, std::string_view name,
                               std::chrono::milliseconds limit = SHARE_PROBE_TIME_LIMIT);

// The addresses, as "gio mount -l" lists them ("Mount(0): NAME -> ADDRESS", indented under a
// volume or not), of the share's mounts that another run left and whose server is gone: the
// share's own folder ("dav://HOST:PORT/{name}", a trailing "/" allowed) on a loopback host
// (127.0.0.1, localhost, [::1]) at any port but `share.port`, for which `probe` answers Gone.
// Other programs' mounts, of other folders or hosts, are not among them, nor a mount another
// running instance (a demo beside the program, another session of the user) still serves.
std::vector<std::string> stale_gio_mounts(std::string_view listing, const DriveShare& share, const ShareProbe& probe);

// GNOME's virtual file system: "gio mount {address}" (after "gio mount -u" of the share's stale
// mounts and of a mount of the same address that an earlier run left), then the mount's place in
// the file dialogs. There is no drive letter. Errors: "WebDAV mount error: {}" when gio cannot be
// started, "gio mount failed: {} {}" (trimmed standard output and standard error) when it fails or
// outlives its time limit.
class GioDriveMounter final : public DriveMounter {
 public:
  GioDriveMounter(
      ProcessRunner& runner, FileDialogPlaces& places, std::chrono::milliseconds time_limit,
      ShareProbe probe = [](uint16_t port, std::string_view name) { return probe_share_server(port, name); })
      : runner_(runner), places_(places), time_limit_(time_limit), probe_(std::move(probe)) {}

  std::expected<std::optional<MountedDrive>, std::string> mount(const DriveShare& share, const MountLog& log) override;
  void unmount(const DriveShare& share, std::optional<char> letter) override;
  // Unmounts the share's stale mounts ("gio mount -l", then "gio mount -u" of each) and takes
  // the place in the file dialogs away: its link and bookmark lead into one of them, or nowhere.
  // Each mount of another port is probed first, on the caller's thread.
  void remove_stale(const DriveShare& share) override;

 private:
  std::expected<ProcessResult, std::string> run(const std::vector<std::string>& argv);

  ProcessRunner& runner_;
  FileDialogPlaces& places_;
  std::chrono::milliseconds time_limit_;
  ShareProbe probe_;
};

}  // namespace brivanta::platform
