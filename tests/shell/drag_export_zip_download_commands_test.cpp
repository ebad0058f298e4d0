// The drag cache, drag-out, export, zip upload and download commands as the web interface
// reaches them: through the table.
#include <gtest/gtest.h>

#include <fstream>

#include "fakes/fake_services.h"
#include "shell/facilities.h"
#include "shell/fake_app.h"
#include "shell/invoke.h"
#include "shell/lifecycle.h"
#include "support/folders.h"
#include "testing/temp_dir.h"
#include "transfers/drag_cache.h"
#include "transfers/page_paths.h"
#include "transfers/transfer_commands.h"
#include "transfers/transfer_services.h"

namespace brivanta::shell {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::invoke;

using fakes::DOCS_DRIVE;
// Sent as the token argument of every transfer command in these tests.
const std::string TOKEN = "fake-access-token";

// Stands in for the native drag. It records each drag's file list (an empty list when the source
// has none) and reports Dropped without touching the desktop.
class RecordingDrag : public platform::DragOut {
 public:
  std::vector<std::vector<std::string>> dragged;
  std::expected<platform::DragOutEnd, platform::DragOutError> run_copy_drag(
      const platform::FileDragSource& source) override {
    dragged.push_back(source.files().value_or(std::vector<std::string>{}));
    return platform::DragOutEnd::Dropped;
  }
};

// The fake remote service comes from FakeServicesTest. SetUp aims the transfer services at it, and
// TearDown fails the test if the fake recorded any violation of its request rules.
class DragExportZipDownloadCommandsTest : public fakes::FakeServicesTest, protected testing::CountedCalls {
 protected:
  testing::FakeApp app;
  testing::TempDir tmp;
  // Drag cache copies, exports and logs land below tmp/data, so tests can check paths and contents
  // there.
  testing::ScopedEnv data{"XDG_DATA_HOME", (tmp.path() / "data").string()};
  RecordingDrag drag;
  std::shared_ptr<CommandServices> services = testing::own_services();

  void SetUp() override {
    // Runs first so that fake() is ready before its roots and origins are read below.
    FakeServicesTest::SetUp();
    transfers::TransferServices& s = services->transfers;
    s.graph_root = fake().graph_root();
    // Both fake origins are allowed for HTTP calls and for downloads. Any other host is refused,
    // as the download test shows with evil.example.
    s.http.http_allowed_origins = {fake().api_base(), fake().alt_base()};
    s.download_hosts.extra_origins = {fake().api_base(), fake().alt_base()};
    s.marker = nullptr;
    // Drags reach the recorder, so drag.dragged shows exactly what would have been handed to the
    // desktop.
    services->drag_out = &drag;
  }
  void TearDown() override { EXPECT_EQ(fake().violations(), json::array()); }

