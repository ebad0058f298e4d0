// The drive's mount commands through the table, with the program's drive services pointed at a
// fake runner and a registry in a fresh folder.
#include <gtest/gtest.h>

#include "fake_app.h"
#include "invoke.h"
#include "platform/fake_process_runner.h"
#include "platform/windows_model/net_use_mounter.h"
#include "shell/command_table.h"
#include "testing/temp_dir.h"
#include "webdav/mount.h"
#include "webdav/state.h"

namespace brivanta::shell {
namespace {

using nlohmann::json;
using testing::invoke;
using Argv = std::vector<std::string>;

// The NetUseDriveMounter runs against a fake process runner and a file-backed registry in a
// temporary folder. Mounting records the commands it would run and writes its label key to
// registry.json in that folder.
class WebDavDriveCommands : public ::testing::Test, protected testing::CountedCalls {
 protected:
  testing::FakeApp app;
  testing::FakeProcessRunner runner;
  testing::TempDir dir;
  // The lambda is called when the registry needs its file. dir is declared above, so the folder
  // exists first.
  platform::windows_model::FileRegistry registry{[this] { return std::optional(dir.path() / "registry.json"); }};
  // runner and registry are declared above, so both are constructed before the mounter that refers
  // to them.
  platform::windows_model::NetUseDriveMounter mounter{runner, registry, platform::DEFAULT_PROCESS_TIME_LIMIT};
  std::shared_ptr<CommandServices> services = testing::own_services();  // with a state of its own
  webdav::WebDavState& state = services->state->WEBDAV_STATE;

