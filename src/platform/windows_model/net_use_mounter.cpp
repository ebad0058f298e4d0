/*
 * Builds a share's WebDAV network path and label key, parses the text "net use" prints, and drives
 * the mapping through a process runner and the registry. Mount runs the service commands and
 * clears the share's stale mappings through remove_stale_mappings. Only then does it map with "net
 * use *" and read the letter back with drive_letter_in. All commands share one time limit, and
 * only the mapping command can fail a mount.
 */
#include "platform/windows_model/net_use_mounter.h"

#include "support/text.h"

namespace brivanta::platform::windows_model {
namespace {

bool is_ascii_letter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool is_drive_letter(std::string_view p) {
  return p.size() == 2 && is_ascii_letter(p[0]) && p[1] == ':';
}

// "net use" separates its columns with ASCII blanks only.
bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r' || c == '\n';
}

// Returns the maximal runs of non-blank characters, so repeated, leading or trailing blanks yield
// no empty pieces. For example, "OK   Z:   \\localhost@8080\DavWWWRoot\docs" gives three pieces.
std::vector<std::string_view> split_blank(std::string_view line) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && is_blank(line[i])) ++i;
    size_t start = i;
    while (i < line.size() && !is_blank(line[i])) ++i;
    if (i > start) out.push_back(line.substr(start, i - start));
  }
  return out;
}

// "\\localhost@{port}\DavWWWRoot\{name}" in any letter case.
bool is_own_mapping_path(std::string_view p, std::string_view name) {
  // Both sides are lowered, so the match ignores case. The length check demands at least one
  // character between prefix and suffix, and any text there passes as the port.
  const std::string l = ascii_lower(p);
  static constexpr std::string_view PREFIX = "\\\\localhost@";
  const std::string suffix = "\\davwwwroot\\" + ascii_lower(name);
  return l.starts_with(PREFIX) && l.size() > PREFIX.size() + suffix.size() && l.ends_with(suffix);
}

}  // namespace

std::string webdav_unc_path(const DriveShare& share) {
  return "\\\\localhost@" + std::to_string(share.port) + "\\DavWWWRoot\\" + share.name;
}

std::string drive_label_key(const DriveShare& share) {
  std::string key = webdav_unc_path(share);
  for (char& c : key) {
    // Every backslash, the two leading ones included, becomes "#", so the whole path stands as one
    // key name below MountPoints2.
    if (c == '\\') c = '#';
  }
  return "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\MountPoints2\\" + key;
}

std::optional<char> drive_letter_in(std::string_view output) {
  // Only an exact two-character piece counts, so "Z:\" or "Z:," is not taken as a drive letter.
  for (std::string_view piece : split_white_space(output)) {
    if (is_drive_letter(piece)) return ascii_upper(piece[0]);
  }
  return std::nullopt;
}

std::vector<std::string> stale_mapping_targets(std::string_view output, std::string_view name) {
  std::vector<std::string> targets;
  size_t start = 0;
  while (start < output.size()) {
    // The last line may lack "\n", and the "\r" of CRLF output is dropped so it cannot stick to
    // the last piece.
    size_t end = output.find('\n', start);
    std::string_view line = output.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    start = end == std::string_view::npos ? output.size() : end + 1;
    if (line.ends_with('\r')) line.remove_suffix(1);
    // Lines without "localhost@" cannot name the share's mapping and are skipped before splitting.
    if (ascii_lower(line).find("localhost@") == std::string::npos) continue;
    const auto pieces = split_blank(line);
    bool own = false;
    // The line belongs to the share if any piece is its network path, in whatever column.
    for (auto p : pieces) own = own || is_own_mapping_path(p, name);
    if (!own) continue;
    for (auto p : pieces) {
      // The own path itself starts with "\\", so each matched line yields exactly one target: an
      // earlier drive letter if any, else the path.
      if (is_drive_letter(p) || p.starts_with("\\\\")) {
        targets.emplace_back(p);
        break;
      }
    }
  }
  return targets;
}

void remove_stale_mappings(ProcessRunner& runner, std::string_view name, std::chrono::milliseconds time_limit) {
  auto listing = runner.run({"net", "use"}, time_limit);
  // Only a listing that cannot be started ends here; a failed or timed-out listing still has its
  // output parsed.
  if (!listing) return;
  for (const auto& target : stale_mapping_targets(listing->standard_output, name)) {
    (void)runner.run({"net", "use", target, "/delete", "/yes"}, time_limit);
  }
}

std::expected<ProcessResult, std::string> NetUseDriveMounter::run(const std::vector<std::string>& argv) {
  return runner_.run(argv, time_limit_);
}

std::expected<std::optional<MountedDrive>, std::string> NetUseDriveMounter::mount(const DriveShare& share,
                                                                                  const MountLog& log) {
  // The redirector's service may be off; these two only give it the chance to run.
  (void)run({"sc", "config", "WebClient", "start=", "demand"});
  (void)run({"net", "start", "WebClient"});
  remove_stale_mappings(runner_, share.name, time_limit_);

  // "*" lets net use pick a free letter, and "/persistent:no" keeps the mapping from being
  // restored at the next logon.
  auto mapped = run({"net", "use", "*", webdav_unc_path(share), "/persistent:no"});
  if (!mapped) return std::unexpected("WebDAV mount error: " + mapped.error());
  // A run that started but timed out or exited non-zero also fails, with its output in the text.
  if (mapped->timed_out || mapped->exit_code != 0)
    return std::unexpected(mount_failure_text("net use failed: ", *mapped, time_limit_));
  std::optional<MountedDrive> drive;
  // Output without a letter still counts as success, with no drive recorded.
  if (auto letter = drive_letter_in(mapped->standard_output)) {
    drive = MountedDrive{letter};
    if (log) log(std::string("[webdav] mounted as ") + *letter + ":");
  }
  // The label is only for show: a registry that cannot be written leaves the drive as it is.
  const std::string key = drive_label_key(share);
  // The value is written only when the key could be created or opened, and either failure is
  // dropped.
  if (registry_.create_key(RegistryRoot::CurrentUser, key))
    (void)registry_.set_value(RegistryRoot::CurrentUser, key, DRIVE_LABEL_VALUE, share.name);
  return drive;
}

void NetUseDriveMounter::unmount(const DriveShare& share, std::optional<char> letter) {
  // A recorded letter is deleted as "Z:"; without one, the network path names the mapping.
  const std::string target = letter ? std::string{*letter, ':'} : webdav_unc_path(share);
  (void)run({"net", "use", target, "/delete", "/yes"});
}

void NetUseDriveMounter::remove_stale(const DriveShare& share) {
  remove_stale_mappings(runner_, share.name, time_limit_);
}

}  // namespace brivanta::platform::windows_model
