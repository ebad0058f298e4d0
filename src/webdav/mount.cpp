#include "webdav/mount.h"

#include <mutex>
#include <utility>
#include <vector>

#include "support/text.h"
#include "webdav/paths.h"
#include "webdav/server.h"

namespace brivanta::webdav {
namespace {

bool is_ascii_letter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

std::string seconds_text(std::chrono::milliseconds d) {
  const auto ms = d.count();
  if (ms % 1000 == 0) return std::to_string(ms / 1000) + " s";
  return std::to_string(ms) + " ms";
}

// The failure text of a mapping program that ended badly: "{prefix}{out} {err}".
std::string failure_text(std::string_view prefix, const platform::ProcessResult& r, std::chrono::milliseconds limit) {
  std::string err(trim_white_space(r.standard_error));
  if (r.timed_out) {
    if (!err.empty()) err += ' ';
    err += "(no answer within " + seconds_text(limit) + ")";
  }
  std::string text(prefix);
  text.append(trim_white_space(r.standard_output)).append(" ").append(err);
  return text;
}

void write_drive_label(platform::Registry& registry, uint16_t port) {
  const std::string key = drive_label_key(port);
  if (!registry.create_key(platform::RegistryRoot::CurrentUser, key)) return;
  (void)registry.set_value(platform::RegistryRoot::CurrentUser, key, DRIVE_LABEL_VALUE, std::string(DRIVE_LABEL));
}

// The services' runner with their time limit on every call, the stale-mapping removal's too.
class Runner final : public platform::ProcessRunner {
 public:
  Runner(platform::ProcessRunner& runner, std::chrono::milliseconds limit) : runner_(runner), limit_(limit) {}
  std::expected<platform::ProcessResult, std::string> run(const std::vector<std::string>& argv,
                                                          std::chrono::milliseconds) override {
    return runner_.run(argv, limit_);
  }
  std::expected<platform::ProcessResult, std::string> operator()(const std::vector<std::string>& argv) {
    return runner_.run(argv, limit_);
  }

