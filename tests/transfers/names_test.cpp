#include "transfers/names.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "testing/temp_dir.h"
#include "transfers/work_folders.h"

namespace brivanta::transfers {
namespace {

TEST(FileNameRules, BothRules) {
  struct Case {
    std::string name;
    std::string file;  // sanitize_file_name
    std::string zip;   // sanitize_zip_file_name
  };
  const Case cases[] = {
      {"Relatório: versão 2?.docx", "Relatório_ versão 2_.docx", "Relatório_ versão 2_.docx"},
      {"a|b\tc", "a_b_c", "a_b_c"},
      {"\"*/:<>?\\|", "_________", "_________"},
      {std::string("a\0b", 3), "a_b", "a_b"},
      {"x\x7F\xC2\x80\xC2\x9F\xC2\xA0y", "x___\xC2\xA0y", "x___\xC2\xA0y"},  // U+0080, U+009F; U+00A0 stays
      {"日本語 ファイル.txt", "日本語 ファイル.txt", "日本語 ファイル.txt"},
      {"notas. . .", "notas", "notas"},
      {"...", "file", "file"},
      {"   ", "file", "file"},
      {"\xC2\xA0", "file", "file"},                   // no-break space
      {"\xE3\x80\x80 \xE2\x80\x83", "file", "file"},  // ideographic and em spaces
      {"", "file", "file"},
      {" leading", " leading", " leading"},
      {"..hidden", "..hidden", "..hidden"},
      // Device names: only the full rule guards them.
      {"con.txt", "_con.txt", "con.txt"},
      {"NUL", "_NUL", "NUL"},
      {"LPT1", "_LPT1", "LPT1"},
      {"Com3.log", "_Com3.log", "Com3.log"},
      {"prn.a.b", "prn.a.b", "prn.a.b"},  // stem "prn.a"
      {"com10.txt", "com10.txt", "com10.txt"},
      {"COM0", "COM0", "COM0"},
      {"lpt9", "_lpt9", "lpt9"},
      {"aux.tar.gz", "aux.tar.gz", "aux.tar.gz"},
      {".con", ".con", ".con"},
      {"con .txt", "con .txt", "con .txt"},
      {"CON.", "_CON", "CON"},
      {"cOn", "_cOn", "cOn"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sanitize_file_name(c.name), c.file) << c.name;
    EXPECT_EQ(sanitize_zip_file_name(c.name), c.zip) << c.name;
  }
  EXPECT_EQ(replace_invalid_file_name_chars("a:b. "), "a_b. ");  // the character rule alone trims nothing
}

TEST(FileNameRules, GraphAddressEncoding) {
  EXPECT_EQ(encode_file_name("Relatório 1.docx"), "Relat%C3%B3rio%201%2Edocx");
  EXPECT_EQ(encode_file_name("a b.txt"), "a%20b%2Etxt");
  EXPECT_EQ(encode_file_name("Abc019xyzXYZ"), "Abc019xyzXYZ");
  EXPECT_EQ(encode_file_name("rename"), "rename");
  EXPECT_EQ(encode_file_name("-_.~!*'();:@&=+$,/?#[]%"),
            "%2D%5F%2E%7E%21%2A%27%28%29%3B%3A%40%26%3D%2B%24%2C%2F%3F%23%5B%5D%25");
  EXPECT_EQ(encode_file_name(std::string("\x00\xFF", 2)), "%00%FF");
}

TEST(WorkFolders, StampAndZipFolder) {
  const uint64_t before = now_unix_ms();
  const std::string stamp = time_pid_stamp();
  const uint64_t after = now_unix_ms();
  const auto dash = stamp.find('-');
  ASSERT_NE(dash, std::string::npos);
  const uint64_t ms = std::stoull(stamp.substr(0, dash));
  EXPECT_GE(ms, before);
  EXPECT_LE(ms, after);
  EXPECT_EQ(stamp.substr(dash + 1), std::to_string(::getpid()));
  EXPECT_GT(before, 1'700'000'000'000u);

  testing::TempDir home;
  testing::ScopedEnv data("XDG_DATA_HOME", home.path().string());
  auto dir = zip_temp_dir();
  ASSERT_TRUE(dir);
  EXPECT_EQ(*dir, home.path() / "Brivanta" / "ZipTemp");
  EXPECT_FALSE(std::filesystem::exists(*dir));  // only computed
}

}  // namespace
}  // namespace brivanta::transfers
