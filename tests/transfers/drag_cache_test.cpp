#include "transfers/drag_cache.h"

#include <gtest/gtest.h>

#include <future>
#include <set>

#include "transfers/records.h"
#include "transfers/transfer_fixture.h"
#include "transfers/work_folders.h"

namespace brivanta::transfers {
namespace {

using namespace test::common_names;

TEST(DragCacheRulesTest, ExpirySaturates) {
  const uint64_t max = UINT64_MAX;
  const std::vector<std::tuple<uint64_t, uint64_t, uint64_t>> cases = {
      {1000, DRAG_CACHE_DEFAULT_TTL_SECS, 1000 + 21'600'000},
      {1000, 0, 1000},
      {1000, 18'446'744'073'709'551ull, max},  // the product alone already nearly overflows; the sum does
      {0, 18'446'744'073'709'551ull, 18'446'744'073'709'551'000ull},
      {1, max, max},
      {max, 1, max},
  };
  for (const auto& [created, ttl, expected] : cases) EXPECT_EQ(drag_cache_expiry(created, ttl), expected) << ttl;
}

TEST(DragCacheRulesTest, MsgNames) {
  EXPECT_EQ(msg_name_for("Mensagem.eml"), "Mensagem.msg");
  EXPECT_EQ(msg_name_for("MENSAGEM.EML"), "MENSAGEM.msg");
  EXPECT_EQ(msg_name_for("x.eml.eml"), "x.msg");
  EXPECT_EQ(msg_name_for("x.Eml.eML"), "x.msg");
}

class DragCacheTest : public test::TransferTest {
 protected:
  DragCacheRequest request(const std::string& path, const std::string& name,
                           std::optional<uint64_t> ttl = std::nullopt) {
    return {TOKEN, DRIVE, item_id(path), name, ttl};
  }
  std::expected<PreparedDragCacheFile, std::string> prepare(DragCacheRequest r) {
    return run(prepare_drag_cache_file(runtime, std::move(r), services()));
  }
  fs::path cache() const { return data_dir() / "brivanta" / "drag-cache"; }
};

TEST_F(DragCacheTest, DownloadsIntoAnItemFolderOfItsOwn) {
  const uint64_t before = now_unix_ms();
  auto r = prepare(request("/Plano.docx", "Plano.docx"));
  const uint64_t after = now_unix_ms();
  ASSERT_TRUE(r) << r.error();

  const fs::path folder = cache() / r->cache_id;
  const uint64_t created = std::stoull(r->cache_id.substr(0, r->cache_id.find('-')));
  EXPECT_GE(created, before);
  EXPECT_LE(created, after);
  EXPECT_EQ(r->cache_id, std::to_string(created) + "-" + std::to_string(::getpid()));
  EXPECT_EQ(r->path, (folder / "Plano.docx").string());
  EXPECT_EQ(r->file_name, "Plano.docx");
  EXPECT_EQ(r->size_bytes, 49152u);
  EXPECT_EQ(r->expires_at_ms, created + 21'600'000);
  EXPECT_EQ(test::sha256_hex(test::read_file(r->path)), content_sha("/Plano.docx"));
  EXPECT_EQ(test::names_in(folder), (std::vector<std::string>{"Plano.docx", "meta.json"}));

  // meta.json as it is written, byte for byte.
  EXPECT_EQ(test::read_file(folder / "meta.json"),
            "{\n  \"cache_id\": \"" + r->cache_id + "\",\n  \"file_name\": \"Plano.docx\",\n  \"expires_at_ms\": " +
                std::to_string(r->expires_at_ms) + ",\n  \"created_at_ms\": " + std::to_string(created) +
                ",\n  \"size_bytes\": 49152,\n  \"drive_id\": \"" + DRIVE + "\",\n  \"item_id\": \"" +
                item_id("/Plano.docx") + "\"\n}");
  EXPECT_EQ(to_json(*r).dump(), R"({"cache_id":")" + r->cache_id + R"(","path":")" + r->path +
                                    R"(","file_name":"Plano.docx","expires_at_ms":)" +
                                    std::to_string(r->expires_at_ms) + R"(,"size_bytes":49152})");

  // Graph answered with a redirect to the download address; the bearer stayed with Graph.
  const auto log = requests();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0]["server"], "api");
  EXPECT_EQ(log[0]["status"], 302);
  EXPECT_EQ(log[0]["headers"]["authorization"], "Bearer " + TOKEN);
  EXPECT_EQ(log[1]["server"], "alt");
  EXPECT_FALSE(log[1]["headers"].contains("authorization"));