 private:
  platform::ProcessRunner& runner_;
  std::chrono::milliseconds limit_;
};

Runner runner_of(const DriveServices& s) {
  return Runner(s.runner ? *s.runner : platform::system_process_runner(), s.time_limit);
}

platform::Registry& registry_of(const DriveServices& s) {
  return s.registry ? *s.registry : platform::system_registry();
}

platform::FileDialogPlaces& places_of(const DriveServices& s) {
  return s.places ? *s.places : platform::system_file_dialog_places();
}

std::expected<void, std::string> mount_with_net_use(WebDavState& state, uint16_t port, const DriveServices& s) {
  Runner run = runner_of(s);
  // The redirector's service may be off; these two only give it the chance to run.
  (void)run({"sc", "config", "WebClient", "start=", "demand"});
  (void)run({"net", "start", "WebClient"});
  remove_stale_webdav_mappings(run);

  auto mapped = run({"net", "use", "*", webdav_unc_path(port), "/persistent:no"});
  if (!mapped) return std::unexpected("WebDAV mount error: " + mapped.error());
  if (mapped->timed_out || mapped->exit_code != 0)
    return std::unexpected(failure_text("net use failed: ", *mapped, s.time_limit));
  if (auto letter = drive_letter_in(mapped->standard_output)) {
    state.mounted_letter.store(static_cast<uint16_t>(*letter), std::memory_order_relaxed);
    state.log(std::string("[webdav] mounted as ") + *letter + ":");
  }
  write_drive_label(registry_of(s), port);
  return {};
}

std::expected<void, std::string> mount_with_gio(WebDavState& state, uint16_t port, const DriveServices& s) {
  Runner run = runner_of(s);
  const std::string address = gio_mount_address(port);
  // A mount of this address that we no longer record would make the new one fail.
  (void)run({"gio", "mount", "-u", address});
  auto mounted = run({"gio", "mount", address});
  if (!mounted) return std::unexpected("WebDAV mount error: " + mounted.error());
  if (mounted->timed_out || mounted->exit_code != 0)
    return std::unexpected(failure_text("gio mount failed: ", *mounted, s.time_limit));
  state.mounted_letter.store(GIO_MOUNT_MARK, std::memory_order_relaxed);
  state.log("[webdav] mounted at " + address);
  // The mount stands without its place in the dialogs; the user can still reach it by its address.
  if (auto place = places_of(s).show(address, DRIVE_LABEL); !place)
    state.log("[webdav] the drive is not in file dialogs' sidebars: " + place.error());
  write_drive_label(registry_of(s), port);
  return {};
}

std::mutex SERVICES_MUTEX;
std::shared_ptr<const DriveServices>& services_slot() {
  static std::shared_ptr<const DriveServices> slot = std::make_shared<const DriveServices>();
  return slot;
}

}  // namespace

std::string webdav_unc_path(uint16_t port) {
  return "\\\\localhost@" + std::to_string(port) + "\\DavWWWRoot\\Brivanta";
}

std::string gio_mount_address(uint16_t port) {
  return "dav://127.0.0.1:" + std::to_string(port) + std::string(DAV_ROOT);
}

std::string drive_label_key(uint16_t port) {
  std::string key = webdav_unc_path(port);
  for (char& c : key) {
    if (c == '\\') c = '#';
  }
  return "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\MountPoints2\\" + key;
}

std::optional<char> drive_letter_in(std::string_view output) {
  for (std::string_view piece : split_white_space(output)) {
    if (piece.size() == 2 && is_ascii_letter(piece[0]) && piece[1] == ':') return ascii_upper(piece[0]);
  }
  return std::nullopt;
}

MountMethod default_mount_method() {
  return platform::has_net_use_mappings() ? MountMethod::NetUse : MountMethod::Gio;
}

std::shared_ptr<const DriveServices> drive_services() {
  std::lock_guard lock(SERVICES_MUTEX);
  return services_slot();
}

std::shared_ptr<const DriveServices> replace_drive_services(std::shared_ptr<const DriveServices> services) {
  if (!services) services = std::make_shared<const DriveServices>();
  std::lock_guard lock(SERVICES_MUTEX);
  return std::exchange(services_slot(), std::move(services));
}

std::expected<void, std::string> mount_webdav_drive(WebDavState& state, uint16_t port, const DriveServices& s) {
  return s.method == MountMethod::Gio ? mount_with_gio(state, port, s) : mount_with_net_use(state, port, s);
}

void unmount_webdav_drive(const WebDavState& state, uint16_t port, const DriveServices& s) {
  Runner run = runner_of(s);
  if (s.method == MountMethod::Gio) {
    places_of(s).hide(DRIVE_LABEL);
    (void)run({"gio", "mount", "-u", gio_mount_address(port)});
    return;
  }
  const uint16_t letter = state.mounted_letter.load(std::memory_order_relaxed);
  const std::string target = letter != 0 ? std::string{static_cast<char>(letter), ':'} : webdav_unc_path(port);
  (void)run({"net", "use", target, "/delete", "/yes"});
}

void unmount_webdav_drive_at_exit(uint16_t port) {
  unmount_webdav_drive(WEBDAV_STATE, port, *drive_services());
}

std::expected<void, std::string> webdav_mount(WebDavState& state, const DriveServices& s) {
  if (state.mounted_letter.load(std::memory_order_relaxed) != 0) return {};
  const uint16_t port = state.port.load(std::memory_order_relaxed);
  if (port == 0) return std::unexpected(std::string("WebDAV server not started yet"));
  return mount_webdav_drive(state, port, s);
}

void webdav_unmount(WebDavState& state, const DriveServices& s) {
  if (state.mounted_letter.load(std::memory_order_relaxed) == 0) return;
  unmount_webdav_drive(state, state.port.load(std::memory_order_relaxed), s);
  state.mounted_letter.store(0, std::memory_order_relaxed);
}

void webdav_set_enabled(WebDavState& state, bool enabled, const DriveServices& s) {
  state.auto_mount.store(enabled, std::memory_order_relaxed);
  if (enabled || state.mounted_letter.load(std::memory_order_relaxed) == 0) return;
  unmount_webdav_drive(state, state.port.load(std::memory_order_relaxed), s);
  state.mounted_letter.store(0, std::memory_order_relaxed);
  state.picker_closed_at_ms.store(0, std::memory_order_relaxed);
}

}  // namespace brivanta::webdav
