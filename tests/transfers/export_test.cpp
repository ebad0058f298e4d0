#include "transfers/export.h"

#include <gtest/gtest.h>

#include <future>
#include <set>

#include "transfers/records.h"
#include "transfers/transfer_fixture.h"
#include "transfers/work_folders.h"

namespace brivanta::transfers {
namespace {

using namespace test::common_names;
using test::zip_entries;

class ExportTest : public test::TransferTest {
 protected:
  ExternalUploadItem item(const std::string& path, std::string name = "") {
    if (name.empty()) name = path.substr(path.rfind('/') + 1);
    return {DRIVE, item_id(path), name};
  }
  std::expected<PrepareExternalUploadResult, std::string> export_items(std::vector<ExternalUploadItem> items,
                                                                       ExternalUploadMode mode) {
    return run(prepare_external_upload(runtime, TOKEN, std::move(items), mode, services()));
  }
  fs::path exports() const { return data_dir() / "Brivanta" / "Exports"; }
  // Graph requests the call made, as "METHOD target".
  std::vector<std::string> graph_calls() {
    std::vector<std::string> out;
    for (const auto& e : requests()) {
      if (e["server"] == "api") out.push_back(e["method"].get<std::string>() + " " + e["path"].get<std::string>());
    }
    return out;
  }
};

TEST_F(ExportTest, SeparateFiles) {
  const uint64_t before = now_unix_ms();
  auto r = export_items({item("/Plano.docx"), item("/notas.txt"), item("/Relatórios/Relatório 2024.xlsx")},
                        ExternalUploadMode::Separate);
  ASSERT_TRUE(r) << r.error();
  const fs::path session(r->export_dir);
  EXPECT_EQ(session.parent_path().parent_path(), exports());
  EXPECT_EQ(session.parent_path().filename(), "day-" + std::to_string(before / 1000 / 86'400));
  const auto created = std::stoull(session.filename().string());
  EXPECT_GE(created, before);
  EXPECT_EQ(test::read_file(session / "meta.json"), "{\n  \"created_at_ms\": " + std::to_string(created) + "\n}");
  EXPECT_EQ(test::names_in(session),
            (std::vector<std::string>{"Plano.docx", "Relatório 2024.xlsx", "meta.json", "notas.txt"}));
  EXPECT_EQ(r->copied_path, (session / "Relatório 2024.xlsx").string());
  EXPECT_EQ(r->exported_count, 3u);
  EXPECT_FALSE(r->used_zip);
  EXPECT_TRUE(r->copied_only_last_path);
  EXPECT_EQ(test::sha256_hex(test::read_file(session / "Plano.docx")), content_sha("/Plano.docx"));
  EXPECT_EQ(to_json(*r).dump(), nlohmann::ordered_json({{"copied_path", r->copied_path},
                                                        {"export_dir", r->export_dir},
                                                        {"exported_count", 3},
                                                        {"used_zip", false},
                                                        {"copied_only_last_path", true}})
                                    .dump());
  EXPECT_TRUE(marker.marks().empty());  // exports carry no mark
}

TEST_F(ExportTest, ZipOfThreeAndOfOne) {
  auto three = export_items({item("/notas.txt"), item("/Texto.eml"), item("/Plano.docx")}, ExternalUploadMode::Zip);
  ASSERT_TRUE(three) << three.error();
  EXPECT_TRUE(three->used_zip);
  EXPECT_FALSE(three->copied_only_last_path);
  EXPECT_EQ(three->exported_count, 3u);
  const fs::path archive(three->copied_path);
  EXPECT_TRUE(archive.filename().string().starts_with("Brivanta-upload-"));
  EXPECT_EQ(archive.extension(), ".zip");
  EXPECT_EQ(test::names_in(archive.parent_path()),
            (std::vector<std::string>{archive.filename().string(), "meta.json"}));
  const auto entries = zip_entries(archive);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].first, "notas.txt");
  EXPECT_EQ(entries[0].second, "Reunião às 10h com o time de contratos.\n");
  EXPECT_EQ(entries[1].first, "Texto.eml");  // kept as it is, unlike the drag cache
  EXPECT_EQ(entries[2].first, "Plano.docx");
  EXPECT_EQ(test::sha256_hex(entries[2].second), content_sha("/Plano.docx"));

  auto one = export_items({item("/notas.txt")}, ExternalUploadMode::Zip);
  ASSERT_TRUE(one) << one.error();
  EXPECT_FALSE(one->used_zip);
  EXPECT_FALSE(one->copied_only_last_path);
  EXPECT_EQ(fs::path(one->copied_path).filename(), "notas.txt");
}

TEST_F(ExportTest, NamesNeverCollide) {
  // Two items of one name, one named like a temporary file of another, one named like the
  // session's marker file: every download keeps its own file.
  auto r = export_items({item("/Plano.docx"), item("/Projetos/2024/Plano.docx"), item("/notas.txt", "a.part"),
                         item("/Texto.eml", "a.pdf"), item("/foto.jpg", "meta.json"), item("/notas.txt", "notes")},
                        ExternalUploadMode::Separate);
  ASSERT_TRUE(r) << r.error();
  const fs::path session(r->export_dir);
  EXPECT_EQ(test::names_in(session), (std::vector<std::string>{"Plano (2).docx", "Plano.docx", "a.part", "a.pdf",
                                                               "meta (2).json", "meta.json", "notes"}));
  EXPECT_EQ(test::sha256_hex(test::read_file(session / "Plano.docx")), content_sha("/Plano.docx"));
  EXPECT_EQ(test::sha256_hex(test::read_file(session / "Plano (2).docx")), content_sha("/Projetos/2024/Plano.docx"));
  EXPECT_EQ(test::read_file(session / "a.part"), "Reunião às 10h com o time de contratos.\n");
  EXPECT_TRUE(read_export_meta(test::read_file(session / "meta.json")));
}

TEST_F(ExportTest, FallbackToTheDownloadAddressByStatus) {
  const std::string id = item_id("/notas.txt");
  const std::string content = "/v1.0/drives/" + DRIVE + "/items/" + id + "/content";
  const std::string lookup = "/v1.0/drives/" + DRIVE + "/items/" + id;
  struct Case {
    json direct;                 // fault on the content request
    std::optional<json> lookup;  // fault on the address lookup
    std::string error;           // empty: success
    bool looked_up;
    std::optional<json> address = std::nullopt;  // fault on the request to the download address
  };
  const std::vector<Case> cases = {
      {{{"status", 404}}, std::nullopt, "", true},
      {{{"status", 401}}, std::nullopt, "", true},
      {{{"status", 403}}, std::nullopt, "", true},
      {{{"reset", true}}, std::nullopt, "", true},  // no answer at all
      {{{"status", 500}}, std::nullopt, "Download falhou: 500 Internal Server Error", false},
      {{{"status", 402}}, std::nullopt, "Download falhou: 402 Payment Required", false},
      {{{"status", 404}}, json{{"status", 404}}, "Falha ao consultar downloadUrl: 404 Not Found", true},
      {{{"status", 404}},
       json{{"status", 200}, {"body", json::object()}},
       "Arquivo não possui downloadUrl (talvez não seja um arquivo baixável).",
       true},
      {{{"status", 404}},
       json{{"status", 200}, {"body", {{"@microsoft.graph.downloadUrl", nullptr}}}},
       "Arquivo não possui downloadUrl (talvez não seja um arquivo baixável).",
       true},
      {{{"status", 404}}, json{{"nonJson", true}}, "Falha ao ler downloadUrl: ", true},
      {{{"status", 404}}, std::nullopt, "Download falhou: 410 Gone", true, json{{"status", 410}}},
      {{{"status", 404}}, std::nullopt, "Falha ao iniciar download: ", true, json{{"reset", true}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.direct.dump() + (c.lookup ? " / " + c.lookup->dump() : "") +
                 (c.address ? " / " + c.address->dump() : ""));
    fake().clear_faults();
    fake().clear_log();
    json direct = c.direct;
    direct["path"] = content;
    direct["times"] = 1;
    fake().set_fault(direct);
    if (c.lookup) {
      json l = *c.lookup;
      l["path"] = lookup;
      l["query"] = "select";
      l["times"] = 1;
      fake().set_fault(l);
    }
    if (c.address) {
      json a = *c.address;
      a["server"] = "alt";
      a["times"] = 1;
      fake().set_fault(a);
    }
    auto r = export_items({item("/notas.txt")}, ExternalUploadMode::Separate);
    if (c.error.empty()) {
      ASSERT_TRUE(r) << r.error();
      EXPECT_EQ(test::read_file(r->copied_path), "Reunião às 10h com o time de contratos.\n");
    } else {
      ASSERT_FALSE(r);
      EXPECT_TRUE(r.error().starts_with(c.error)) << r.error();
    }
    const auto calls = graph_calls();
    const bool looked_up = std::find(calls.begin(), calls.end(), "GET " + lookup) != calls.end();
    EXPECT_EQ(looked_up, c.looked_up);
  }
}

TEST_F(ExportTest, AFailureKeepsWhatWasDone) {
  fake().set_fault({{"path", "/v1.0/drives/*/items/" + item_id("/foto.jpg") + "/content"}, {"status", 500}});
  auto r = export_items({item("/notas.txt"), item("/foto.jpg"), item("/Plano.docx")}, ExternalUploadMode::Zip);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Download falhou: 500 Internal Server Error");
  std::vector<fs::path> sessions;
  for (const auto& day : fs::directory_iterator(exports())) {
    for (const auto& s : fs::directory_iterator(day)) sessions.push_back(s.path());
  }
  ASSERT_EQ(sessions.size(), 1u);
  EXPECT_EQ(test::names_in(sessions[0]), (std::vector<std::string>{"meta.json", "notas.txt"}));

  // A body cut short leaves the item's temporary file.
  fake().clear_faults();
  fake().set_fault({{"server", "alt"}, {"cutAfter", 100}, {"skip", 1}, {"times", 1}});
  auto cut = export_items({item("/notas.txt"), item("/foto.jpg")}, ExternalUploadMode::Separate);
  ASSERT_FALSE(cut);
  EXPECT_TRUE(cut.error().starts_with("Falha ao baixar dados: ")) << cut.error();
}

TEST_F(ExportTest, NothingSelected) {
  auto r = export_items({}, ExternalUploadMode::Zip);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Nenhum arquivo selecionado.");
  EXPECT_FALSE(fs::exists(exports()));
}

TEST_F(ExportTest, OldSessionsGoFirstAndExportsInOneMillisecondStayApart) {
  test::write_file(exports() / "day-1" / "1-1" / "meta.json", "{\"created_at_ms\": 1}");
  std::vector<std::future<std::expected<PrepareExternalUploadResult, std::string>>> calls;
  for (int i = 0; i < 4; ++i) {
    calls.push_back(asio::co_spawn(
        runtime.executor(),
        prepare_external_upload(runtime, TOKEN, {item("/notas.txt")}, ExternalUploadMode::Separate, services()),
        asio::use_future));
  }
  std::set<std::string> dirs;
  for (auto& c : calls) {
    auto r = c.get();
    ASSERT_TRUE(r) << r.error();
    dirs.insert(r->export_dir);
  }
  EXPECT_EQ(dirs.size(), 4u);
  EXPECT_FALSE(fs::exists(exports() / "day-1"));
}

TEST(ExternalUploadModeTest, ExactTexts) {
  EXPECT_EQ(parse_external_upload_mode("separate"), ExternalUploadMode::Separate);
  EXPECT_EQ(parse_external_upload_mode("zip"), ExternalUploadMode::Zip);
  EXPECT_EQ(parse_external_upload_mode("ZIP"), std::nullopt);
  EXPECT_EQ(parse_external_upload_mode("Separate"), std::nullopt);
  EXPECT_EQ(parse_external_upload_mode(""), std::nullopt);
}

}  // namespace
}  // namespace brivanta::transfers
