// The drive mount and unmount as sequences of child processes, answered by a fake runner, with
// each system's mounter: the "net use" model and gio.
#include "webdav/mount.h"

#include <gtest/gtest.h>

#include "webdav/drive_harness.h"

namespace brivanta::webdav {
namespace {

using namespace testing;
using platform::ProcessResult;
using RunResult = std::expected<ProcessResult, std::string>;

// The fake runner answers by argv. Neither the failed launch of sc nor the exit code 2 of net
// start stops the sequence, since the mount still succeeds. The listing has two mappings. Y: is a
// Brivanta share on localhost and is deleted before the new mapping. X:, a share on port 8080, is
// left alone.
TEST(NetUseMount, RunsTheSequenceRecordsTheLetterAndWritesTheLabel) {
  DriveHarness h;
  const std::string listing =
      "New connections will not be remembered.\r\n\r\n"
      "Status       Local     Remote                    Network\r\n"
      "-------------------------------------------------------------------------------\r\n"
      "OK           Y:        \\\\localhost@4711\\DavWWWRoot\\Brivanta  Web Client Network\r\n"
      "OK           X:        \\\\localhost@8080\\other      Web Client Network\r\n"
      "The command completed successfully.\r\n";
  h.runner.respond = [&](const Argv& argv) -> RunResult {
    if (argv[0] == "sc") return std::unexpected(std::string("cannot start sc: No such file or directory"));
    if (argv == Argv{"net", "start", "WebClient"}) return printed("", 2, "System error 5 has occurred.");
    if (argv == Argv{"net", "use"}) return printed(listing);
    // Only the mapping, whose third argument "*" lets Windows choose the letter, prints a drive.
    // Its lowercase "z:" is recorded below as the uppercase 'Z'.
    if (argv.size() > 2 && argv[2] == "*") return printed("Drive z: is now connected to " + UNC + ".\r\n");
    // Every other command, the deletion of Y: included, exits with code 2. The mount still
    // succeeds, so a failed deletion is not an error.
    return printed("", 2);
  };
  WebDavState& state = *h.state;
  ASSERT_TRUE(mount_webdav_drive(state, PORT, h.services()));

  // The listing is read before anything is deleted, so that only a mapping it shows (Y:) is
  // removed. The mapping itself comes last, with /persistent:no.
  EXPECT_EQ(h.runner.argvs(), (std::vector<Argv>{
                                  {"sc", "config", "WebClient", "start=", "demand"},
                                  {"net", "start", "WebClient"},
                                  {"net", "use"},
                                  {"net", "use", "Y:", "/delete", "/yes"},
                                  {"net", "use", "*", UNC, "/persistent:no"},
                              }));
  // All five processes run under the same 7 s limit, the figure that also appears in the timeout
  // messages of the mapping's failures.
  for (const auto& call : h.runner.calls()) EXPECT_EQ(call.time_limit, std::chrono::seconds(7)) << call.argv[0];
  EXPECT_EQ(state.mounted_letter.load(), 'Z');
  EXPECT_TRUE(state.drive_mounted.load());
  EXPECT_EQ(*h.log, (std::vector<std::string>{"[webdav] mounted as Z:"}));
  // After a successful mapping the share name "Brivanta" is written as the drive's label in the
  // registry model.
  EXPECT_EQ(h.label(), platform::windows_model::RegistryValue(std::string("Brivanta")));
}

// Each case replaces only the answer to the mapping. Every other command succeeds with empty
// output, so the result and the state depend on the mapping alone.
TEST(NetUseMount, FailuresOfTheMapping) {
  // Exit code -1 with timed_out set is a process stopped at its time limit. The prompt it had
  // printed still reaches the error text.
  ProcessResult timed_out = printed("Enter the user name:", -1);
  timed_out.timed_out = true;
  struct Case {
    const char* name;
    RunResult mapping;
    std::string error;  // empty: success
    uint16_t letter;
  } cases[] = {
      {"cannot start", std::unexpected(std::string("cannot start net: No such file or directory")),
       "WebDAV mount error: cannot start net: No such file or directory", 0},
      {"exit code",
       printed("\r\n  System error 67 has occurred.\r\n", 2, "\r\nThe network name cannot be found.\r\n\r\n"),
       "net use failed: System error 67 has occurred. The network name cannot be found.", 0},
      {"exit code, silent", printed("", 1), "net use failed:  ", 0},
      {"time limit", timed_out, "net use failed: Enter the user name: (no answer within 7 s)", 0},
      {"no letter printed", printed("The command completed successfully.\r\n"), "", 0},
  };
  // The expected errors show how the message is built. A failed launch gets the prefix "WebDAV
  // mount error: ". A failing process gets "net use failed: ", then its trimmed stdout, a space
  // and its trimmed stderr. So "\r\n  System error 67 has occurred.\r\n" and "\r\nThe network name
  // cannot be found.\r\n\r\n" join into one line. Empty output leaves two spaces after the colon.
  // A timeout ends with "(no answer within 7 s)" in place of stderr.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DriveHarness h;
    h.runner.respond = [&](const Argv& argv) -> RunResult {
      if (argv.size() > 2 && argv[2] == "*") return c.mapping;
      return printed("");
    };
    auto r = mount_webdav_drive(*h.state, PORT, h.services());
    // Success becomes an empty string, so a single error column covers all five cases, including
    // the letterless success.
    EXPECT_EQ(r ? std::string() : r.error(), c.error);
    EXPECT_EQ(h.state->mounted_letter.load(), c.letter);
    EXPECT_FALSE(h.state->drive_mounted.load()) << "without a letter there is nothing to record";
    // Nothing is logged in any case. Failures are only returned, and a mapping without a letter
    // records nothing to report.
    EXPECT_TRUE(h.log->empty());
    // The label follows a successful mapping only, with or without a letter.
    EXPECT_EQ(h.label().has_value(), c.error.empty());
    // The mapping is the last command in every case, so no process runs after a failed or
    // letterless mapping.
    EXPECT_EQ(h.runner.argvs().back(), (Argv{"net", "use", "*", UNC, "/persistent:no"}));
  }
}

TEST(NetUseMount, AnUnwritableRegistryDoesNotFailTheMount) {
  DriveHarness h;
  // The path function gives no location, so the registry has nowhere to store the label.
  platform::windows_model::FileRegistry nowhere{[] { return std::optional<std::filesystem::path>(); }};
  // The mounter uses the harness's runner, whose default answers lead to the letter Z that the
  // test expects below.
  platform::windows_model::NetUseDriveMounter mounter(h.runner, nowhere, std::chrono::seconds(7));
  // Only the mounter is set. Every other member of DriveServices keeps its default, and the mount
  // still succeeds.
  DriveServices s;
  s.mounter = &mounter;
  ASSERT_TRUE(mount_webdav_drive(*h.state, PORT, s));
  EXPECT_EQ(h.state->mounted_letter.load(), 'Z');
}

TEST(GioMount, RunsGioAndRecordsAMountWithoutALetter) {
  DriveHarness h;
  ASSERT_TRUE(mount_webdav_drive(*h.state, PORT, h.services(MountMethod::Gio)));
  // Mount, unmount and list each take the address as it stands. The address is unmounted before it
  // is mounted, so a mount left at the same address does not stand in the way.
  EXPECT_EQ(h.runner.argvs(),
            (std::vector<Argv>{{"gio", "mount", "-l"}, {"gio", "mount", "-u", ADDRESS}, {"gio", "mount", ADDRESS}}));
  EXPECT_TRUE(h.state->drive_mounted.load());
  // drive_mounted is true while the letter stays 0. That is how a gio mount is recorded.
  EXPECT_EQ(h.state->mounted_letter.load(), 0);
  EXPECT_EQ(*h.log, (std::vector<std::string>{"[webdav] mounted at " + ADDRESS}));
  EXPECT_FALSE(h.label()) << "the label is the dialogs' place, not a registry value";
  // Any old place is hidden before the new one is shown with the address.
  EXPECT_EQ(h.places.calls(), (std::vector<std::string>{"hide Brivanta", "show Brivanta " + ADDRESS}));
}

// What "gio mount -l" lists on a desktop where a killed run left its mount (port 4711) beside
// this run's (50123) and other programs' mounts of loopback and remote servers.
const std::string GIO_LISTING =
    "Drive(0): QEMU HARDDISK\n"
    "  Type: GProxyDrive (GProxyVolumeMonitorUDisks2)\n"
    "Volume(0): Arquivos\n"
    "  Type: GProxyVolume (GProxyVolumeMonitorUDisks2)\n"
    "  Mount(0): Arquivos -> file:///media/ana/Arquivos\n"
    "    Type: GProxyMount (GProxyVolumeMonitorUDisks2)\n"
    "Mount(1): Brivanta on 127.0.0.1 -> dav://127.0.0.1:4711/Brivanta\n"
    "  Type: GDaemonMount\n"
    "Mount(2): Brivanta on 127.0.0.1 -> dav://127.0.0.1:50123/Brivanta\n"
    "Mount(3): localhost:8080 -> dav://localhost:8080/\n"
    "Mount(4): Brivanta -> dav://LocalHost:4712/Brivanta/\n"
    "Mount(5): Brivanta on [::1] -> dav://[::1]:4713/Brivanta\r\n"
    "Mount(6): Brivanta on 127.0.0.1 -> dav://127.0.0.1:4714/Brivanta/docs\n"
    "Mount(7): Brivanta on 127.0.0.1 -> dav://127.0.0.1:4715/BrivantaX\n"
    "Mount(8): Brivanta on 127.0.0.1 -> davs://127.0.0.1:4716/Brivanta\n"
    "Mount(9): Brivanta on example.com -> dav://example.com:4717/Brivanta\n"
    "Mount(10): Brivanta on 127.0.0.2 -> dav://127.0.0.2:4718/Brivanta\n"
    "Mount(11): Brivanta -> dav://127.0.0.1:99999/Brivanta\n"
    "Mount(12): Brivanta -> dav://127.0.0.1/Brivanta\n"
    "Mount(13): Brivanta on 127.0.0.1 -> dav://127.0.0.1:4719/Brivanta";

TEST(GioStaleMounts, TheSharesOwnFolderOnALoopbackHostAtAnotherPortWhoseServerIsGone) {
  // Every probed server is gone, so the listing alone decides which mounts count as stale.
  const platform::ShareProbe gone = [](uint16_t) { return platform::ShareServer::Gone; };
  EXPECT_EQ(platform::stale_gio_mounts(GIO_LISTING, webdav_share(PORT), gone),
            (std::vector<std::string>{"dav://127.0.0.1:4711/Brivanta", "dav://LocalHost:4712/Brivanta/",
                                      "dav://[::1]:4713/Brivanta", "dav://127.0.0.1:4719/Brivanta"}));
  // Before the server has a port every mount of the share is another run's.
  EXPECT_EQ(platform::stale_gio_mounts(GIO_LISTING, webdav_share(0), gone).size(), 5u);
  // An empty listing yields no candidates.
  EXPECT_TRUE(platform::stale_gio_mounts("", webdav_share(PORT), gone).empty());
  // The share name must match exactly. Another name matches none of the fourteen mounts.
  EXPECT_TRUE(platform::stale_gio_mounts(GIO_LISTING, platform::DriveShare{PORT, "Outra"}, gone).empty());

  // A mount whose port a live run of the program serves (another instance's drive) is not stale;
  // the probe is asked about the share's mounts only, never about this run's own port or other
  // programs'.
  FakeShareProbe probe;
  // Marking 4712 and 4719 as Live removes them from the result. The two gone servers are left.
  probe.servers[4712] = platform::ShareServer::Live;
  probe.servers[4719] = platform::ShareServer::Live;
  EXPECT_EQ(platform::stale_gio_mounts(GIO_LISTING, webdav_share(PORT), std::ref(probe)),
            (std::vector<std::string>{"dav://127.0.0.1:4711/Brivanta", "dav://[::1]:4713/Brivanta"}));
  // Only the four candidates are asked, in listing order. 50123, 8080 and the rejected mounts are
  // never probed.
  EXPECT_EQ(probe.asked, (std::vector<uint16_t>{4711, 4712, 4713, 4719}));
}

// For each listing answer the test checks the commands of a mount and of a cleanup at the server's
// start. When gio exits 2 or cannot start, its stdout is not read and nothing is removed, even
// though the stdout holds the full listing. The mount still goes ahead.
TEST(GioStaleMounts, AreUnmountedBeforeTheMountAndAtTheServersStart) {
  struct Case {
    const char* name;
    RunResult listing;
    std::vector<Argv> removals;
  } cases[] = {
      {"listed",
       printed(GIO_LISTING),
       {{"gio", "mount", "-u", "dav://127.0.0.1:4711/Brivanta"},
        {"gio", "mount", "-u", "dav://LocalHost:4712/Brivanta/"},
        {"gio", "mount", "-u", "dav://[::1]:4713/Brivanta"},
        {"gio", "mount", "-u", "dav://127.0.0.1:4719/Brivanta"}}},
      {"gio fails", printed(GIO_LISTING, 2, "gio: error"), {}},
      {"gio absent", std::unexpected(std::string("cannot start gio: No such file or directory")), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DriveHarness h;
    h.runner.respond = [&](const Argv& argv) -> RunResult {
      if (argv == Argv{"gio", "mount", "-l"}) return c.listing;
      return printed("");
    };
    ASSERT_TRUE(mount_webdav_drive(*h.state, PORT, h.services(MountMethod::Gio)));
    // Expected order: the listing, the stale removals in listing order, the unmount of this run's
    // address, then the mount.
    std::vector<Argv> expected{{"gio", "mount", "-l"}};
    expected.insert(expected.end(), c.removals.begin(), c.removals.end());
    expected.push_back({"gio", "mount", "-u", ADDRESS});
    expected.push_back({"gio", "mount", ADDRESS});
    EXPECT_EQ(h.runner.argvs(), expected);

    // At the server's start this run has no port yet: this run's address is stale too.
    DriveHarness start;
    // The start harness gets the same answers as the mount above.
    start.runner.respond = h.runner.respond;
    start.gio.remove_stale(webdav_share(0));
    expected = {{"gio", "mount", "-l"}};
    expected.insert(expected.end(), c.removals.begin(), c.removals.end());
    // With port 0, this run's address at 50123 is stale too. It sits between 4711 and 4712 in
    // GIO_LISTING, so its removal goes at index 2, right after the listing and the 4711 removal.
    // It is removed only when the listing exits 0.
    if (c.listing && c.listing->exit_code == 0) expected.insert(expected.begin() + 2, {"gio", "mount", "-u", ADDRESS});
    EXPECT_EQ(start.runner.argvs(), expected);
    // The link and the bookmark lead into a stale mount, or nowhere.
    EXPECT_EQ(start.places.calls(), std::vector<std::string>{"hide Brivanta"});
  }
}

TEST(GioStaleMounts, ALiveDriveOfAnotherInstanceSurvivesTheStartAndTheMount) {
  // The program runs with its drive mounted at 50123 while a second instance (in a home of its
  // own, on the same desktop) starts and later mounts its own drive at 50124; a killed run
  // left 4711.
  const std::string listing =
      "Mount(0): Brivanta on 127.0.0.1 -> dav://127.0.0.1:4711/Brivanta\n"
      "Mount(1): Brivanta on 127.0.0.1 -> dav://127.0.0.1:50123/Brivanta\n";
  DriveHarness h;
  // The first instance's server at 50123 answers as Live. Only the gone server at 4711 is removed.
  h.probe.servers[PORT] = platform::ShareServer::Live;
  h.runner.respond = [&](const Argv& argv) -> RunResult {
    if (argv == Argv{"gio", "mount", "-l"}) return printed(listing);
    return printed("");
  };
  // The second instance starts with port 0, so both 4711 and 50123 are candidates. The probe keeps
  // 50123.
  h.gio.remove_stale(webdav_share(0));
  // The fake listing never changes, so 4711 is removed a second time. The unmount before the mount
  // targets 50124, never the live 50123.
  ASSERT_TRUE(mount_webdav_drive(*h.state, 50124, h.services(MountMethod::Gio)));
  EXPECT_EQ(h.runner.argvs(), (std::vector<Argv>{{"gio", "mount", "-l"},
                                                 {"gio", "mount", "-u", "dav://127.0.0.1:4711/Brivanta"},
                                                 {"gio", "mount", "-l"},
                                                 {"gio", "mount", "-u", "dav://127.0.0.1:4711/Brivanta"},
                                                 {"gio", "mount", "-u", "dav://127.0.0.1:50124/Brivanta"},
                                                 {"gio", "mount", "dav://127.0.0.1:50124/Brivanta"}}));
  // The probe is asked about 4711 and 50123 at the start and again at the mount. The run's own
  // ports, 0 and 50124, are never asked.
  EXPECT_EQ(h.probe.asked, (std::vector<uint16_t>{4711, PORT, 4711, PORT}));
}

TEST(GioMount, TheMountStandsWhenTheDialogsCannotShowIt) {
  DriveHarness h;
  // Showing the place fails. The error text passes into the log unchanged.
  h.places.fail_with = "no local path for " + ADDRESS + " (is gvfs-fuse running?)";
  // A failure of the dialogs' place does not fail the mount. It only adds a second log line after
  // the mount line.
  ASSERT_TRUE(mount_webdav_drive(*h.state, PORT, h.services(MountMethod::Gio)));
  EXPECT_TRUE(h.state->drive_mounted.load());
  EXPECT_EQ(*h.log,
            (std::vector<std::string>{"[webdav] mounted at " + ADDRESS,
                                      "[webdav] the drive is not in file dialogs' sidebars: no local path for " +
                                          ADDRESS + " (is gvfs-fuse running?)"}));
}

TEST(GioMount, FailuresOfTheMount) {
  ProcessResult timed_out = printed("", -1);
  timed_out.timed_out = true;
  struct Case {
    const char* name;
    RunResult mount;
    std::string error;
  } cases[] = {
      {"gio absent", std::unexpected(std::string("cannot start gio: No such file or directory")),
       "WebDAV mount error: cannot start gio: No such file or directory"},
      {"no virtual file system", printed("", 2, "gio: " + ADDRESS + ": Operation not supported\n"),
       "gio mount failed:  gio: " + ADDRESS + ": Operation not supported"},
      {"time limit", timed_out, "gio mount failed:  (no answer within 7 s)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DriveHarness h;
    h.runner.respond = [&](const Argv& argv) -> RunResult {
      if (argv == Argv{"gio", "mount", ADDRESS}) return c.mount;
      // The listing and the unmount before the mount fail in the same way as the mount. Those
      // failures are ignored, and only the mount's own failure reaches the error.
      return c.mount ? printed("", 2) : c.mount;  // the unmount before it fails the same way
    };
    auto r = mount_webdav_drive(*h.state, PORT, h.services(MountMethod::Gio));
    ASSERT_FALSE(r);
    // The gio messages follow the net use pattern. Empty stdout gives the two spaces after "gio
    // mount failed:", and stderr is trimmed of its trailing newline.
    EXPECT_EQ(r.error(), c.error);
    EXPECT_FALSE(h.state->drive_mounted.load());
    EXPECT_EQ(h.state->mounted_letter.load(), 0);
    EXPECT_FALSE(h.label());
    // The old place is hidden before the mount runs, so it goes even when the mount fails. No show
    // follows.
    EXPECT_EQ(h.places.calls(), std::vector<std::string>{"hide Brivanta"}) << "no place for a failed mount";
  }
}

// With net use, the command deletes the recorded letter, or the network path when no letter is
// recorded. With gio the address is unmounted whether or not a mount is recorded.
TEST(Unmount, TargetsTheLetterTheNetworkPathOrTheAddress) {
  struct Case {
    MountMethod method;
    bool recorded;
    char letter;
    Argv removal;
  } cases[] = {
      {MountMethod::NetUse, true, 'Z', {"net", "use", "Z:", "/delete", "/yes"}},
      {MountMethod::NetUse, false, 0, {"net", "use", UNC, "/delete", "/yes"}},
      {MountMethod::Gio, true, 0, {"gio", "mount", "-u", ADDRESS}},
      {MountMethod::Gio, false, 0, {"gio", "mount", "-u", ADDRESS}},
  };
  for (const auto& c : cases) {
    DriveHarness h;
    // Every removal exits 2. The unmount reports nothing, and the recorded state stays as it was.
    h.runner.respond = [](const Argv&) -> RunResult { return printed("", 2, "not mapped"); };  // ignored
    if (c.recorded) h.mounted(c.letter);
    unmount_webdav_drive(*h.state, PORT, h.services(c.method));
    EXPECT_EQ(h.runner.argvs(), std::vector<Argv>{c.removal});
    EXPECT_EQ(h.runner.calls()[0].time_limit, std::chrono::seconds(7));
    // The gio mount's place in the dialogs goes with it, even when no mount is recorded.
    EXPECT_EQ(h.places.calls(),
              c.method == MountMethod::Gio ? std::vector<std::string>{"hide Brivanta"} : std::vector<std::string>{});
    EXPECT_EQ(h.state->mounted_letter.load(), c.letter) << "the callers clear the letter";
    // drive_mounted is left unchanged as well, for the callers to clear.
    EXPECT_EQ(h.state->drive_mounted.load(), c.recorded);
  }
}

TEST(MountCommands, WebdavMount) {
  DriveHarness h;
  WebDavState& state = *h.state;

  // With port 0 the command refuses before any process runs.
  auto early = webdav_mount(state, h.services());
  ASSERT_FALSE(early);
  EXPECT_EQ(early.error(), "WebDAV server not started yet");
  EXPECT_TRUE(h.runner.argvs().empty());

  state.port = PORT;
  ASSERT_TRUE(webdav_mount(state, h.services()));
  EXPECT_EQ(state.mounted_letter.load(), 'Z');
  // mappings() counts the mapping commands run so far. Exactly one has run.
  EXPECT_EQ(h.mappings(), 1);

  // A letter is recorded: nothing runs, even if the mapping went away meanwhile.
  const auto calls = h.runner.argvs().size();
  ASSERT_TRUE(webdav_mount(state, h.services()));
  EXPECT_EQ(h.runner.argvs().size(), calls);

  // Clearing both records lets the next command map again.
  state.mounted_letter = 0;
  state.drive_mounted = false;
  h.runner.respond = [](const Argv& argv) -> RunResult {
    // Only the mapping exits 2. Its empty stdout gives the two spaces in "net use failed:
    // denied".
    return printed("", argv.size() > 2 && argv[2] == "*" ? 2 : 0, "denied");
  };
  auto failed = webdav_mount(state, h.services());
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "net use failed:  denied");
}

TEST(MountCommands, WebdavUnmount) {
  DriveHarness h;
  WebDavState& state = *h.state;
  state.port = PORT;
  // With nothing recorded this command runs no process, whereas unmount_webdav_drive falls back to
  // the network path.
  webdav_unmount(state, h.services());
  EXPECT_TRUE(h.runner.argvs().empty()) << "no letter, no process";

  h.mounted('Q');
  webdav_unmount(state, h.services());
  // With 'Q' recorded, the command deletes that letter and clears both the letter and
  // drive_mounted.
  EXPECT_EQ(h.runner.argvs(), (std::vector<Argv>{{"net", "use", "Q:", "/delete", "/yes"}}));
  EXPECT_EQ(state.mounted_letter.load(), 0);
  EXPECT_FALSE(state.drive_mounted.load());
}

// gio gives no letter: the mount is recorded all the same, so the commands neither mount it twice
// nor leave it standing.
TEST(MountCommands, AGioMountIsRecordedWithoutALetter) {
  DriveHarness h;
  WebDavState& state = *h.state;
  state.port = PORT;
  ASSERT_TRUE(webdav_mount(state, h.services(MountMethod::Gio)));
  // The second call runs nothing, because drive_mounted is set even though the letter is 0.
  ASSERT_TRUE(webdav_mount(state, h.services(MountMethod::Gio)));
  EXPECT_EQ(h.mappings(), 1);
  webdav_unmount(state, h.services(MountMethod::Gio));
  EXPECT_EQ(h.runner.argvs().back(), (Argv{"gio", "mount", "-u", ADDRESS}));
  EXPECT_FALSE(state.drive_mounted.load());
  // The gio unmount hides the place again after the hide and show of the mount.
  EXPECT_EQ(h.places.calls(), (std::vector<std::string>{"hide Brivanta", "show Brivanta " + ADDRESS, "hide Brivanta"}));
}

TEST(MountCommands, WebdavSetEnabled) {
  DriveHarness h;
  WebDavState& state = *h.state;
  state.port = PORT;
  // A close time and an active picker are set so the test can see which switch changes reset them.
  state.picker_closed_at_ms = 123;
  state.picker_active = true;

  webdav_set_enabled(state, true, h.services());
  EXPECT_TRUE(state.auto_mount.load());
  EXPECT_TRUE(h.runner.argvs().empty()) << "switching on mounts nothing by itself";

  webdav_set_enabled(state, false, h.services());
  EXPECT_FALSE(state.auto_mount.load());
  EXPECT_EQ(state.picker_closed_at_ms.load(), 123u) << "no mount: only the switch changes";
  EXPECT_TRUE(h.runner.argvs().empty());

  h.mounted('Z');
  // Switching on while mounted keeps the drive and its letter.
  webdav_set_enabled(state, true, h.services());
  EXPECT_EQ(state.mounted_letter.load(), 'Z');
  // Switching off while mounted unmounts, clears both records and resets the close time to 0.
  webdav_set_enabled(state, false, h.services());
  EXPECT_EQ(h.runner.argvs(), (std::vector<Argv>{{"net", "use", "Z:", "/delete", "/yes"}}));
  EXPECT_EQ(state.mounted_letter.load(), 0);
  EXPECT_FALSE(state.drive_mounted.load());
  EXPECT_EQ(state.picker_closed_at_ms.load(), 0u);
}

}  // namespace
}  // namespace brivanta::webdav
