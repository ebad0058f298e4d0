// The Windows WebDAV redirector's drive mappings as a portable model behind the drive mounter:
// "sc" and "net start" give the redirector's service the chance to run, "net use" lists and
// deletes the share's stale mappings and maps it to a free letter, and the drive's label goes into
// the registry. Built and tested here over a fake runner and the file-backed registry; no Linux
// code path uses it.
#pragma once
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/drive_mounter.h"
#include "platform/process_runner.h"
#include "platform/windows_model/registry.h"

namespace brivanta::platform::windows_model {

// "\\localhost@{port}\DavWWWRoot\{name}".
std::string webdav_unc_path(const DriveShare& share);
// "Software\Microsoft\Windows\CurrentVersion\Explorer\MountPoints2\##localhost@{port}#DavWWWRoot#{name}"
// below the current user: the network path with every "\" written as "#".
std::string drive_label_key(const DriveShare& share);
inline constexpr std::string_view DRIVE_LABEL_VALUE = "_LabelFromReg";

// The drive letter that "net use *" reports: the first piece of the output (split at Unicode
// white space) that is exactly an ASCII letter and ":", upper-cased. None when there is none.
std::optional<char> drive_letter_in(std::string_view net_use_output);

// The targets ("Z:" or "\\localhost@…") to remove, in order, from the output of "net use": one
// per line that lists a mapping of the share `name` (a network path
// "\\localhost@{port}\DavWWWRoot\{name}", any port, letters in any case), named by the line's
// first drive letter or network path. Mappings of other programs to localhost are left alone.
std::vector<std::string> stale_mapping_targets(std::string_view net_use_output, std::string_view name);

// Lists the mappings with "net use" and deletes the share's stale ones with "net use {target}
// /delete /yes". Outcomes are ignored; never fails.
void remove_stale_mappings(ProcessRunner& runner, std::string_view name,
                           std::chrono::milliseconds time_limit = DEFAULT_PROCESS_TIME_LIMIT);

// Mounts by "net use *": the letter it printed is the drive's ("[webdav] mounted as Z:" in the
// log); after any successful mapping the label (the share's name) is written to
// drive_label_key(). Errors: "WebDAV mount error: {}" when "net" cannot be started, "net use
// failed: {} {}" (trimmed standard output and standard error) when it fails or outlives its time
// limit. Unmounts by the recorded letter, else by the network path.
class NetUseDriveMounter final : public DriveMounter {
 public:
  NetUseDriveMounter(ProcessRunner& runner, Registry& registry, std::chrono::milliseconds time_limit)
      : runner_(runner), registry_(registry), time_limit_(time_limit) {}

  std::expected<std::optional<MountedDrive>, std::string> mount(const DriveShare& share, const MountLog& log) override;
  void unmount(const DriveShare& share, std::optional<char> letter) override;
  // Every mapping of the share, whatever its port: a run maps only after this removal.
  void remove_stale(const DriveShare& share) override;

 private:
  std::expected<ProcessResult, std::string> run(const std::vector<std::string>& argv);

  ProcessRunner& runner_;
  Registry& registry_;
  std::chrono::milliseconds time_limit_;
};

}  // namespace brivanta::platform::windows_model
