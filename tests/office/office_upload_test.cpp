/*
 * Tests the Office add-in's upload handler against the fake Graph services. Most tests build the
 * request text the add-in sends, run handle_office_upload to its end, and then check the JSON
 * reply, the item the fake now holds and the Graph requests the fake logged. Errors come back as
 * {"webUrl":"","error":"..."} with no Graph request made. A failed lookup of the library's web
 * address still leaves the upload in place, with an empty address. The last tests call the lower
 * pieces directly: opening and streaming the temporary file, graph_upload, and the path rules.
 */
#include "office/office_upload.h"

#include <gtest/gtest.h>
#include <openssl/sha.h>
#include <nlohmann/json.hpp>

#include <fstream>

#include "office/office_test_support.h"
#include "testing/temp_dir.h"

namespace brivanta::office {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::DOCS_DRIVE;
using testing::run_task;

// Lowercase hex, two characters per byte with the high nibble first, to match the sha256 the fake
// records; for example byte 167 gives HEX[10] then HEX[7], "a7".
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

// The state starts with no token, and SetUp gives it the fake's access token only after the base
// fixture's own SetUp.
class OfficeUploadTest : public fakes::FakeServicesTest {
 protected:
  Runtime runtime{2, 1};
  brivanta::testing::TempDir temp;
  std::unique_ptr<webdav::WebDavState> state = testing::fake_graph_state(fake());

  void SetUp() override {
    fakes::FakeServicesTest::SetUp();
    state->set_token(std::string(fakes::FakeServices::kAccessToken));
  }

  // Any file of that name is replaced; the unnamed ofstream is destroyed at the end of the
  // statement, so the bytes are flushed and the file closed before the path is returned.
  std::string temp_file(const std::string& name, const std::string& content) {
    const fs::path p = temp.path() / name;
    std::ofstream(p, std::ios::binary) << content;
    return p.string();
  }

  // The add-in's request text, written as the add-in writes it.
  static std::string body(const std::string& temp_path, const std::string& slug, const std::string& folder,
                          const std::string& file_name) {
    // Plain concatenation with no JSON escaping: a backslash or quote in a value reaches the
    // handler exactly as written, which some cases below rely on.
    return R"({"tempPath":")" + temp_path + R"(","slug":")" + slug + R"(","folder":")" + folder + R"(","fileName":")" +
           file_name + R"("})";
  }

  std::string upload(const std::string& text) { return run_task(runtime, handle_office_upload(text, *state)); }

  std::string drive_root_web_url() {
    // Asks the fake directly, not through the code under test, so expected addresses are built
    // from the same root the handler reads.
    auto r = fakes::http_request("GET", fake().graph_root() + "/drives/" + DOCS_DRIVE + "/root?$select=webUrl", "",
                                 {fake().bearer_header()});
    return r.json().at("webUrl").get<std::string>();
  }

  // Graph requests (method and target) seen since the log was last cleared.
  std::vector<std::string> graph_requests() {
    std::vector<std::string> out;
    for (const auto& e : fake().request_log()) {
      const std::string target = e.at("target");
      // Only targets under /v1.0/ count as Graph calls; each one is kept as "METHOD target".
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
  // Empty, "/" and "//" folders leave no folder prefix. A non-ASCII letter, a space and '#' are
  // percent-encoded as UTF-8 in the target and the reply (ó as %C3%B3, # as %23), while the stored
  // path keeps them decoded.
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
    // The temporary name is reused, but the content varies with the file name, so each case's hash
    // check is tied to its own upload.
    const std::string path = temp_file("doc.tmp", content);
    // Cleared for each case, so the check below sees exactly this upload's PUT followed by the
    // root lookup.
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
  // Index 0 is the PUT because the log was just cleared; "12345" is five bytes, hence
  // content-length 5.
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
  // An empty body finds no tempPath and fails as a missing file would. The two "financeiro" cases
  // show the library is checked before the token. The backslash raw string holds two backslashes,
  // which JSON decodes to one, giving ..\x.docx.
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
    // Set on every case, so a case never inherits the empty token of the one before.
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
  // 599 has no standard reason phrase. A reset connection adds a transport message that varies, so
  // only the prefix and the closing characters are compared.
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
  // Matches only GET on any drive's root, so the PUT goes through and only the address lookup sees
  // the injected answer.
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

TEST_F(OfficeUploadTest, TheBearerNeverFollowsARedirectToAnotherHost) {
  const std::string doc = temp_file("doc.tmp", "x");
  // The 302 points at the fake's other base, which fake_graph_state lists among the allowed
  // origins, so the client follows it.
  fake().set_fault({{"method", "GET"},
                    {"path", "/v1.0/drives/*/root"},
                    {"status", 302},
                    {"headers", {{"Location", fake().alt_base() + "/sites/F/Docs"}}}});
  fake().clear_log();
  // The lookup fails on the other host, so the address stays empty.
  EXPECT_EQ(upload(body(doc, "documentos", "", "r.docx")), R"({"webUrl":""})");
  bool reached_other_host = false;
  for (const auto& e : fake().request_log()) {
    // Only the followed request has this target, and it must carry no authorization header.
    if (e.at("target") != "/sites/F/Docs") continue;
    reached_other_host = true;
    EXPECT_FALSE(e.at("headers").contains("authorization"));
  }
  EXPECT_TRUE(reached_other_host);
  EXPECT_TRUE(fake().violations().empty()) << fake().violations().dump();
}

TEST_F(OfficeUploadTest, ALargeFileIsStreamedWhole) {
  // Larger than any one read of the client, and not a multiple of one.
  std::string content(5 * 1024 * 1024 + 123, '\0');
  // A fixed-seed linear congruential generator fills the 5,243,003 bytes with the top byte of each
  // step. Every run uploads the same content, and a lost or reordered piece changes the hash.
  uint32_t x = 12345;
  for (char& c : content) {
    x = x * 1103515245 + 12345;
    c = static_cast<char>(x >> 24);
  }
  const std::string path = temp_file("grande.tmp", content);
  fake().clear_log();
  const std::string reply = upload(body(path, "documentos", "Projetos", "Grande.bin"));
  EXPECT_EQ(reply, R"({"webUrl":")" + drive_root_web_url() + R"(/Projetos/Grande.bin"})");
  EXPECT_EQ(fake().item(DOCS_DRIVE, "/Projetos/Grande.bin").at("content").at("sha256"), sha256_hex(content));
  EXPECT_EQ(fake().request_log().at(0).at("headers").at("content-length"), std::to_string(content.size()));
}

TEST_F(OfficeUploadTest, FieldsAreDecodedFromJsonAndSearchedInOtherText) {
  // A local name with backslashes in it, as a Windows path has them.
  const std::string folder = (temp.path() / "C:").string();
  const std::string path = temp_file(R"(C:\Users\ana\doc.tmp)", "conteúdo");
  ASSERT_EQ(path, folder + R"(\Users\ana\doc.tmp)");
  const std::string plain = temp_file("plain.tmp", "conteúdo");
  struct Case {
    std::string what;
    std::string text;
    std::string item;  // the uploaded item's path; empty: the reply is `error`
    std::string error;
  };
  const std::vector<Case> cases = {
      {"escaped JSON",
       R"({"tempPath":")" + folder +
           R"(\\Users\\ana\\doc.tmp","slug":"documentos","folder":"","fileName":"Relat\u00f3rio Q1.docx"})",
       "/Relatório Q1.docx", ""},
      // Backslashes written unescaped make the text no JSON: each value as it stands.
      {"unescaped backslashes",
       R"({"tempPath":")" + folder +
           R"(\Users\ana\doc.tmp","slug":"documentos","folder":"Projetos","fileName":"Texto.docx"})",
       "/Projetos/Texto.docx", ""},
      {"a NUL in the path",
       R"({"tempPath":")" + plain + R"(\u0000x","slug":"documentos","folder":"","fileName":"nul.docx"})", "",
       "temp: Invalid argument"},
      {"a number for the path", R"({"tempPath":5,"slug":"documentos","folder":"","fileName":"n.docx"})", "",
       "temp: No such file or directory"},
  };
  for (const auto& c : cases) {
    const std::string reply = upload(c.text);
    if (c.item.empty()) {
      EXPECT_EQ(reply, R"({"webUrl":"","error":")" + c.error + R"("})") << c.what;
      continue;
    }
    EXPECT_TRUE(reply.starts_with(R"({"webUrl":"http)")) << c.what << ": " << reply;
    EXPECT_EQ(fake().item(DOCS_DRIVE, c.item).at("content").at("sha256"), sha256_hex("conteúdo")) << c.what;
  }
}