  // Marked with where it came from, never with the download address's credentials.
  const auto marks = marker.marks();
  ASSERT_EQ(marks.size(), 1u);
  EXPECT_EQ(marks[0].first, fs::path(r->path));
  EXPECT_EQ(marks[0].second,
            fake().graph_root() + "/drives/" + DRIVE + "/items/" + item_id("/Plano.docx") + "/content");
}

TEST_F(DragCacheTest, TimeToLive) {
  const std::vector<std::pair<std::optional<uint64_t>, std::function<uint64_t(uint64_t)>>> cases = {
      {std::nullopt, [](uint64_t c) { return c + 21'600'000; }},
      {0, [](uint64_t c) { return c; }},
      {60, [](uint64_t c) { return c + 60'000; }},
      {18'446'744'073'709'551ull, [](uint64_t) { return UINT64_MAX; }},
  };
  for (const auto& [ttl, expected] : cases) {
    auto r = prepare(request("/notas.txt", "notas.txt", ttl));
    ASSERT_TRUE(r) << r.error();
    const uint64_t created = std::stoull(r->cache_id.substr(0, r->cache_id.find('-')));
    EXPECT_EQ(r->expires_at_ms, expected(created));
    auto meta = read_drag_cache_meta(test::read_file(cache() / r->cache_id / "meta.json"));
    ASSERT_TRUE(meta) << meta.error();
    EXPECT_EQ(meta->expires_at_ms, r->expires_at_ms);
  }
}

TEST_F(DragCacheTest, OutlookMessagesGetTheirMsgName) {
  struct Case {
    std::string path;
    std::string name;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"/Mensagem.eml", "Mensagem.eml", "Mensagem.msg"},  // Compound File content
      {"/Mensagem.eml", "MENSAGEM.EML", "MENSAGEM.msg"}, {"/Mensagem.eml", "x.eml.eml", "x.msg"},
      {"/Mensagem.eml", "x.eml.txt", "x.eml.txt"},  // not examined
      {"/Texto.eml", "Texto.eml", "Texto.eml"},     // MIME text stays
      {"/notas.txt", "notas.eml", "notas.eml"},     // any other content
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = prepare(request(c.path, c.name));
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->file_name, c.expected);
    EXPECT_EQ(fs::path(r->path).filename(), c.expected);
    EXPECT_TRUE(fs::exists(r->path));
    auto meta = read_drag_cache_meta(test::read_file(cache() / r->cache_id / "meta.json"));
    ASSERT_TRUE(meta);
    EXPECT_EQ(meta->file_name, c.expected);
  }
  // Shorter than the signature: kept as it is, and the preparation succeeds.
  fake().set_fault({{"server", "alt"}, {"status", 200}, {"body", "abc"}, {"times", 1}});
  auto short_file = prepare(request("/Mensagem.eml", "curta.eml"));
  ASSERT_TRUE(short_file) << short_file.error();
  EXPECT_EQ(short_file->file_name, "curta.eml");
}

TEST_F(DragCacheTest, NamesAreCleanedAndNeverTakeTheMarkerFilesPlace) {
  auto colon = prepare(request("/notas.txt", "Relatório: versão 2?.txt"));
  ASSERT_TRUE(colon) << colon.error();
  EXPECT_EQ(colon->file_name, "Relatório_ versão 2_.txt");
  auto device = prepare(request("/notas.txt", "con.txt"));
  EXPECT_EQ(device->file_name, "_con.txt");
  auto meta_named = prepare(request("/notas.txt", "meta.json"));
  ASSERT_TRUE(meta_named) << meta_named.error();
  EXPECT_EQ(meta_named->file_name, "meta (2).json");
  EXPECT_TRUE(read_drag_cache_meta(test::read_file(cache() / meta_named->cache_id / "meta.json")));
}

TEST_F(DragCacheTest, PreparationsInOneMillisecondGetTheirOwnFolders) {
  std::vector<std::future<std::expected<PreparedDragCacheFile, std::string>>> calls;
  for (int i = 0; i < 6; ++i) {
    calls.push_back(asio::co_spawn(runtime.executor(),
                                   prepare_drag_cache_file(runtime, request("/notas.txt", "notas.txt"), services()),
                                   asio::use_future));
  }
  std::set<std::string> ids;
  for (auto& c : calls) {
    auto r = c.get();
    ASSERT_TRUE(r) << r.error();
    ids.insert(r->cache_id);
    EXPECT_EQ(test::read_file(r->path), "Reunião às 10h com o time de contratos.\n");
  }
  EXPECT_EQ(ids.size(), 6u);
}

TEST_F(DragCacheTest, FailuresLeaveTheirFolderForTheCleanUp) {
  const std::string id = item_id("/Plano.docx");
  // 404 from Graph: nothing written.
  fake().set_fault({{"path", "/v1.0/drives/*/content"}, {"status", 404}, {"times", 1}});
  auto missing = prepare(request("/Plano.docx", "Plano.docx"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "Download falhou: 404 Not Found");

  // A body cut short: the partial ".part" file stays, and no file under the final name.
  fake().set_fault({{"server", "alt"}, {"cutAfter", 1000}, {"times", 1}});
  auto cut = prepare(request("/Plano.docx", "Plano.docx"));
  ASSERT_FALSE(cut);
  EXPECT_TRUE(cut.error().starts_with("Falha ao baixar dados: ")) << cut.error();

  // No answer at all.
  fake().set_fault({{"path", "/v1.0/drives/*/content"}, {"reset", true}, {"times", 1}});
  auto reset = prepare(request("/Plano.docx", "Plano.docx"));
  ASSERT_FALSE(reset);
  EXPECT_TRUE(reset.error().starts_with("Falha ao iniciar download: ")) << reset.error();

  // A final status that is not 2xx is never saved as the file.
  fake().set_fault({{"path", "/v1.0/drives/*/content"}, {"status", 304}, {"times", 1}});
  auto not_modified = prepare(request("/Plano.docx", "Plano.docx"));
  ASSERT_FALSE(not_modified);
  EXPECT_EQ(not_modified.error(), "Download falhou: 304 Not Modified");

  std::vector<std::vector<std::string>> folders;
  for (const auto& e : fs::directory_iterator(cache())) folders.push_back(test::names_in(e.path()));
  std::sort(folders.begin(), folders.end());
  EXPECT_EQ(folders, (std::vector<std::vector<std::string>>{{}, {}, {}, {"Plano.docx.part"}}));
  for (const auto& text : {missing.error(), cut.error(), reset.error()}) {
    EXPECT_EQ(text.find("http"), std::string::npos) << text;
  }
}

TEST_F(DragCacheTest, APreparationCleansTheCacheFirst) {
  fs::create_directories(cache() / "1-1");  // a failed preparation from long ago
  auto r = prepare(request("/notas.txt", "notas.txt"));
  ASSERT_TRUE(r) << r.error();
  EXPECT_FALSE(fs::exists(cache() / "1-1"));
}

}  // namespace
}  // namespace brivanta::transfers
