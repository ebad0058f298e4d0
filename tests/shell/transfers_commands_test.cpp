// The upload and folder-tree commands as the web interface reaches them: through the table.
#include <gtest/gtest.h>

#include <fstream>

#include "fakes/fake_services.h"
#include "shell/bridge.h"
#include "shell/fake_app.h"
#include "shell/invoke.h"
#include "shell/window_events.h"
#include "testing/temp_dir.h"
#include "transfers/page_paths.h"
#include "transfers/upload.h"

namespace brivanta::shell {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::invoke;

using fakes::DOCS_DRIVE;

class TransfersCommandsTest : public fakes::FakeServicesTest, protected testing::CountedCalls {
 protected:
  testing::FakeApp app;
  testing::TempDir tmp;
  std::shared_ptr<CommandServices> services = testing::own_services();

  void SetUp() override {
    FakeServicesTest::SetUp();
    transfers::UploadServices& s = services->uploads;
    s.graph_root = fake().graph_root();
    s.http.http_allowed_origins = {fake().api_base(), fake().alt_base()};
  }
  void TearDown() override { EXPECT_EQ(fake().violations(), json::array()); }

  // The user drops `path` on the main window: the host hands it to the page (through an app of
  // its own, so that the drop event stays out of the events the tests look at).
  void drop(const fs::path& path) {
    testing::FakeWindow main(platform::WindowSettings{.label = "main"});
    platform::WindowEvent event = platform::FileDropDropped{{path.string()}};
    handle_window_event(window_app, main, event, {.page_paths = &services->state->page_paths});
    ASSERT_EQ(window_app.emitted().back().event, "brivanta://file-drop");
  }
  testing::FakeApp window_app;

  fs::path make_file(const std::string& name, std::size_t size) {
    const fs::path p = tmp.path() / name;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << std::string(size, 'z');
    return p;
  }
};

TEST_F(TransfersCommandsTest, FolderTree) {
  make_file("Fotos/b.txt", 2);
  make_file("Fotos/A/c.txt", 3);
  make_file("Fotos/Thumbs.db", 9);
  const std::string root = (tmp.path() / "Fotos").string();
  // Only a folder the user dropped on a window may be listed.
  EXPECT_EQ(invoke(app, services, "list_local_folder_tree", {{"folderPath", root}}).result.error(),
            "Caminho local não autorizado: " + root + ". Envie arquivos e pastas arrastando-os para a janela.");
  drop(root);
  auto r = invoke(app, services, "list_local_folder_tree", {{"folderPath", root}});
  ASSERT_TRUE(r.result) << r.result.error();
  // What the page receives.
  EXPECT_EQ(
      shell::encode_reply(r.result),
      R"({"ok":true,"value":{"rootName":"Fotos","dirs":["A"],"files":[{"relativePath":"A/c.txt","absolutePath":")" +
          root + R"(/A/c.txt","size":3},{"relativePath":"b.txt","absolutePath":")" + root +
          R"(/b.txt","size":2}],"totalFiles":2,"totalBytes":5,"skipped":[]}})");
  EXPECT_FALSE(r.replied_before_return);  // an asynchronous command

  const std::string file = root + "/b.txt";
  EXPECT_EQ(invoke(app, services, "list_local_folder_tree", {{"folderPath", file}}).result.error(),
            "O caminho não é uma pasta: " + file);
  EXPECT_EQ(invoke(app, services, "list_local_folder_tree").result.error(),
            "invalid args `folderPath` for command `list_local_folder_tree`: command list_local_folder_tree missing "
            "required key folderPath");
  EXPECT_EQ(invoke(app, services, "list_local_folder_tree", {{"folderPath", 3}}).result.error(),
            "invalid args `folderPath` for command `list_local_folder_tree`: invalid type: integer `3`, expected a "
            "string");
  EXPECT_EQ(invoke(app, services, "upload_file_stub", {{"x", 1}}).result.value(), "stub");
}

