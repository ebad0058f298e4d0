// The gio mount for real: the live drive server (backed by the fake Graph) mounted through
// GNOME's virtual file system inside a private D-Bus session, listed and read with gio, and
// unmounted again. Needs gio (libglib2.0-bin), gvfs, gvfs-daemons, gvfs-backends and dbus-daemon.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <future>
#include <sstream>
#include <thread>

#include "platform/fake_file_dialog_places.h"
#include "platform/linux/drive_mounter_gio.h"
#include "testing/temp_dir.h"
#include "testing/wait.h"
#include "webdav/mount.h"
#include "webdav/server.h"
#include "webdav/webdav_test_support.h"

namespace brivanta::webdav {
namespace {

using namespace testing;
namespace fs = std::filesystem;
using Argv = std::vector<std::string>;

// The system's runner with every program started through `env` inside the private session.
class SessionRunner final : public platform::ProcessRunner {
 public:
  std::vector<std::string> env;
  std::expected<platform::ProcessResult, std::string> run(const Argv& argv, std::chrono::milliseconds limit) override {
    Argv full{"env"};
    full.insert(full.end(), env.begin(), env.end());
    full.insert(full.end(), argv.begin(), argv.end());
    return platform::system_process_runner().run(full, limit);
  }
};

// Variables that keep the virtual file system to what the test needs: no FUSE mount of its
// own, no disk and phone volume monitors.
const Argv QUIET_GVFS = {"GVFS_DISABLE_FUSE=1", "GIO_USE_VOLUME_MONITOR=unix"};

class GioMountTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!fs::exists("/usr/libexec/gvfsd") || !fs::exists("/usr/libexec/gvfsd-dav")) {
      skip_reason_ = new std::string("gvfsd or its dav backend is not installed (Debian gvfs-daemons, gvfs-backends)");
      return;
    }
    auto gio = platform::system_process_runner().run({"gio", "version"}, std::chrono::seconds(10));
    if (!gio || gio->exit_code != 0) {
      skip_reason_ = new std::string("gio is not installed (Debian libglib2.0-bin)");
      return;
    }
    dir_ = new TempDirHolder();
    Argv bus{"env"};
    bus.insert(bus.end(), QUIET_GVFS.begin(), QUIET_GVFS.end());
    for (const char* a : {"dbus-daemon", "--session", "--fork", "--print-address=1", "--print-pid=1"}) bus.push_back(a);
    bus.push_back("--address=unix:tmpdir=" + dir_->dir.path().string());
    auto started = platform::system_process_runner().run(bus, std::chrono::seconds(10));
    ASSERT_TRUE(started) << started.error();
    ASSERT_EQ(started->exit_code, 0) << started->standard_error;
    std::istringstream lines(started->standard_output);
    std::string address;
    std::string pid;
    std::getline(lines, address);
    std::getline(lines, pid);
    ASSERT_TRUE(address.starts_with("unix:")) << started->standard_output;
    bus_pid_ = std::stoi(pid);
    runner_ = new SessionRunner();
    runner_->env = QUIET_GVFS;
    runner_->env.push_back("DBUS_SESSION_BUS_ADDRESS=" + address);

    runtime_ = new Runtime(2, 2);
    harness_ = new StateHarness();
    std::promise<std::shared_ptr<net::LoopbackServer>> server;
    runtime_->spawn([&]() -> asio::awaitable<void> {
      server.set_value(co_await start_webdav_server(*runtime_, *harness_->state, {}));
    });
    server_ = new std::shared_ptr<net::LoopbackServer>(server.get_future().get());
  }
  static void TearDownTestSuite() {
    if (server_) {
      EXPECT_TRUE(brivanta::testing::stops(**server_));
      runtime_->stop();
    }
    if (bus_pid_ > 0) ::kill(bus_pid_, SIGTERM);  // the session's gvfs daemons end with their bus
    delete server_;
    delete harness_;
    delete runtime_;
    delete runner_;
    delete dir_;
    delete skip_reason_;
    server_ = nullptr;
    harness_ = nullptr;
    runtime_ = nullptr;
    runner_ = nullptr;
    dir_ = nullptr;
    skip_reason_ = nullptr;
    bus_pid_ = -1;
  }
  void SetUp() override {
    if (skip_reason_) GTEST_SKIP() << *skip_reason_;
    ASSERT_TRUE(server_ && *server_);
    harness_->fake.load_fixture(small_fixture());
    harness_->ready();
  }
  void TearDown() override {
    if (harness_) harness_->fake.reset();
  }

  struct TempDirHolder {
    brivanta::testing::TempDir dir;
  };

  static DriveServices services() {
    static brivanta::testing::FakeFileDialogPlaces places;  // no FUSE path here (see QUIET_GVFS)
    static platform::GioDriveMounter mounter(*runner_, places, std::chrono::seconds(30));
    DriveServices s;
    s.mounter = &mounter;
    return s;
  }
  static platform::ProcessResult gio(Argv args) {
    args.insert(args.begin(), "gio");
    auto r = runner_->run(args, std::chrono::seconds(30));
    EXPECT_TRUE(r) << r.error();
    return r ? *r : platform::ProcessResult{};
  }
  static std::string address() { return platform::gio_mount_address(webdav_share(harness_->state->port.load())); }

  static std::string* skip_reason_;
  static TempDirHolder* dir_;
  static int bus_pid_;
  static SessionRunner* runner_;
  static Runtime* runtime_;
  static StateHarness* harness_;
  static std::shared_ptr<net::LoopbackServer>* server_;
};

