/*
 * Tests the facilities the page reaches by routed names: file reads and writes within set limits,
 * refusals outside them, atomic writes, and the HTTP, shell-open, path and updater routes. The
 * fixture builds a PagePolicy with one tree root (data), one folder of allowed children
 * (downloads) and one HTTP host, then registers the routes. call() picks the first route whose
 * prefix starts the name and blocks on a promise until the handler replies. PageHttp instead runs
 * against the shared fake services, with only their API origin allowed.
 */
#include "shell/page_facilities.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <fstream>
#include <future>
#include <thread>
#include <vector>

#include "fakes/fake_services.h"
#include "shell/fake_app.h"
#include "support/base64.h"
#include "testing/temp_dir.h"

namespace brivanta::shell {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

struct PageFacilitiesTest : ::testing::Test {
  testing::TempDir tmp;
  testing::FakeApp app;
  FacilityRoutes routes;
  // Declared after tmp, so its path exists when data and downloads are built from it.
  fs::path data = tmp.path() / "data" / "app";
  fs::path downloads = tmp.path() / "Downloads";

  void SetUp() override {
    fs::create_directories(data);
    fs::create_directories(downloads);
    PagePolicyConfig config;
    config.tree_roots = {data};
    config.child_folders = {downloads};
    config.http_hosts = {"graph.microsoft.com"};
    auto services = std::make_shared<PageServices>(
        PageServices{PagePolicy(config), nullptr, nullptr, nullptr, nullptr, data, data});
    register_page_facilities(routes, services);
  }

  // Finds main or adds it once, then blocks until the handler replies. A handler that never
  // replies would hang the test, and a name that matches no prefix answers "no route".
  CommandResult call(const std::string& name, const json& args) {
    auto& main = app.desktop_fake().fake_window("main") ? *app.desktop_fake().fake_window("main")
                                                        : app.desktop_fake().add_window("main");
    std::promise<CommandResult> done;
    for (auto& [prefix, handler] : routes) {
      if (name.rfind(prefix, 0) == 0) {
        handler(app, main, name, args, [&](CommandResult r) { done.set_value(std::move(r)); });
        return done.get_future().get();
      }
    }
    return std::unexpected(std::string("no route"));
  }
};

TEST_F(PageFacilitiesTest, FilesInsideTheLimitsRoundTrip) {
  auto settings = (data / "settings").string();
  // The tree root allows nested folders, so data/settings can be created and written inside.
  ASSERT_TRUE(call("fs.mkdir", {{"path", settings}, {"recursive", true}}));
  auto file = settings + "/app-state.json";
  ASSERT_TRUE(call("fs.write_text_file", {{"path", file}, {"contents", "{\"a\":1}"}}));
  EXPECT_EQ(*call("fs.read_text_file", {{"path", file}}), json("{\"a\":1}"));
  EXPECT_EQ(*call("fs.exists", {{"path", file}}), json(true));

  // Downloads allows its direct children, and binary content travels as base64 both ways.
  auto bin = (downloads / "x.bin").string();
  std::string raw("\0\x01\xff", 3);
  ASSERT_TRUE(call("fs.write_file", {{"path", bin}, {"base64", base64_encode(raw)}}));
  EXPECT_EQ(*call("fs.read_file", {{"path", bin}}), json(base64_encode(raw)));
  ASSERT_TRUE(call("fs.remove", {{"path", bin}}));
  EXPECT_FALSE(fs::exists(bin));
  // Nothing but the files themselves is left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(settings), fs::directory_iterator()), 1);
}

TEST_F(PageFacilitiesTest, ReadsOnlyRegularFilesWhereTheCheckFoundThem) {
  std::ofstream(data / "real.json") << "real";
  fs::create_symlink(data / "real.json", data / "link.json");
  // A link inside the limits is read as the file it led to when it was checked.
  EXPECT_EQ(*call("fs.read_text_file", {{"path", (data / "link.json").string()}}), json("real"));
  // A pipe (nobody writing) or a folder is refused at once, never waited on.
  ASSERT_EQ(::mkfifo((data / "pipe").c_str(), 0600), 0);
  fs::create_directories(data / "folder");
  for (const auto& name : {"pipe", "folder"}) {
    auto p = (data / name).string();
    auto r = call("fs.read_file", {{"path", p}});
    ASSERT_FALSE(r) << p;
    // The pipe is refused without blocking on an open, and the error names the path as given.
    EXPECT_EQ(r.error(), "failed to open " + p + ": not a regular file");
  }
}

TEST_F(PageFacilitiesTest, FilesOutsideTheLimitsAreRefused) {
  fs::create_directories(downloads / "sub");
  // Refused paths: one outside both limits, a grandchild of downloads (only direct children pass),
  // a ".." path that leaves data, and a relative path; the error echoes each path as given.
  for (const std::string& p : {(tmp.path() / "secret.txt").string(), (downloads / "sub" / "deep.txt").string(),
                               (data / ".." / ".." / "escape.txt").string(), std::string("relative.txt")}) {
    auto r = call("fs.write_text_file", {{"path", p}, {"contents", "x"}});
    ASSERT_FALSE(r) << p;
    EXPECT_EQ(r.error(), "path not allowed by the file-access scope: " + p);
  }
  // The refusal happens before any write, so no file appears.
  EXPECT_FALSE(fs::exists(tmp.path() / "secret.txt"));
  EXPECT_FALSE(fs::exists(tmp.path() / "escape.txt"));
}

TEST_F(PageFacilitiesTest, FailedWriteKeepsWhatWasThereAndLeavesNoTemporaryFile) {
  // A folder in the way of the rename: the write fails after the temporary file was written.
  auto target = data / "keep.json";
  fs::create_directories(target);
  std::ofstream(target / "inside.txt") << "old";
  EXPECT_FALSE(write_file_atomically(target, "new"));
  std::ifstream in(target / "inside.txt");
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(content, "old");
  // data holds only the keep.json folder, so the temporary file was removed after the rename
  // failed.
  EXPECT_EQ(std::distance(fs::directory_iterator(data), fs::directory_iterator()), 1);
}

TEST_F(PageFacilitiesTest, ConcurrentWritesOfOneFileEachLandWhole) {
  auto target = data / "app-state.json";
  std::vector<std::thread> writers;
  std::atomic<int> failures{0};
  // Six threads each write 40 times, every write 4096 bytes of one letter. A final file of 4096
  // bytes of a single letter shows no write was mixed into another.
  for (int t = 0; t < 6; ++t) {
    writers.emplace_back([&, t] {
      const std::string body(4096, static_cast<char>('a' + t));
      for (int i = 0; i < 40; ++i) {
        if (!write_file_atomically(target, body)) ++failures;
      }
    });
  }
  for (auto& w : writers) w.join();
  EXPECT_EQ(failures.load(), 0);
  std::ifstream in(target);
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(content.size(), 4096u);
  EXPECT_EQ(content, std::string(4096, content[0]));
  // Only the target remains, so no temporary files are left after the contention.
  EXPECT_EQ(std::distance(fs::directory_iterator(data), fs::directory_iterator()), 1);
}

TEST_F(PageFacilitiesTest, HttpAndOpenLimits) {
  // A host that merely begins with the allowed name is refused.
  auto r = call("http.fetch", {{"url", "https://graph.microsoft.com.evil.example/v1.0/me"}, {"method", "GET"}});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "url not allowed by the HTTP scope: https://graph.microsoft.com.evil.example/v1.0/me");
  // Plain http to the allowed host is refused too.
  EXPECT_FALSE(call("http.fetch", {{"url", "http://graph.microsoft.com/v1.0/me"}}));
  // A local path, a file URI, an application scheme and a script URI are all refused, and the
  // error echoes the target.
  for (const char* target : {"/etc/passwd", "file:///etc/passwd", "ms-word:ofe|u|x", "javascript:alert(1)"}) {
    auto o = call("shell.open", {{"target", target}});
    ASSERT_FALSE(o) << target;
    EXPECT_EQ(o.error(), std::string("target not allowed by the shell-open scope: ") + target);
  }
  EXPECT_EQ(*call("path.app_data_dir", json::object()), json(data.string()));
  auto updater = call("updater.check", json::object());
  ASSERT_FALSE(updater);
  EXPECT_EQ(updater.error(), "updates are not available in this build");
}