TEST_F(TransfersCommandsTest, UploadThroughTheTableEmitsFromTheCallingWindow) {
  const fs::path file = make_file("Relatório final.pdf", transfers::SIMPLE_UPLOAD_MAX_BYTES + 1);
  drop(file);
  auto r = invoke(app, services, "upload_file_to_sharepoint",
                  {{"token", fakes::FakeServices::kAccessToken},
                   {"filePath", file.string()},
                   {"driveId", DOCS_DRIVE},
                   {"parentId", "root"},
                   {"batchId", "lote-1"},
                   {"totalFiles", 2},
                   {"fileIndex", 1},
                   {"conflictBehavior", "fail"}},
                  "office-save");
  ASSERT_TRUE(r.result) << r.result.error();
  EXPECT_EQ(r.result->dump(), R"({"success":true,"message":"File uploaded successfully"})");
  const auto events = app.emitted();
  ASSERT_EQ(events.size(), 3u);
  for (const auto& e : events) {
    EXPECT_EQ(e.event, "brivanta://upload-progress");
    EXPECT_EQ(e.source_label, "office-save");
  }
  const std::string n = std::to_string(transfers::SIMPLE_UPLOAD_MAX_BYTES + 1);
  EXPECT_EQ(events.back().payload.dump(), R"({"batchId":"lote-1","fileName":"Relatório final.pdf","sentBytes":)" + n +
                                              R"(,"totalBytes":)" + n +
                                              R"(,"totalFiles":2,"completedFiles":2,"done":true})");
  EXPECT_EQ(fake().item(DOCS_DRIVE, "Relatório final.pdf").at("content").at("size"),
            transfers::SIMPLE_UPLOAD_MAX_BYTES + 1);
}

TEST_F(TransfersCommandsTest, UploadArgumentsAndFailures) {
  const fs::path file = make_file("notas.txt", 4);
  drop(tmp.path());
  testing::TempDir elsewhere;
  std::ofstream(elsewhere.path() / "id_ed25519") << "key";
  const std::string outside = (elsewhere.path() / "id_ed25519").string();
  fs::create_symlink(outside, tmp.path() / "chave");
  const json base = {{"token", fakes::FakeServices::kAccessToken},
                     {"filePath", file.string()},
                     {"driveId", DOCS_DRIVE},
                     {"parentId", "root"}};
  struct Case {
    json patch;
    std::string error;
  };
  const Case cases[] = {
      {{{"token", nullptr}},
       "invalid args `token` for command `upload_file_to_sharepoint`: invalid type: null, expected a string"},
      {{{"totalFiles", -1}},
       "invalid args `totalFiles` for command `upload_file_to_sharepoint`: invalid value: integer `-1`, expected u32"},
      {{{"fileIndex", 4294967296}},
       "invalid args `fileIndex` for command `upload_file_to_sharepoint`: invalid value: integer `4294967296`, "
       "expected u32"},
      {{{"conflictBehavior", "fail"}}, "Upload failed [409 Conflict]: "},
      {{{"filePath", tmp.path().string()}},
       "Este caminho é uma pasta, não um arquivo: " + tmp.path().string() + ". Use o envio de pasta."},
      // Nothing the user did not drop, however the page names it.
      {{{"filePath", outside}},
       "Caminho local não autorizado: " + outside + ". Envie arquivos e pastas arrastando-os para a janela."},
      {{{"filePath", (tmp.path() / ".." / elsewhere.path().filename() / "id_ed25519").string()}},
       "Caminho local não autorizado: "},
      // A link inside what was dropped is not followed.
      {{{"filePath", (tmp.path() / "chave").string()}}, "Falha ao abrir arquivo: Too many levels of symbolic links"},
  };
  for (const Case& c : cases) {
    json args = base;
    args.update(c.patch);
    auto r = invoke(app, services, "upload_file_to_sharepoint", args);
    ASSERT_FALSE(r.result) << c.error;
    EXPECT_TRUE(r.result.error().starts_with(c.error)) << r.result.error();
  }
  // Null optional arguments mean "not given": defaults apply.
  json args = base;
  args.update({{"batchId", nullptr}, {"totalFiles", nullptr}, {"fileIndex", nullptr}, {"conflictBehavior", nullptr}});
  auto r = invoke(app, services, "upload_file_to_sharepoint", args);
  ASSERT_TRUE(r.result) << r.result.error();
  EXPECT_EQ(app.emitted().back().payload.at("done"), true);
}

}  // namespace
}  // namespace brivanta::shell