  // Looks up the fake drive's item id for a path. at() throws if the item or its fields are
  // missing.
  std::string item_id(const std::string& path) {
    return fake().item(DOCS_DRIVE, path).at("item").at("id").get<std::string>();
  }
};

TEST_F(DragExportZipDownloadCommandsTest, DragCacheAndDragOut) {
  auto prepared = invoke(app, services, "prepare_drag_cache_file",
                         {{"token", TOKEN},
                          {"driveId", DOCS_DRIVE},
                          {"itemId", item_id("/notas.txt")},
                          {"fileName", "notas.txt"},
                          {"ttlSeconds", nullptr}});
  ASSERT_TRUE(prepared.result) << prepared.result.error();
  // This row answers only after dispatch has returned, so invoke sees the reply come late.
  EXPECT_FALSE(prepared.replied_before_return);
  const auto& r = *prepared.result;
  std::vector<std::string> keys;
  for (const auto& [k, v] : r.items()) keys.push_back(k);
  // The key order is checked too, so the answer must keep its fields in this order.
  EXPECT_EQ(keys, (std::vector<std::string>{"cache_id", "path", "file_name", "expires_at_ms", "size_bytes"}));
  const std::string path = r["path"].get<std::string>();
  // A null ttlSeconds is accepted, and the copy is written below the redirected data home.
  EXPECT_TRUE(path.starts_with((tmp.path() / "data" / "brivanta" / "drag-cache").string()));
  EXPECT_EQ(r["size_bytes"], 42);  // "Reunião às 10h …" in UTF-8

  auto dragged = invoke(app, services, "start_native_drag", {{"paths", {path}}});
  ASSERT_TRUE(dragged.result) << dragged.result.error();
  EXPECT_EQ(*dragged.result, nullptr);
  EXPECT_TRUE(dragged.replied_before_return);  // synchronous: answers when the drag has ended
  ASSERT_EQ(drag.dragged.size(), 1u);
  EXPECT_EQ(drag.dragged[0], std::vector<std::string>{path});

  // Nothing but the copies the host made: not a file of the user's, not a copy the page names
  // beside a real one.
  std::ofstream(tmp.path() / "id_ed25519") << "key";
  const std::string own = (tmp.path() / "id_ed25519").string();
  // One path that is not a prepared copy makes the whole list fail, and the error names that path.
  // The recorder count below shows no partial drag started.
  EXPECT_EQ(invoke(app, services, "start_native_drag", {{"paths", {path, own}}}).result.error(),
            "Só cópias preparadas pelo aplicativo podem ser arrastadas: " + own);
  EXPECT_EQ(drag.dragged.size(), 1u) << "no drag started";

  // An empty array passes parsing, so the row refuses it in its own words. A string instead of an
  // array fails at parsing.
  EXPECT_EQ(invoke(app, services, "start_native_drag", {{"paths", json::array()}}).result.error(),
            "Nenhum arquivo para arrastar.");
  EXPECT_EQ(invoke(app, services, "start_native_drag", {{"paths", "x"}}).result.error(),
            "invalid args `paths` for command `start_native_drag`: invalid type: string \"x\", expected a sequence");

  // The answer is a count of removed copies.
  auto cleaned = invoke(app, services, "cleanup_drag_cache");
  ASSERT_TRUE(cleaned.result);
  EXPECT_EQ(*cleaned.result, 0);  // the copy has not expired

  // ttlSeconds must be a non-negative integer, so -1 fails at parsing. With driveId absent, the
  // error names that first missing key.
  EXPECT_EQ(
      invoke(app, services, "prepare_drag_cache_file",
             {{"token", TOKEN}, {"driveId", DOCS_DRIVE}, {"itemId", "x"}, {"fileName", "a"}, {"ttlSeconds", -1}})
          .result.error(),
      "invalid args `ttlSeconds` for command `prepare_drag_cache_file`: invalid value: integer `-1`, expected u64");
  EXPECT_EQ(invoke(app, services, "prepare_drag_cache_file", {{"token", TOKEN}, {"itemId", "x"}, {"fileName", "a"}})
                .result.error(),
            "invalid args `driveId` for command `prepare_drag_cache_file`: command prepare_drag_cache_file missing "
            "required key driveId");
}

TEST_F(DragExportZipDownloadCommandsTest, ExportAndItsCleanUp) {
  // Items are accepted with both camelCase and snake_case keys; the two items here use one
  // spelling each.
  const json items = {{{"driveId", DOCS_DRIVE}, {"itemId", item_id("/notas.txt")}, {"fileName", "notas.txt"}},
                      {{"drive_id", DOCS_DRIVE}, {"item_id", item_id("/Plano.docx")}, {"file_name", "Plano.docx"}}};
  auto zipped = invoke(app, services, "prepare_external_upload", {{"token", TOKEN}, {"items", items}, {"mode", "zip"}});
  ASSERT_TRUE(zipped.result) << zipped.result.error();
  // In zip mode both files go into one archive, whose path is answered as copied_path.
  EXPECT_EQ((*zipped.result)["used_zip"], true);
  EXPECT_EQ((*zipped.result)["exported_count"], 2);
  EXPECT_TRUE(fs::exists((*zipped.result)["copied_path"].get<std::string>()));

  const std::string prefix = "invalid args `";
  // mode is case-sensitive. An item without an item id is reported under the snake_case field
  // name. An empty list passes parsing but is refused by the row.
  EXPECT_EQ(
      invoke(app, services, "prepare_external_upload", {{"token", TOKEN}, {"items", items}, {"mode", "ZIP"}})
          .result.error(),
      prefix + "mode` for command `prepare_external_upload`: unknown variant `ZIP`, expected `separate` or `zip`");
  EXPECT_EQ(invoke(app, services, "prepare_external_upload",
                   {{"token", TOKEN}, {"items", {{{"driveId", DOCS_DRIVE}, {"fileName", "a"}}}}, {"mode", "zip"}})
                .result.error(),
            prefix + "items` for command `prepare_external_upload`: missing field `item_id`");
  EXPECT_EQ(invoke(app, services, "prepare_external_upload",
                   {{"token", TOKEN}, {"items", json::array()}, {"mode", "separate"}})
                .result.error(),
            "Nenhum arquivo selecionado.");

  // Cleanup removes only expired exports, so 0 here. clear_exports_now removes everything (the one
  // zip, leaving the folder empty). With the folder itself gone, it answers 0 rather than an
  // error.
  auto cleanup = invoke(app, services, "cleanup_exports");
  ASSERT_TRUE(cleanup.result) << cleanup.result.error();
  EXPECT_EQ(*cleanup.result, 0);
  EXPECT_EQ(*invoke(app, services, "clear_exports_now").result, 1);
  EXPECT_TRUE(fs::is_empty(tmp.path() / "data" / "Brivanta" / "Exports"));
  fs::remove(tmp.path() / "data" / "Brivanta" / "Exports");
  EXPECT_EQ(*invoke(app, services, "clear_exports_now").result, 0);
}

// ".zip" is appended to zipName, and the archive appears in the fake drive's root, as the item
// lookup below shows.
TEST_F(DragExportZipDownloadCommandsTest, ZipUploadAndDownloadToAPath) {
  auto zipped =
      invoke(app, services, "zip_and_upload_to_sharepoint",
             {{"token", TOKEN},
              {"items", {{{"driveId", DOCS_DRIVE}, {"itemId", item_id("/notas.txt")}, {"fileName", "notas.txt"}}}},
              {"driveId", DOCS_DRIVE},
              {"parentId", "root"},
              {"zipName", "Notas"}});
  ASSERT_TRUE(zipped.result) << zipped.result.error();
  EXPECT_EQ(zipped.result->dump(), R"({"zip_name":"Notas.zip"})");
  EXPECT_EQ(fake().item(DOCS_DRIVE, "/Notas.zip").at("item").at("name"), "Notas.zip");

  // The download address is fetched straight from the fake with the bearer header, as the page
  // would get it, and not through a command.
  auto address = fakes::http_request("GET",
                                     fake().graph_root() + "/drives/" + DOCS_DRIVE +
                                         "/root:/notas.txt?$select=@microsoft.graph.downloadUrl",
                                     {}, {fake().bearer_header()})
                     .json()["@microsoft.graph.downloadUrl"]
                     .get<std::string>();
  const std::string target = (tmp.path() / "Escolhido" / "notas.txt").string();
  // Only a target the user chose in the save dialog (or one inside the page's file limits).
  EXPECT_EQ(invoke(app, services, "download_url_to_path", {{"url", address}, {"filePath", target}}).result.error(),
            "Destino de download não autorizado: " + target + ". Escolha o destino na janela de salvar.");
  EXPECT_FALSE(fs::exists(fs::path(target).parent_path())) << "nothing touched";
  // The fake save dialog answers the target. Running the dialog facility records the path as
  // chosen, which authorizes the later download.
  app.desktop_fake().save_dialog_answer = target;
  testing::FakeWindow main(platform::WindowSettings{.label = "main"});
  std::optional<CommandResult> chosen;
  handle_shell_facility(app, *services->state, main, "dialog.save", {{"defaultPath", "notas.txt"}},
                        [&](CommandResult r) { chosen = std::move(r); });
  // Both checks are needed: the callback ran, and its result is a success.
  ASSERT_TRUE(chosen && *chosen);
  EXPECT_EQ(**chosen, target);

  // The same request now succeeds and answers the written path and byte count.
  auto downloaded = invoke(app, services, "download_url_to_path", {{"url", address}, {"filePath", target}});
  ASSERT_TRUE(downloaded.result) << downloaded.result.error();
  EXPECT_EQ(downloaded.result->dump(), json({{"path", target}, {"size_bytes", 42}}).dump());
  // A host outside the allowed origins is refused even for an authorized target. An unchosen path
  // under the home folder is refused before any folder is made.
  EXPECT_EQ(invoke(app, services, "download_url_to_path", {{"url", "https://evil.example/x"}, {"filePath", target}})
                .result.error(),
            "Host de download não permitido.");
  const std::string autostart = (tmp.path() / ".config/autostart/x.desktop").string();
  EXPECT_EQ(invoke(app, services, "download_url_to_path", {{"url", address}, {"filePath", autostart}}).result.error(),
            "Destino de download não autorizado: " + autostart + ". Escolha o destino na janela de salvar.");
  EXPECT_FALSE(fs::exists(tmp.path() / ".config"));
}

// remove_all is replaced by a recorder, so nothing is deleted. Exactly one path, the drag cache
// folder, must be asked for.
TEST_F(DragExportZipDownloadCommandsTest, TheExitCleanUpRemovesTheDragCache) {
  std::vector<fs::path> removed;
  ExitServices s;
  s.local_app_data_dir = [] { return brivanta::local_app_data_dir(); };
  s.remove_all = [&](const fs::path& p) { removed.push_back(p); };
  cleanup_before_exit(s);
  EXPECT_EQ(removed, std::vector<fs::path>{*transfers::drag_cache_dir()});
}

}  // namespace
}  // namespace brivanta::shell