std::string* GioMountTest::skip_reason_ = nullptr;
GioMountTest::TempDirHolder* GioMountTest::dir_ = nullptr;
int GioMountTest::bus_pid_ = -1;
SessionRunner* GioMountTest::runner_ = nullptr;
Runtime* GioMountTest::runtime_ = nullptr;
StateHarness* GioMountTest::harness_ = nullptr;
std::shared_ptr<net::LoopbackServer>* GioMountTest::server_ = nullptr;

TEST_F(GioMountTest, MountListReadAndUnmountTheLiveServer) {
  WebDavState& state = *harness_->state;
  auto mounted = webdav_mount(state, services());
  ASSERT_TRUE(mounted) << mounted.error();
  EXPECT_TRUE(state.drive_mounted.load());

  auto root = gio({"list", address() + "/"});
  EXPECT_EQ(root.exit_code, 0) << root.standard_error;
  EXPECT_EQ(root.standard_output, "documentos\narea 1\n");
  auto library = gio({"list", address() + "/documentos/"});
  EXPECT_EQ(library.exit_code, 0) << library.standard_error;
  EXPECT_NE(library.standard_output.find("notas.txt\n"), std::string::npos) << library.standard_output;
  auto file = gio({"cat", address() + "/documentos/notas.txt"});
  EXPECT_EQ(file.exit_code, 0) << file.standard_error;
  EXPECT_EQ(file.standard_output, "Reunião às 10h.\n");

  webdav_unmount(state, services());
  EXPECT_FALSE(state.drive_mounted.load());
  auto gone = gio({"list", address() + "/"});
  EXPECT_NE(gone.exit_code, 0);
  EXPECT_NE(gone.standard_error.find("not mounted"), std::string::npos) << gone.standard_error;
}

TEST_F(GioMountTest, AStrayMountOfTheAddressDoesNotBlockTheNextOne) {
  WebDavState& state = *harness_->state;
  auto outside = gio({"mount", address()});  // mounted behind the program's back
  ASSERT_EQ(outside.exit_code, 0) << outside.standard_error;
  auto mounted = mount_webdav_drive(state, state.port.load(), services());
  ASSERT_TRUE(mounted) << mounted.error();
  // The exit clean-up's unmount: the mount goes, the record stays for nobody to clear.
  unmount_webdav_drive(state, state.port.load(), services());
  EXPECT_TRUE(state.drive_mounted.load());
  EXPECT_NE(gio({"list", address() + "/"}).exit_code, 0);
  state.drive_mounted = false;
}

TEST_F(GioMountTest, TheCleanUpLeavesAnotherInstancesLiveDriveAndRemovesOneWhoseServerIsGone) {
  // Another instance on the same desktop: a server of its own, its drive mounted.
  StateHarness other;
  other.ready(false);  // no file dialog anywhere
  std::promise<std::shared_ptr<net::LoopbackServer>> started;
  runtime_->spawn(
      [&]() -> asio::awaitable<void> { started.set_value(co_await start_webdav_server(*runtime_, *other.state, {})); });
  auto server = started.get_future().get();
  ASSERT_TRUE(server);
  const std::string address = platform::gio_mount_address(webdav_share(other.state->port.load()));
  auto outside = gio({"mount", address});
  ASSERT_EQ(outside.exit_code, 0) << outside.standard_error;

  // This run's start (no port yet): the live drive stays.
  EXPECT_FALSE(picker_gate_open(*other.state));
  services().mounter->remove_stale(webdav_share(0));
  EXPECT_NE(gio({"mount", "-l"}).standard_output.find(address), std::string::npos);
  EXPECT_EQ(gio({"list", address + "/"}).exit_code, 0);

  // Its program gone (killed: no unmount), the mount it left is taken away.
  EXPECT_TRUE(brivanta::testing::stops(*server));
  services().mounter->remove_stale(webdav_share(0));
  EXPECT_EQ(gio({"mount", "-l"}).standard_output.find(address), std::string::npos);
}

}  // namespace
}  // namespace brivanta::webdav