TEST(PageHttp, FetchWithinTheLimitAndRedirectHopsChecked) {
  auto& fake = fakes::FakeServices::shared();
  fake.reset();
  testing::FakeApp app;
  auto& main = app.desktop_fake().add_window("main");
  FacilityRoutes routes;
  PagePolicyConfig config;
  config.http_allowed_origins = {fake.api_base()};  // the alt host (download addresses) is not allowed
  register_page_facilities(routes, std::make_shared<PageServices>(
                                       PageServices{PagePolicy(config), nullptr, nullptr, nullptr, nullptr, {}, {}}));
  // Calls only the route whose prefix is exactly "http.fetch".
  auto fetch = [&](const json& args) {
    std::promise<CommandResult> done;
    for (auto& [prefix, handler] : routes) {
      if (prefix == "http.fetch") handler(app, main, "http.fetch", args, [&](CommandResult r) { done.set_value(r); });
    }
    return done.get_future().get();
  };
  auto me = fetch({{"url", fake.graph_root() + "/me"},
                   {"method", "GET"},
                   {"headers", {{"Authorization", "Bearer fake-access-token"}}}});
  ASSERT_TRUE(me) << me.error();
  // The response carries the status and the body as base64; the decoded body parses as JSON.
  EXPECT_EQ(me->at("status"), 200);
  auto body = base64_decode(me->at("bodyBase64").get<std::string>());
  ASSERT_TRUE(body);
  EXPECT_EQ(json::parse(std::string(body->begin(), body->end())).at("mail"), "ana.souza@contoso.com");

  auto item = fake.item("b!BCZxLHATl0Sh9UJlc_2oCsNEIi0aJepJk6g54cOgYP5v0t1kFq8wSbJ3XmN4aRyT", "notas.txt");
  // The content request gets a redirect to a host outside the allowed origin, and refusing it
  // shows each hop is checked, not only the first URL.
  auto content = fetch(
      {{"url", fake.graph_root() + "/drives/b!BCZxLHATl0Sh9UJlc_2oCsNEIi0aJepJk6g54cOgYP5v0t1kFq8wSbJ3XmN4aRyT/items/" +
                   item.at("item").at("id").get<std::string>() + "/content"},
       {"headers", {{"Authorization", "Bearer fake-access-token"}}}});
  ASSERT_FALSE(content);
  EXPECT_TRUE(content.error().starts_with("redirect not allowed by the HTTP scope: ")) << content.error();
}

}  // namespace
}  // namespace brivanta::shell