  void SetUp() override {
    // Only the mount form, with * as the third argument, prints a connected message; the letter K
    // asserted below is read from this text. Any other command, such as a delete, succeeds with no
    // output.
    runner.respond = [](const Argv& argv) -> std::expected<platform::ProcessResult, std::string> {
      if (argv.size() > 2 && argv[2] == "*") return platform::ProcessResult{0, false, "Drive K: is now connected.", ""};
      return platform::ProcessResult{0, false, "", ""};
    };
    // Only the mounter is filled in, and the services are handed over as a shared const copy.
    webdav::DriveServices s;
    s.mounter = &mounter;
    services->drive = std::make_shared<const webdav::DriveServices>(s);
  }
};

TEST_F(WebDavDriveCommands, RowsAreSynchronous) {
  // Counting makes each of the three rows required: a missing name leaves seen below 3.
  int seen = 0;
  for (const CommandRow& row : command_table()) {
    if (row.name == "webdav_mount" || row.name == "webdav_unmount" || row.name == "webdav_set_enabled") {
      EXPECT_EQ(row.kind, CommandKind::Sync) << row.name;
      ++seen;
    }
  }
  EXPECT_EQ(seen, 3);
}

TEST_F(WebDavDriveCommands, MountAndUnmount) {
  // With no port set yet, the mount is refused before any process runs.
  auto early = invoke(app, services, "webdav_mount");
  ASSERT_FALSE(early.result);
  EXPECT_EQ(early.result.error(), "WebDAV server not started yet");
  EXPECT_TRUE(runner.argvs().empty());

  state.port = 50123;
  auto mounted = invoke(app, services, "webdav_mount");
  ASSERT_TRUE(mounted.result) << mounted.result.error();
  EXPECT_TRUE(mounted.result->is_null());
  EXPECT_TRUE(mounted.replied_before_return) << "a synchronous command answers inside the dispatch";
  EXPECT_EQ(state.mounted_letter.load(), 'K');
  // The share path is built from the port set above, and * lets net pick the letter.
  EXPECT_EQ(runner.argvs().back(),
            (Argv{"net", "use", "*", "\\\\localhost@50123\\DavWWWRoot\\Brivanta", "/persistent:no"}));
  // A drive label key for that share is written under the current user in the file registry.
  EXPECT_TRUE(registry.key_exists(platform::windows_model::RegistryRoot::CurrentUser,
                                  platform::windows_model::drive_label_key(webdav::webdav_share(50123))));

  auto unmounted = invoke(app, services, "webdav_unmount");
  ASSERT_TRUE(unmounted.result);
  EXPECT_TRUE(unmounted.result->is_null());
  // The delete uses the letter recorded at mount. Afterwards both the letter and drive_mounted are
  // cleared.
  EXPECT_EQ(runner.argvs().back(), (Argv{"net", "use", "K:", "/delete", "/yes"}));
  EXPECT_EQ(state.mounted_letter.load(), 0);
  EXPECT_FALSE(state.drive_mounted.load());

  // A second unmount, with nothing recorded, succeeds without starting a process.
  const auto calls = runner.argvs().size();
  ASSERT_TRUE(invoke(app, services, "webdav_unmount").result);
  EXPECT_EQ(runner.argvs().size(), calls) << "nothing mapped: no process";

  // Now the mount form cannot start, and the runner's message comes back behind the prefix WebDAV
  // mount error.
  runner.respond = [](const Argv& argv) -> std::expected<platform::ProcessResult, std::string> {
    if (argv.size() > 2 && argv[2] == "*") return std::unexpected(std::string("cannot start net: Permission denied"));
    return platform::ProcessResult{0, false, "", ""};
  };
  auto failed = invoke(app, services, "webdav_mount");
  ASSERT_FALSE(failed.result);
  EXPECT_EQ(failed.result.error(), "WebDAV mount error: cannot start net: Permission denied");
}

TEST_F(WebDavDriveCommands, SetEnabled) {
  state.port = 50123;
  state.mounted_letter = 'K';
  state.drive_mounted = true;
  state.picker_closed_at_ms = 99;
  auto on = invoke(app, services, "webdav_set_enabled", {{"enabled", true}});
  ASSERT_TRUE(on.result);
  EXPECT_TRUE(on.result->is_null());
  EXPECT_TRUE(state.auto_mount.load());
  // Turning auto mount on only stores the flag. It runs nothing, even with a port and a recorded
  // mount.
  EXPECT_TRUE(runner.argvs().empty());

  struct Case {
    json args;
    std::string error;
  } refused[] = {
      {json::object(),
       "invalid args `enabled` for command `webdav_set_enabled`: command webdav_set_enabled missing required key "
       "enabled"},
      {{{"enabled", "false"}},
       "invalid args `enabled` for command `webdav_set_enabled`: invalid type: string \"false\", expected a boolean"},
  };
  // Neither a missing key nor the string false is accepted as a boolean.
  for (const auto& c : refused) {
    auto r = invoke(app, services, "webdav_set_enabled", c.args);
    ASSERT_FALSE(r.result) << c.args.dump();
    EXPECT_EQ(r.result.error(), c.error);
    EXPECT_TRUE(state.auto_mount.load()) << "the body did not run";
  }

  auto off = invoke(app, services, "webdav_set_enabled", {{"enabled", false}});
  ASSERT_TRUE(off.result);
  EXPECT_FALSE(state.auto_mount.load());
  // Turning it off unmounts the recorded letter with exactly one delete and resets both the letter
  // and the picker close time.
  EXPECT_EQ(runner.argvs(), (std::vector<Argv>{{"net", "use", "K:", "/delete", "/yes"}}));
  EXPECT_EQ(state.mounted_letter.load(), 0);
  EXPECT_EQ(state.picker_closed_at_ms.load(), 0u);
}

TEST_F(WebDavDriveCommands, TheExitUnmountLeavesTheRecordedMount) {
  state.mounted_letter = 'K';
  state.drive_mounted = true;
  // The port is passed in rather than read from state, and the mount is removed with the same
  // delete command.
  webdav::unmount_webdav_drive_at_exit(state, 50123, *services->drive);
  EXPECT_EQ(runner.argvs(), (std::vector<Argv>{{"net", "use", "K:", "/delete", "/yes"}}));
  EXPECT_EQ(state.mounted_letter.load(), 'K') << "the exit paths leave the letter";
  EXPECT_TRUE(state.drive_mounted.load());
}

}  // namespace
}  // namespace brivanta::shell
