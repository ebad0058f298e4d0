#include "transfers/zip_upload.h"

#include <gtest/gtest.h>

#include "transfers/transfer_fixture.h"

namespace brivanta::transfers {
namespace {

using namespace test::common_names;

TEST(ZipArchiveNameTest, TypedNames) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Relatorio", "Relatorio.zip"},
      {"Relatorio.ZIP", "Relatorio.ZIP"},
      {"a.zip ", "a.zip"},
      {"", "file.zip"},
      {"   ", "file.zip"},
      {"a:b", "a_b.zip"},
      {".zip", ".zip"},
      {"con", "con.zip"},
      {"x.zip.", "x.zip"},
  };
  for (const auto& [typed, name] : cases) EXPECT_EQ(zip_archive_name(typed), name) << typed;
}

class ZipUploadTest : public test::TransferTest {
 protected:
  ZipUploadItem item(const std::string& path, std::string name = "", const std::string& drive = DRIVE) {
    if (name.empty()) name = path.substr(path.rfind('/') + 1);
    return {drive, item_id(path, drive), name};
  }
  std::expected<ZipUploadResult, std::string> zip_upload(std::vector<ZipUploadItem> items, std::string zip_name,
                                                         std::string parent = "root") {
    return run(zip_and_upload_to_sharepoint(
        runtime, {TOKEN, std::move(items), DRIVE, std::move(parent), std::move(zip_name)}, services()));
  }
  fs::path zip_temp() const { return data_dir() / "Brivanta" / "ZipTemp"; }

  // The entries of the archive as SharePoint now holds it.
  std::vector<std::pair<std::string, std::string>> uploaded(const std::string& path) {
    std::string encoded;
    for (char ch : path) encoded += ch == ' ' ? std::string("%20") : std::string(1, ch);
    auto redirect =
        fakes::http_request("GET", fake().graph_root() + "/drives/" + DRIVE + "/root:" + encoded + ":/content", {},
                            {fake().bearer_header()});
    EXPECT_EQ(redirect.status, 302);
    auto body = fakes::http_request("GET", redirect.header("location"));
    const fs::path local = tmp.path() / "uploaded.zip";
    test::write_file(local, body.body);
    return test::zip_entries(local);
  }
};

TEST_F(ZipUploadTest, PacksInOrderAndUploadsInOneRequest) {
  const std::string contratos = "b!BCZxLHATl0Sh9UJlc_2oCsNEIi0aJepJk6g54cOgYP4QkVb8mT2cRk5yZpLw3nHd";
  auto r =
      zip_upload({item("/notas.txt"), item("/Contrato-001.pdf", "", contratos), item("/Plano.docx")}, "Pacote: maio");
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->zip_name, "Pacote_ maio.zip");
  EXPECT_EQ(to_json(*r).dump(), R"({"zip_name":"Pacote_ maio.zip"})");

  const auto entries = uploaded("/Pacote_ maio.zip");
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].first, "notas.txt");
  EXPECT_EQ(entries[0].second, "Reunião às 10h com o time de contratos.\n");
  EXPECT_EQ(entries[1].first, "Contrato-001.pdf");  // each item from its own drive
  EXPECT_EQ(test::sha256_hex(entries[1].second), content_sha("/Contrato-001.pdf", contratos));
  EXPECT_EQ(entries[2].first, "Plano.docx");

  json put;
  for (const auto& e : requests()) {
    if (e["method"] == "PUT") put = e;
    if (e["server"] == "alt") {
      EXPECT_FALSE(e["headers"].contains("authorization"));
    }
  }
  EXPECT_EQ(put["path"], "/v1.0/drives/" + DRIVE + "/root:/Pacote_ maio.zip:/content");
  EXPECT_EQ(put["target"], "/v1.0/drives/" + DRIVE + "/root:/Pacote%5F%20maio%2Ezip:/content");  // no query
  EXPECT_EQ(put["headers"]["content-type"], "application/zip");
  EXPECT_EQ(put["headers"]["authorization"], "Bearer " + TOKEN);
  EXPECT_TRUE(test::names_in(zip_temp()).empty());  // the work folder is gone
}

TEST_F(ZipUploadTest, IntoAFolderWithRepeatedNames) {
  const std::string folder = item_id("/Relatórios");
  auto r = zip_upload({item("/Plano.docx"), item("/Projetos/2024/Plano.docx"), item("/notas.txt", "Pacote.zip")},
                      "Pacote", folder);
  ASSERT_TRUE(r) << r.error();
  const auto entries = uploaded("/Relatórios/Pacote.zip");
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].first, "Plano.docx");
  EXPECT_EQ(entries[1].first, "Plano (2).docx");
  EXPECT_EQ(test::sha256_hex(entries[1].second), content_sha("/Projetos/2024/Plano.docx"));
  EXPECT_EQ(entries[2].first, "Pacote.zip");  // an item named like the archive stays an item
  EXPECT_EQ(entries[2].second, "Reunião às 10h com o time de contratos.\n");
  bool put_seen = false;
  for (const auto& e : requests()) {
    if (e["method"] == "PUT") {
      put_seen = true;
      EXPECT_EQ(e["path"], "/v1.0/drives/" + DRIVE + "/items/" + folder + ":/Pacote.zip:/content");
    }
  }
  EXPECT_TRUE(put_seen);
}

