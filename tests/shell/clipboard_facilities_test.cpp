// The page's clipboard facilities: the files a file manager copied are handed to the page as a
// drop is, so they and nothing else may be read for an upload.
#include <gtest/gtest.h>

#include <fstream>
#include <optional>

#include "shell/facilities.h"
#include "shell/fake_app.h"
#include "shell/temp_dir.h"
#include "transfers/page_paths.h"

namespace brivanta::shell {
namespace {

using nlohmann::json;

struct ClipboardFacilities : ::testing::Test {
  testing::FakeApp app;
  testing::FakeWindow& main = app.desktop_fake().add_window("main");
  testing::TempDir tmp;

  void SetUp() override {
    transfers::page_paths().clear();
    transfers::page_paths().set_limits([](const std::filesystem::path&) { return false; });
  }
  void TearDown() override { transfers::page_paths().clear(); }

  std::string file(const std::string& name) {
    auto path = tmp.path() / name;
    std::ofstream(path) << "conteúdo";
    return path.string();
  }

  CommandResult call(const std::string& name) {
    std::optional<CommandResult> result;
    handle_shell_facility(app, main, name, json::object(), [&](CommandResult r) { result = std::move(r); });
    EXPECT_TRUE(result.has_value()) << name << " replied once";
    return result ? *result : std::unexpected("no reply");
  }
};

TEST_F(ClipboardFacilities, CopiedFilesAreGrantedAndListedInOrder) {
  const std::string a = file("Relatório #1.txt");
  const std::string b = file("b+c.txt");
  const std::string other = file("not copied.txt");
  EXPECT_FALSE(transfers::page_paths().check_read(a));

  app.desktop_fake().clipboard_files = {b, a};
  EXPECT_EQ(*call("clipboard.read_file_paths"), (json{b, a}));
  EXPECT_TRUE(transfers::page_paths().check_read(a));
  EXPECT_TRUE(transfers::page_paths().check_read(b));
  EXPECT_FALSE(transfers::page_paths().check_read(other));
}

TEST_F(ClipboardFacilities, NoFileListGivesNoPaths) {
  app.desktop_fake().clipboard = "/etc/passwd";
  EXPECT_EQ(*call("clipboard.read_file_paths"), json::array());
  EXPECT_FALSE(transfers::page_paths().check_read("/etc/passwd"));
}

}  // namespace
}  // namespace brivanta::shell
