// The Linux drive mounter: the share mounted through GNOME's virtual file system (gio), with a
// place in the file dialogs' sidebars.
#pragma once
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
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

// Whether a live run of this program serves a share's port on the loopback.
enum class ShareServer { Live, Gone };

// Tells whether a live run of this program listens at a loopback port. The mounter calls it on
// its own thread, once per mount it would take away.
using ShareProbe = std::function<ShareServer(uint16_t port)>;

// Where the system's probe looks: the proc file system, the user it runs as and this program's
// executable (as /proc/self/exe names it).
struct ProcessTable {
  std::filesystem::path root = "/proc";
  uid_t user = 0;
  std::string program;
};

// Live when some socket listens on `port` ("net/tcp" and "net/tcp6" of `table.root`, any
// address) and each one that does belongs to `table.user` and is held open by a running process
// of that user whose executable is `table.program` (a file replaced since that process started,
// which the kernel marks " (deleted)", counts as the same); Gone otherwise, also when nothing
// listens or the tables cannot be read. Nothing is sent to the port: any local process (another
// user's too) may take the port of a run that ended and answer there as the drive does.
ShareServer share_server_at(uint16_t port, const ProcessTable& table);
// The same for this process: its user and its executable.
ShareServer share_server_at(uint16_t port);

// The addresses, as "gio mount -l" lists them ("Mount(0): NAME -> ADDRESS", indented under a
// volume or not), of the share's mounts that another run left and whose server is gone: the
// share's own folder ("dav://HOST:PORT/{name}", a trailing "/" allowed) on a loopback host
// (127.0.0.1, localhost, [::1]) at any port but `share.port`, for which `probe` answers Gone.
// Other programs' mounts, of other folders or hosts, are not among them, nor a mount that
// another running instance of this program (another session of the user) still serves.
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
      ShareProbe probe = [](uint16_t port) { return share_server_at(port); })
      : runner_(runner), places_(places), time_limit_(time_limit), probe_(std::move(probe)) {}

  std::expected<std::optional<MountedDrive>, std::string> mount(const DriveShare& share, const MountLog& log) override;
  void unmount(const DriveShare& share, std::optional<char> letter) override;
  // Unmounts the share's stale mounts ("gio mount -l", then "gio mount -u" of each) and takes
  // the place in the file dialogs away: its link and bookmark lead into one of them, or nowhere.
  // Whom each mount's port belongs to is looked up first, on the caller's thread.
  void remove_stale(const DriveShare& share) override;

 private:
  std::expected<ProcessResult, std::string> run(const std::vector<std::string>& argv);

  ProcessRunner& runner_;
  FileDialogPlaces& places_;
  std::chrono::milliseconds time_limit_;
  ShareProbe probe_;
};

}  // namespace brivanta::platform
