// The page's clipboard facilities: the files a file manager copied are handed to the page as a
// drop is, so they and nothing else may be read for an upload.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <future>
#include <memory>
#include <optional>

#include "shell/facilities.h"
#include "shell/fake_app.h"
#include "testing/temp_dir.h"
#include "transfers/page_paths.h"

namespace brivanta::shell {
namespace {

using nlohmann::json;

struct ClipboardFacilities : ::testing::Test {
  ProcessState state;  // outlives the run time's tasks
  transfers::PagePaths& page_paths = state.page_paths;
  testing::FakeApp app;
  testing::FakeWindow& main = app.desktop_fake().add_window("main");
  testing::TempDir tmp;

  void SetUp() override {
    page_paths.set_limits([](const std::filesystem::path&) { return false; });
  }

  std::string file(const std::string& name) {
    auto path = tmp.path() / name;
    std::ofstream(path) << "conteúdo";
    return path.string();
  }

  // The reply may come from another thread (the list is judged on the blocking pool).
  CommandResult call(const std::string& name) {
    auto replied = std::make_shared<std::promise<CommandResult>>();
    auto result = replied->get_future();
    handle_shell_facility(app, state, main, name, json::object(),
                          [replied](CommandResult r) { replied->set_value(r); });
    if (result.wait_for(std::chrono::seconds(30)) != std::future_status::ready) return std::unexpected("no reply");
    return result.get();
  }
};

TEST_F(ClipboardFacilities, CopiedFilesAreGrantedAndListedInOrder) {
  const std::string a = file("Relatório #1.txt");
  const std::string b = file("b+c.txt");
  const std::string other = file("not copied.txt");
  EXPECT_FALSE(page_paths.check_read(a));

  app.desktop_fake().clipboard_files = {b, a};
  EXPECT_EQ(*call("clipboard.read_file_paths"), (json{{"paths", {b, a}}, {"refused", json::array()}}));
  EXPECT_TRUE(page_paths.check_read(a));
  EXPECT_TRUE(page_paths.check_read(b));
  EXPECT_FALSE(page_paths.check_read(other));
}

TEST_F(ClipboardFacilities, NoFileListGivesNoPaths) {
  app.desktop_fake().clipboard = "/etc/passwd";
  EXPECT_EQ(*call("clipboard.read_file_paths"), (json{{"paths", json::array()}, {"refused", json::array()}}));
  EXPECT_FALSE(page_paths.check_read("/etc/passwd"));
}

// Any program may put a file list on the clipboard: what the grant rules refuse is named in the
// answer, with the reason, and granted nothing.
TEST_F(ClipboardFacilities, RefusedEntriesAreNamedAndNotGranted) {
  const auto home = tmp.path() / "home";
  std::filesystem::create_directories(home / ".ssh");
  std::ofstream(home / ".ssh/id_rsa") << "key";
  page_paths.set_home(home);
  const std::string a = file("a.txt");
  const std::string key = (home / ".ssh/id_rsa").string();
  app.desktop_fake().clipboard_files = {"/", key, a, "file://remotehost/etc/passwd"};
  EXPECT_EQ(*call("clipboard.read_file_paths"),
            (json{{"paths", {a}},
                  {"refused",
                   {{{"path", "/"}, {"reason", "A pasta raiz do sistema não é enviada."}},
                    {{"path", key}, {"reason", "Arquivos e pastas ocultos da pasta pessoal não são enviados."}},
                    {{"path", "file://remotehost/etc/passwd"}, {"reason", "Não é um arquivo deste computador."}}}}}));
  EXPECT_TRUE(page_paths.check_read(a));
  for (const char* p : {"/etc/passwd", "/", "/home"}) EXPECT_FALSE(page_paths.check_read(p)) << p;
  EXPECT_FALSE(page_paths.check_read(key));
}

}  // namespace
}  // namespace brivanta::shell
