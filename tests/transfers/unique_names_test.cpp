/*
 * Tests the naming helpers of transfers: part-file names, extensions, a set that hands out unique
 * names while ignoring case, fresh folders that never reuse a name, and reading the leading time
 * stamp from such a name. Each case fixes an exact string, so these tests pin the numbering
 * formats: " (n)" goes before a file's extension and "-n" goes after a folder name.
 */
#include "transfers/unique_names.h"

#include <gtest/gtest.h>

#include "testing/temp_dir.h"

namespace brivanta::transfers {
namespace {

TEST(UniqueNamesTest, PartExtensionReplacesTheExtension) {
  // Only the last extension is replaced. A name whose only dot is its first character counts as
  // having none, so ".part" is appended.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Plano.docx", "Plano.part"}, {"a.b.c", "a.b.part"},       {"notes", "notes.part"},
      {"a.tar.gz", "a.tar.part"},   {".bashrc", ".bashrc.part"}, {"README", "README.part"},
  };
  for (const auto& [name, part] : cases) EXPECT_EQ(with_part_extension(name), part) << name;
  // Returns the text after the last dot with its case kept; a leading-dot name or a name without a
  // dot gives an empty text.
  EXPECT_EQ(file_extension("x.PART"), "PART");
  EXPECT_EQ(file_extension(".part"), "");
  EXPECT_EQ(file_extension("noext"), "");
}

TEST(UniqueNamesTest, NameSetNumbersRepeatsIgnoringCase) {
  // Names given at construction count as already taken, so "META.json" clashes with "meta.json".
  NameSet names({"meta.json"});
  EXPECT_EQ(names.take("a.txt"), "a.txt");
  // Repeats are numbered from 2, inserted before the extension, and keep the new name's own case.
  EXPECT_EQ(names.take("A.TXT"), "A (2).TXT");
  EXPECT_EQ(names.take("a.txt"), "a (3).txt");
  EXPECT_EQ(names.take("META.json"), "META (2).json");
  EXPECT_EQ(names.take("notes"), "notes");
  EXPECT_EQ(names.take("notes"), "notes (2)");
  EXPECT_EQ(names.take(".env"), ".env");
  EXPECT_EQ(names.take(".env"), ".env (2)");
  // unique() does not take the name.
  EXPECT_EQ(names.unique("b.txt"), "b.txt");
  EXPECT_EQ(names.unique("b.txt"), "b.txt");
}

TEST(UniqueNamesTest, FreshFoldersAreNeverShared) {
  testing::TempDir tmp;
  // Each call makes a new folder; a clash appends -2, then -3, and so on.
  auto a = create_fresh_dir(tmp.path(), "1718000000000-42");
  auto b = create_fresh_dir(tmp.path(), "1718000000000-42");
  auto c = create_fresh_dir(tmp.path(), "1718000000000-42");
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(a->filename(), "1718000000000-42");
  EXPECT_EQ(b->filename(), "1718000000000-42-2");
  EXPECT_EQ(c->filename(), "1718000000000-42-3");
  // The clean-up still reads the same time from each.
  for (const auto& p : {*a, *b, *c}) EXPECT_EQ(leading_stamp_number(p.filename().string()), 1718000000000u);
  // A missing parent folder makes the call fail rather than be created.
  EXPECT_FALSE(create_fresh_dir(tmp.path() / "missing", "1"));
}

TEST(UniqueNamesTest, LeadingStampNumber) {
  // Digits are read up to the first '-' or the end, and an optional leading '+' is allowed. A '-'
  // sign, a leading space, letters before the dash, an empty text and a value past UINT64_MAX all
  // give nothing.
  const std::vector<std::pair<std::string, std::optional<uint64_t>>> cases = {
      {"1734120000000-4242", 1734120000000u},
      {"+1734120000000-1", 1734120000000u},
      {"1734120000000", 1734120000000u},
      {"18446744073709551615-1", UINT64_MAX},
      {"18446744073709551616-1", std::nullopt},
      {"-5", std::nullopt},
      {"abc", std::nullopt},
      {"old", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"12a-3", std::nullopt},
      {" 12-3", std::nullopt},
  };
  for (const auto& [name, number] : cases) EXPECT_EQ(leading_stamp_number(name), number) << name;
}

}  // namespace
}  // namespace brivanta::transfers
