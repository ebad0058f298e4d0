#include "office/office_upload.h"

#include <gtest/gtest.h>
#include <openssl/sha.h>
#include <nlohmann/json.hpp>

#include <fstream>

#include "office/office_test_support.h"
#include "shell/temp_dir.h"

namespace brivanta::office {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::DOCS_DRIVE;
using testing::run_task;

std::string sha256_hex(const std::string& data) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), digest);
  static constexpr char HEX[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : digest) {
    out += HEX[b >> 4];
    out += HEX[b & 15];
  }
  return out;
}

class OfficeUploadTest : public fakes::FakeServicesTest {
 protected:
  Runtime runtime{2, 1};
  brivanta::testing::TempDir temp;
  std::unique_ptr<webdav::WebDavState> state = testing::fake_graph_state(fake());

  void SetUp() override {
    fakes::FakeServicesTest::SetUp();
    state->set_token(std::string(fakes::FakeServices::kAccessToken));
  }

  std::string temp_file(const std::string& name, const std::string& content) {
    const fs::path p = temp.path() / name;
    std::ofstream(p, std::ios::binary) << content;
    return p.string();
  }

  // The add-in's request text, written as the add-in writes it.
  static std::string body(const std::string& temp_path, const std::string& slug, const std::string& folder,
                          const std::string& file_name) {
    return R"({"tempPath":")" + temp_path + R"(","slug":")" + slug + R"(","folder":")" + folder + R"(","fileName":")" +
           file_name + R"("})";
  }

  std::string upload(const std::string& text) { return run_task(runtime, handle_office_upload(text, *state)); }

  std::string drive_root_web_url() {
    auto r = fakes::http_request("GET", fake().graph_root() + "/drives/" + DOCS_DRIVE + "/root?$select=webUrl", "",
                                 {fake().bearer_header()});
    return r.json().at("webUrl").get<std::string>();
  }

  // Graph requests (method and target) seen since the log was last cleared.
  std::vector<std::string> graph_requests() {
    std::vector<std::string> out;
    for (const auto& e : fake().request_log()) {
      const std::string target = e.at("target");
      if (target.starts_with("/v1.0/")) out.push_back(e.at("method").get<std::string>() + " " + target);
    }
    return out;
  }
};

TEST_F(OfficeUploadTest, UploadsIntoTheChosenFolderAndAnswersTheWebAddress) {
  struct Case {
    std::string slug;
    std::string folder;
    std::string file_name;
    std::string encoded;  // relative path as sent to Graph
    std::string path;     // the item's path in the drive
  };
  const std::vector<Case> cases = {
      {"documentos", "/Projetos/2024/", "Plano.docx", "Projetos/2024/Plano.docx", "/Projetos/2024/Plano.docx"},
      {"documentos", "", "Novo.txt", "Novo.txt", "/Novo.txt"},
      {"documentos", "/", "Raiz.txt", "Raiz.txt", "/Raiz.txt"},
      {"documentos", "//", "Raiz2.txt", "Raiz2.txt", "/Raiz2.txt"},
      {"documentos", "Relatórios", "Q1 #2.docx", "Relat%C3%B3rios/Q1%20%232.docx", "/Relatórios/Q1 #2.docx"},
      // A drive id where the slug goes; white space around it is trimmed.
      {" " + DOCS_DRIVE + " ", "Projetos", "Direto.xlsx", "Projetos/Direto.xlsx", "/Projetos/Direto.xlsx"},
  };
  const std::string root = drive_root_web_url();
  for (const auto& c : cases) {
    const std::string content = "conteúdo de " + c.file_name;
    const std::string path = temp_file("doc.tmp", content);
    fake().clear_log();
    const std::string reply = upload(body(path, c.slug, c.folder, c.file_name));
    EXPECT_EQ(reply, R"({"webUrl":")" + root + "/" + c.encoded + R"("})") << c.file_name;

    const auto item = fake().item(DOCS_DRIVE, c.path);
    EXPECT_EQ(item.at("content").at("sha256"), sha256_hex(content)) << c.file_name;
    EXPECT_EQ(graph_requests(),
              (std::vector<std::string>{"PUT /v1.0/drives/" + DOCS_DRIVE + "/root:/" + c.encoded + ":/content",
                                        "GET /v1.0/drives/" + DOCS_DRIVE + "/root?$select=webUrl"}))
        << c.file_name;
    // The temporary file is only read.
    std::ifstream in(path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), content);
  }

  // The PUT: bearer token, the length, an octet stream, no conflict parameter.
  const std::string path = temp_file("h.tmp", "12345");
  fake().clear_log();
  upload(body(path, "documentos", "", "h.bin"));
  const auto put = fake().request_log().at(0);
  EXPECT_EQ(put.at("method"), "PUT");
  EXPECT_EQ(put.at("headers").at("authorization"), "Bearer fake-access-token");
  EXPECT_EQ(put.at("headers").at("content-length"), "5");
  EXPECT_EQ(put.at("headers").at("content-type"), "application/octet-stream");
  EXPECT_EQ(put.at("target").get<std::string>().find('?'), std::string::npos);
}