TEST_F(OfficeUploadTest, TheFileIsReadPieceByPieceAndAShortFileFailsTheUpload) {
  const std::string path = temp_file("dez.tmp", "0123456789");
  auto file = open_temp_file(path);
  ASSERT_TRUE(file) << file.error();
  EXPECT_EQ(file->size, 10u);
  net::HttpRequest request;
  // The in-memory body stays empty; body_size takes the opened file's size, and body_source fills
  // the caller's buffer from the file.
  stream_temp_file(request, *file);
  EXPECT_TRUE(request.body.empty());
  EXPECT_EQ(request.body_size, 10u);
  std::vector<std::string> pieces;
  char buffer[4];
  // A 4-byte buffer over 10 bytes gives pieces of 4, 4 and 2, then 0 for the end.
  for (int i = 0; i < 4; ++i) {
    const net::BodyPiece n = request.body_source(buffer, sizeof buffer);
    ASSERT_TRUE(n) << n.error();
    pieces.emplace_back(buffer, *n);
  }
  EXPECT_EQ(pieces, (std::vector<std::string>{"0123", "4567", "89", ""}));

  // The file shrinks after it was opened: the transfer fails instead of sending fewer bytes
  // than it announced, and nothing is stored.
  net::HttpRequest shrunk;
  // A second request on the same opened file reads from the start again: after the cut to 4 bytes
  // it yields 0123, then 0, though 10 bytes were announced.
  stream_temp_file(shrunk, *file);
  fs::resize_file(path, 4);
  EXPECT_EQ(shrunk.body_source(buffer, sizeof buffer), net::BodyPiece(4u));
  EXPECT_EQ(shrunk.body_source(buffer, sizeof buffer), net::BodyPiece(0u)) << "the client sees it end early";

  const std::string doc = temp_file("encolhe.tmp", std::string(100'000, 'x'));
  auto opened = open_temp_file(doc);
  ASSERT_TRUE(opened);
  fs::resize_file(doc, 10);
  const auto started = std::chrono::steady_clock::now();
  // fake().item throws when no such item exists, which is how the test shows nothing was stored.
  auto result = run_task(runtime, graph_upload(*state, "documentos", "", "encolhe.bin", std::move(*opened)));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "rede: request body ended after 10 of 100000 bytes");
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10)) << "no wait for a stall";
  EXPECT_THROW(fake().item(DOCS_DRIVE, "/encolhe.bin"), std::exception);
}

// office_relative_path trims slashes only at the folder's ends and appends the name unchanged.
// office_path_allowed refuses an empty path, an empty last segment, and any segment that is
// exactly . or .., split on either slash; dots inside a longer segment pass.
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
