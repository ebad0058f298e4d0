#include "transfers/zip_job.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

#include <chrono>

#include "transfers/transfer_fixture.h"

namespace brivanta::transfers {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::write_file;

struct Entry {
  std::string name;
  std::string content;
  uint16_t method = 0;
  uint16_t dos_time = 0xFFFF;
  uint16_t dos_date = 0xFFFF;
  uint8_t opsys = 0;
  uint32_t attributes = 0;
  bool utf8_flag = false;
};

// The general-purpose flags of each central-directory record, in order.
std::vector<uint16_t> central_flags(const std::string& bytes) {
  std::vector<uint16_t> out;
  for (std::size_t at = bytes.find("PK\x01\x02"); at != std::string::npos; at = bytes.find("PK\x01\x02", at + 4)) {
    out.push_back(static_cast<uint16_t>(static_cast<unsigned char>(bytes[at + 8]) |
                                        (static_cast<unsigned char>(bytes[at + 9]) << 8)));
  }
  return out;
}

std::vector<Entry> read_archive(const fs::path& archive) {
  int err = 0;
  zip_t* za = zip_open(archive.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &err);
  EXPECT_NE(za, nullptr) << "libzip error " << err;
  if (!za) return {};
  const auto flags = central_flags(read_file(archive));
  std::vector<Entry> out;
  const zip_int64_t n = zip_get_num_entries(za, 0);
  for (zip_int64_t i = 0; i < n; ++i) {
    Entry e;
    zip_stat_t st;
    zip_stat_index(za, static_cast<zip_uint64_t>(i), 0, &st);
    e.name = st.name;
    e.method = st.comp_method;
    zip_file_t* f = zip_fopen_index(za, static_cast<zip_uint64_t>(i), 0);
    e.content.resize(st.size);
    if (st.size) {
      EXPECT_EQ(zip_fread(f, e.content.data(), st.size), static_cast<zip_int64_t>(st.size));
    }
    zip_fclose(f);
    zip_file_get_external_attributes(za, static_cast<zip_uint64_t>(i), 0, &e.opsys, &e.attributes);
    // libzip hands out the DOS time only through mtime; the raw fields are in the central record.
    const std::string bytes = read_file(archive);
    std::size_t at = bytes.find("PK\x01\x02");
    for (zip_int64_t k = 0; k < i; ++k) at = bytes.find("PK\x01\x02", at + 4);
    auto u16 = [&](std::size_t o) {
      return static_cast<uint16_t>(static_cast<unsigned char>(bytes[o]) |
                                   (static_cast<unsigned char>(bytes[o + 1]) << 8));
    };
    e.dos_time = u16(at + 12);
    e.dos_date = u16(at + 14);
    e.utf8_flag = (flags.at(static_cast<std::size_t>(i)) & 0x0800) != 0;
    out.push_back(e);
  }
  zip_close(za);
  return out;
}

class ZipJobTest : public ::testing::Test {
 protected:
  testing::TempDir tmp;
  fs::path src(const std::string& rel, const std::string& content) {
    const fs::path p = tmp.path() / "src" / rel;
    write_file(p, content);
    return p;
  }
};

TEST_F(ZipJobTest, EntriesInListOrderWithFixedOptions) {
  const std::string big(300'000, 'x');  // compresses well
  const fs::path a = src("b/Relatório 2024.xlsx", big);
  const fs::path b = src("a/notas.txt", "Reunião às 10h\n");
  const fs::path empty = src("c/vazio.bin", "");
  // Sources of any age and mode: the entries do not carry them.
  ::chmod(b.c_str(), 0600);
  fs::last_write_time(b, fs::file_time_type::clock::now() - std::chrono::hours(24 * 400));

  const fs::path archive = tmp.path() / "out.zip";
  ASSERT_TRUE(build_zip_file(archive, {a, b, empty}));

  const auto entries = read_archive(archive);
  ASSERT_EQ(entries.size(), 3u);
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"Relatório 2024.xlsx", big}, {"notas.txt", "Reunião às 10h\n"}, {"vazio.bin", ""}};
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(expected[i].first);
    EXPECT_EQ(entries[i].name, expected[i].first);
    EXPECT_EQ(entries[i].content, expected[i].second);
    EXPECT_EQ(entries[i].method, ZIP_CM_DEFLATE);
    EXPECT_EQ(entries[i].dos_time, 0x0000);
    EXPECT_EQ(entries[i].dos_date, 0x0021);  // 1980-01-01
    EXPECT_EQ(entries[i].opsys, ZIP_OPSYS_UNIX);
    EXPECT_EQ(entries[i].attributes, 0100644u << 16);
  }
  EXPECT_TRUE(entries[0].utf8_flag);   // "ó"
  EXPECT_FALSE(entries[1].utf8_flag);  // plain ASCII
  EXPECT_LT(fs::file_size(archive), big.size() / 10);
  EXPECT_EQ(test::names_in(tmp.path()), (std::vector<std::string>{"out.zip", "src"}));  // nothing left beside it
  EXPECT_TRUE(fs::exists(a) && fs::exists(b));                                          // sources stay
}

TEST_F(ZipJobTest, SameFileNameTwiceGetsTwoEntries) {
  const fs::path a = src("one/Plano.docx", "first");
  const fs::path b = src("two/Plano.docx", "second");
  const fs::path c = src("three/plano.DOCX", "third");
  const fs::path archive = tmp.path() / "out.zip";
  ASSERT_TRUE(build_zip_file(archive, {a, b, c}));
  const auto entries = read_archive(archive);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].name, "Plano.docx");
  EXPECT_EQ(entries[1].name, "Plano (2).docx");
  EXPECT_EQ(entries[2].name, "plano (3).DOCX");
  EXPECT_EQ(entries[1].content, "second");
}

TEST_F(ZipJobTest, EmptyListGivesEndRecordOnly) {
  const fs::path archive = tmp.path() / "empty.zip";
  ASSERT_TRUE(build_zip_file(archive, {}));
  EXPECT_EQ(fs::file_size(archive), 22u);
  EXPECT_TRUE(read_archive(archive).empty());
}

TEST_F(ZipJobTest, ReplacesAnExistingFile) {
  const fs::path archive = tmp.path() / "out.zip";
  write_file(archive, std::string(100'000, 'o'));
  ASSERT_TRUE(build_zip_file(archive, {src("a.txt", "a")}));
  const auto entries = read_archive(archive);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].content, "a");
}

TEST_F(ZipJobTest, Failures) {
  const fs::path ok = src("ok.txt", "ok");
  struct Case {
    std::string what;
    fs::path archive;
    std::vector<fs::path> sources;
    std::string prefix;
  };
  const std::vector<Case> cases = {
      {"folder of the archive missing", tmp.path() / "no" / "out.zip", {ok}, "Falha ao criar ZIP: "},
      {"source missing", tmp.path() / "a.zip", {ok, tmp.path() / "missing.txt"}, "Falha ao ler arquivo: "},
      {"source is a folder", tmp.path() / "b.zip", {tmp.path() / "src"}, "Falha ao ler arquivo: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = build_zip_file(c.archive, c.sources);
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().starts_with(c.prefix)) << r.error();
    EXPECT_EQ(r.error().find(tmp.path().string()), std::string::npos) << "no path in the text";
  }
  EXPECT_TRUE(fs::exists(ok));
}

}  // namespace
}  // namespace brivanta::transfers