TEST_F(OfficeUploadTest, FailuresAnswerTheFailureForm) {
  const std::string doc = temp_file("doc.tmp", "x");
  fs::create_directory(temp.path() / "pasta");
  auto error_reply = [](const std::string& e) { return R"({"webUrl":"","error":")" + e + R"("})"; };
  struct Case {
    std::string what;
    std::string text;
    std::string reply;
    bool no_token = false;
  };
  const std::vector<Case> cases = {
      {"empty body", "", error_reply("temp: No such file or directory")},
      {"missing file", body((temp.path() / "nada.tmp").string(), "documentos", "", "a.docx"),
       error_reply("temp: No such file or directory")},
      {"a folder", body((temp.path() / "pasta").string(), "documentos", "", "a.docx"),
       error_reply("temp: Is a directory")},
      {"no such library", body(doc, "financeiro", "", "a.docx"), error_reply("biblioteca 'financeiro' não encontrada")},
      {"library before token", body(doc, "financeiro", "", "a.docx"),
       error_reply("biblioteca 'financeiro' não encontrada"), true},
      {"no token", body(doc, "documentos", "", "a.docx"), error_reply("sem token do Graph"), true},
      // Paths that could step out of the library are never sent.
      {"parent folder", body(doc, "documentos", "../Outra", "a.docx"), error_reply("caminho inválido")},
      {"dot folder", body(doc, "documentos", "a/./b", "a.docx"), error_reply("caminho inválido")},
      {"dot-dot name", body(doc, "documentos", "Projetos", ".."), error_reply("caminho inválido")},
      {"name with a parent", body(doc, "documentos", "", "../../me/drive/root:/x"), error_reply("caminho inválido")},
      {"backslash parent", body(doc, "documentos", "", R"(..\\x.docx)"), error_reply("caminho inválido")},
      {"empty name", body(doc, "documentos", "Projetos", ""), error_reply("caminho inválido")},
  };
  for (const auto& c : cases) {
    state->set_token(c.no_token ? "" : std::string(fakes::FakeServices::kAccessToken));
    fake().clear_log();
    EXPECT_EQ(upload(c.text), c.reply) << c.what;
    EXPECT_TRUE(graph_requests().empty()) << c.what;
  }
}

TEST_F(OfficeUploadTest, GraphRefusalsAndTransportFailures) {
  const std::string doc = temp_file("doc.tmp", "x");
  struct Case {
    json fault;
    std::string error_prefix;
  };
  const std::vector<Case> cases = {
      {{{"method", "PUT"}, {"status", 409}}, "upstream 409 Conflict"},
      {{{"method", "PUT"}, {"status", 423}}, "upstream 423 Locked"},
      {{{"method", "PUT"}, {"status", 599}}, "upstream 599 <unknown status code>"},
      {{{"method", "PUT"}, {"reset", true}}, "rede: "},
  };
  for (const auto& c : cases) {
    fake().reset();
    fake().set_fault(c.fault);
    const std::string reply = upload(body(doc, "documentos", "", "a.docx"));
    EXPECT_TRUE(reply.starts_with(R"({"webUrl":"","error":")" + c.error_prefix)) << reply;
    EXPECT_TRUE(reply.ends_with(R"("})")) << reply;
  }
}

TEST_F(OfficeUploadTest, TheWebAddressComesFromTheLibraryRootByTextSearch) {
  const std::string doc = temp_file("doc.tmp", "x");
  struct Case {
    json fault;
    std::string address;
  };
  const json get_root = {{"method", "GET"}, {"path", "/v1.0/drives/*/root"}};
  auto with = [&](json extra) {
    json f = get_root;
    f.update(extra);
    return f;
  };
  const std::vector<Case> cases = {
      {with({{"status", 200}, {"body", {{"webUrl", "https://contoso.sharepoint.com/sites/F/Docs//"}}}}),
       "https://contoso.sharepoint.com/sites/F/Docs/Q1%20%232.docx"},
      {with({{"status", 200},
             {"body", "{\"id\":1, \"webUrl\" :\n \"https://x/y\"}"},
             {"contentType", "application/json"}}),
       "https://x/y/Q1%20%232.docx"},
      // The value is taken as it stands: escapes are not decoded.
      {with({{"status", 200}, {"body", R"({"webUrl":"https:\/\/x\/y"})"}, {"contentType", "application/json"}}),
       R"(https:\\/\\/x\\/y/Q1%20%232.docx)"},
      {with({{"status", 200}, {"body", {{"id", "no address"}}}}), ""},
      {with({{"status", 200}, {"body", R"({"webUrl": 5})"}, {"contentType", "application/json"}}), ""},
      {with({{"status", 500}}), ""},
      {with({{"reset", true}}), ""},
  };
  for (const auto& c : cases) {
    fake().reset();
    fake().set_fault(c.fault);
    EXPECT_EQ(upload(body(doc, "documentos", "", "Q1 #2.docx")), R"({"webUrl":")" + c.address + R"("})")
        << c.fault.dump();
    // The file has been uploaded all the same.
    EXPECT_EQ(fake().item(DOCS_DRIVE, "/Q1 #2.docx").at("content").at("size"), 1) << c.fault.dump();
  }
}

TEST(OfficeRelativePath, TrimsTheFolderAndKeepsTheNameAsItIs) {
  EXPECT_EQ(office_relative_path("/Projetos/2024/", "Plano.docx"), "Projetos/2024/Plano.docx");
  EXPECT_EQ(office_relative_path("", "Plano.docx"), "Plano.docx");
  EXPECT_EQ(office_relative_path("///", "Plano.docx"), "Plano.docx");
  EXPECT_EQ(office_relative_path("a//b", "c\\d"), "a//b/c\\d");

  EXPECT_TRUE(office_path_allowed("Projetos/2024/Plano.docx"));
  EXPECT_TRUE(office_path_allowed("...docx"));
  EXPECT_TRUE(office_path_allowed("a..b/..c"));
  EXPECT_FALSE(office_path_allowed(""));
  EXPECT_FALSE(office_path_allowed("Projetos/"));
  EXPECT_FALSE(office_path_allowed("./a"));
  EXPECT_FALSE(office_path_allowed("a/../b"));
  EXPECT_FALSE(office_path_allowed("a\\..\\b"));
  EXPECT_FALSE(office_path_allowed(".."));
}

}  // namespace
}  // namespace brivanta::office
