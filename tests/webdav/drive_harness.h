// A drive state with a settable clock and a captured log, a fake process runner that answers
// like "net" and "gio", file-dialog places that record, a registry in a fresh folder, and both
// mounters over them: what the mount and watcher tests share.
#pragma once
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/drive_mounter.h"
#include "platform/fake_file_dialog_places.h"
#include "platform/fake_process_runner.h"
#include "platform/linux/drive_mounter_gio.h"
#include "platform/windows_model/net_use_mounter.h"
#include "testing/temp_dir.h"
#include "webdav/mount.h"
#include "webdav/state.h"

namespace brivanta::webdav::testing {

using Argv = std::vector<std::string>;

inline constexpr uint16_t PORT = 50123;
inline const std::string UNC = "\\\\localhost@50123\\DavWWWRoot\\Brivanta";
inline const std::string ADDRESS = "dav://127.0.0.1:50123/Brivanta";
inline const std::string LABEL_KEY =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\MountPoints2\\##localhost@50123#DavWWWRoot#Brivanta";

// What "net use *" prints after a successful mapping.
inline const std::string CONNECTED =
    "Drive Z: is now connected to " + UNC + ".\r\n\r\nThe command completed successfully.\r\n";

// The Windows redirector's "net use" (modelled) or Linux's gio.
enum class MountMethod { NetUse, Gio };

inline platform::ProcessResult printed(std::string out, int code = 0, std::string err = {}) {
  return platform::ProcessResult{code, false, std::move(out), std::move(err)};
}

// The servers behind other runs' mounts, by port: Gone unless a port is set to be a live run's. Records
// the ports it was asked about.
struct FakeShareProbe {
  std::map<uint16_t, platform::ShareServer> servers;
  std::vector<uint16_t> asked;
  std::mutex mutex;

  platform::ShareServer operator()(uint16_t port) {
    std::lock_guard lock(mutex);
    asked.push_back(port);
    const auto it = servers.find(port);
    return it == servers.end() ? platform::ShareServer::Gone : it->second;
  }
};

struct DriveHarness {
  std::shared_ptr<std::atomic<uint64_t>> clock = std::make_shared<std::atomic<uint64_t>>(1'750'000'000'000);
  std::shared_ptr<std::vector<std::string>> log = std::make_shared<std::vector<std::string>>();
  std::unique_ptr<WebDavState> state = make_state();
  brivanta::testing::FakeProcessRunner runner;
  brivanta::testing::FakeFileDialogPlaces places;
  brivanta::testing::TempDir dir;
  platform::windows_model::FileRegistry registry{[this] { return std::optional(dir.path() / "registry.json"); }};
  platform::windows_model::NetUseDriveMounter net_use{runner, registry, std::chrono::seconds(7)};
  FakeShareProbe probe;
  platform::GioDriveMounter gio{runner, places, std::chrono::seconds(7), [this](uint16_t port) { return probe(port); }};

  DriveHarness() {
    // A mapping prints its letter; everything else succeeds silently.
    runner.respond = [](const Argv& argv) -> std::expected<platform::ProcessResult, std::string> {
      if (argv.size() > 2 && argv[0] == "net" && argv[1] == "use" && argv[2] == "*") return printed(CONNECTED);
      return printed("");
    };
  }

  std::unique_ptr<WebDavState> make_state() {
    WebDavSettings s;
    s.graph_base = "http://127.0.0.1:9";
    s.clock = [c = clock] { return c->load(); };
    // The log is read only from the test's own thread, after the calls that write it.
    s.log_line = [l = log](const std::string& line) { l->push_back(line); };
    return std::make_unique<WebDavState>(std::move(s));
  }

  DriveServices services(MountMethod method = MountMethod::NetUse) {
    DriveServices s;
    s.mounter = method == MountMethod::Gio ? static_cast<platform::DriveMounter*>(&gio) : &net_use;
    return s;
  }
  // Records a mount as the mount commands do.
  void mounted(char letter = 0) {
    state->mounted_letter = static_cast<uint16_t>(letter);
    state->drive_mounted = true;
  }

  std::optional<platform::windows_model::RegistryValue> label() const {
    return registry.get_value(platform::windows_model::RegistryRoot::CurrentUser, LABEL_KEY, "_LabelFromReg");
  }
  // The mappings ("net use *" / "gio mount {address}") and removals ("net use … /delete",
  // "gio mount -u") the runner saw, stale-mapping removals included.
  int mappings() const {
    int n = 0;
    for (const auto& a : runner.argvs())
      n += (a.size() > 2 && a[0] == "net" && a[2] == "*") || a == Argv{"gio", "mount", ADDRESS};
    return n;
  }
  int removals() const {
    int n = 0;
    for (const auto& a : runner.argvs()) n += (!a.empty() && a.back() == "/yes") || (a.size() > 2 && a[2] == "-u");
    return n;
  }
};

}  // namespace brivanta::webdav::testing