TEST_F(ZipUploadTest, LargeArchiveGoesThroughAnUploadSession) {
  // A drive item of 5,000,000 incompressible bytes makes an archive above 4 MiB.
  auto fixture = json::parse(test::read_file(fs::path(BRIVANTA_FAKES_DIR) / "fixtures" / "default.json"));
  fixture["sites"][0]["drives"][0]["items"].push_back({{"name", "grande.bin"}, {"size", 5'000'000}, {"seed", 77}});
  fake().load_fixture(fixture);
  auto r = zip_upload({item("/grande.bin")}, "Grande");
  ASSERT_TRUE(r) << r.error();
  const auto entries = uploaded("/Grande.zip");
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(test::sha256_hex(entries[0].second), content_sha("/grande.bin"));

  json create;
  std::vector<json> chunks;
  for (const auto& e : requests()) {
    if (e["method"] == "POST") create = e;
    if (e["method"] == "PUT") chunks.push_back(e);
  }
  EXPECT_EQ(create["path"], "/v1.0/drives/" + DRIVE + "/root:/Grande.zip:/createUploadSession");
  EXPECT_EQ(create["bodyText"], R"({"item":{"@microsoft.graph.conflictBehavior":"rename"}})");
  EXPECT_EQ(create["headers"]["content-type"], "application/json");
  ASSERT_EQ(chunks.size(), 1u);
  const uint64_t size = chunks[0]["bodySize"].get<uint64_t>();
  EXPECT_GT(size, 4'194'304u);
  EXPECT_EQ(chunks[0]["server"], "alt");
  EXPECT_EQ(chunks[0]["headers"]["content-range"], "bytes 0-" + std::to_string(size - 1) + "/" + std::to_string(size));
  EXPECT_FALSE(chunks[0]["headers"].contains("authorization"));
  EXPECT_TRUE(test::names_in(zip_temp()).empty());
}

TEST_F(ZipUploadTest, FallbackAndFailures) {
  const std::string id = item_id("/Plano.docx");
  const std::string content = "/v1.0/drives/" + DRIVE + "/items/" + id + "/content";
  const std::string lookup = "/v1.0/drives/" + DRIVE + "/items/" + id;
  struct Case {
    std::vector<json> faults;
    std::string error;  // empty: success
  };
  const std::vector<Case> cases = {
      {{{{"path", content}, {"status", 403}}}, ""},  // through the download address
      {{{{"path", content}, {"status", 404}}}, ""},
      {{{{"path", content}, {"status", 500}}}, ""},  // any status but 2xx
      {{{{"path", content}, {"reset", true}}}, "Falha ao iniciar download de '" + id + "': "},
      {{{{"path", content}, {"status", 404}}, {{"path", lookup}, {"query", "select"}, {"status", 404}}},
       "Falha ao obter downloadUrl: 404 Not Found"},
      {{{{"path", content}, {"status", 404}},
        {{"path", lookup}, {"query", "select"}, {"status", 200}, {"body", json::object()}}},
       "Item '" + id + "' não possui downloadUrl."},
      {{{{"path", content}, {"status", 404}}, {{"path", lookup}, {"query", "select"}, {"nonJson", true}}},
       "Falha ao ler downloadUrl: "},
      {{{{"path", content}, {"status", 404}}, {{"server", "alt"}, {"skip", 1}, {"reset", true}}},
       "Falha ao baixar via downloadUrl: "},
      {{{{"path", content}, {"status", 404}}, {{"server", "alt"}, {"skip", 1}, {"status", 410}}},
       "Download falhou: 410 Gone"},
      {{{{"server", "alt"}, {"cutAfter", 10}}}, "Falha ao ler chunk: "},
      {{{{"method", "PUT"}, {"status", 507}}}, "Upload falhou: 507 Insufficient Storage"},
      {{{{"method", "PUT"}, {"reset", true}}}, "Falha no upload: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    fake().clear_faults();
    for (json f : c.faults) {
      f["times"] = 1;
      fake().set_fault(f);
    }
    auto r = zip_upload({item("/notas.txt"), item("/Plano.docx")}, "Pacote");
    if (c.error.empty()) {
      ASSERT_TRUE(r) << r.error();
      EXPECT_EQ(test::sha256_hex(uploaded("/Pacote.zip").at(1).second), content_sha("/Plano.docx"));
    } else {
      ASSERT_FALSE(r);
      EXPECT_TRUE(r.error().starts_with(c.error)) << r.error();
      EXPECT_EQ(r.error().find("http"), std::string::npos) << r.error();
    }
    EXPECT_TRUE(test::names_in(zip_temp()).empty()) << "the work folder goes on every path";
  }
}

TEST_F(ZipUploadTest, NothingSelected) {
  auto r = zip_upload({}, "x");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Nenhum item selecionado.");
  EXPECT_FALSE(fs::exists(zip_temp()));
}

}  // namespace
}  // namespace brivanta::transfers
