/*
 * Tests `FileRegistry`, a model of the Windows registry kept in a JSON file whose path a callback
 * supplies. Keys and values persist across instances through that file, which is created with mode
 * 0600. Key and value names match regardless of ASCII case but keep their first spelling; subkeys
 * list in case-blind order, and values in the order they were set. Bad paths, missing keys, a
 * damaged file or an absent path all make operations fail without writing anything.
 */
#include "platform/windows_model/registry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "support/files.h"
#include "testing/temp_dir.h"

namespace brivanta::platform::windows_model {
namespace {

using brivanta::testing::read_text;

namespace fs = std::filesystem;
using R = RegistryRoot;
using Names = std::vector<std::string>;
using Values = std::vector<std::pair<std::string, RegistryValue>>;

class FileRegistryTest : public ::testing::Test {
 protected:
  testing::TempDir dir;
  fs::path hive = dir.path() / "Brivanta" / "registry.json";
  // `hive` is declared before `reg`, so it is initialised first. The callback reads it anew on
  // each call in any case.
  FileRegistry reg{[this] { return std::optional(hive); }};
};

TEST_F(FileRegistryTest, KeysAndValuesPersistAcrossInstances) {
  const std::string addin = "Software\\Microsoft\\Office\\Word\\Addins\\Brivanta.Addin";
  ASSERT_TRUE(reg.create_key(R::CurrentUser, addin));
  ASSERT_TRUE(reg.set_value(R::CurrentUser, addin, "FriendlyName", std::string("Brivanta")));
  ASSERT_TRUE(reg.set_value(R::CurrentUser, addin, "LoadBehavior", uint32_t{3}));
  // The empty name is the key's default value and is stored like any other entry.
  ASSERT_TRUE(reg.set_value(R::CurrentUser, addin, "", std::string("default")));

  struct stat st {};
  ASSERT_EQ(::stat(hive.c_str(), &st), 0);
  // Only the owner may read or write the hive file.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // A fresh instance on the same path sees everything, so all state lives in the file and none in
  // the object.
  FileRegistry later([this] { return std::optional(hive); });
  EXPECT_EQ(later.get_value(R::CurrentUser, addin, "LoadBehavior"), RegistryValue(uint32_t{3}));
  EXPECT_EQ(
      later.values(R::CurrentUser, addin),
      (Values{{"FriendlyName", std::string("Brivanta")}, {"LoadBehavior", uint32_t{3}}, {"", std::string("default")}}));
  // Only direct children are listed: `Word`, not `Addins` below it.
  EXPECT_EQ(later.subkeys(R::CurrentUser, "Software\\Microsoft\\Office"), Names{"Word"});
  // The roots are apart.
  EXPECT_FALSE(later.key_exists(R::LocalMachine, "Software"));
  // The empty path is a root. LocalMachine was never written, so its root has no subkeys, yet the
  // listing still succeeds.
  EXPECT_EQ(later.subkeys(R::LocalMachine, ""), Names{});
}

TEST_F(FileRegistryTest, NamesIgnoreAsciiCaseAndKeepTheirFirstSpelling) {
  ASSERT_TRUE(reg.create_key(R::CurrentUser, "Software\\Classes\\CLSID"));
  ASSERT_TRUE(reg.create_key(R::CurrentUser, "SOFTWARE\\classes\\Brivanta.Addin"));
  ASSERT_TRUE(reg.create_key(R::CurrentUser, "software\\Classes\\abc"));
  // Three spellings of one key make a single key, which keeps the first spelling, `Software`.
  EXPECT_EQ(reg.subkeys(R::CurrentUser, ""), Names{"Software"});
  // The sort ignores case: `abc`, `Brivanta.Addin`, `CLSID`. A byte-wise sort would put both
  // capitalised names before `abc`.
  EXPECT_EQ(reg.subkeys(R::CurrentUser, "SOFTWARE\\CLASSES"), (Names{"abc", "Brivanta.Addin", "CLSID"}));

  ASSERT_TRUE(reg.set_value(R::CurrentUser, "Software", "Label", std::string("a")));
  // Writing `LABEL` replaces the value and its type, while the name keeps the spelling `Label`.
  ASSERT_TRUE(reg.set_value(R::CurrentUser, "software", "LABEL", uint32_t{7}));  // replaces, type too
  EXPECT_EQ(reg.values(R::CurrentUser, "Software"), (Values{{"Label", uint32_t{7}}}));
  EXPECT_EQ(reg.get_value(R::CurrentUser, "SOFTWARE", "label"), RegistryValue(uint32_t{7}));
  // Lookup needs the whole name; a prefix does not match.
  EXPECT_FALSE(reg.get_value(R::CurrentUser, "Software", "Labe"));
}

TEST_F(FileRegistryTest, DeletesValuesAndWholeTrees) {
  ASSERT_TRUE(reg.create_key(R::CurrentUser, "A\\B\\C"));
  ASSERT_TRUE(reg.create_key(R::CurrentUser, "A\\D"));
  ASSERT_TRUE(reg.set_value(R::CurrentUser, "A\\B\\C", "v", std::string("x")));
  ASSERT_TRUE(reg.set_value(R::CurrentUser, "A", "keep", uint32_t{1}));

  // `V` finds `v`. Once it is gone, a second delete returns false, as does a delete on a missing
  // key.
  EXPECT_EQ(reg.delete_value(R::CurrentUser, "A\\B\\C", "V"), true);
  EXPECT_EQ(reg.delete_value(R::CurrentUser, "A\\B\\C", "v"), false);
  EXPECT_EQ(reg.delete_value(R::CurrentUser, "Missing", "v"), false);

  // Deleting `a\b` removes `C` below it, but not the sibling `D` or the parent's values.
  EXPECT_EQ(reg.delete_key_tree(R::CurrentUser, "a\\b"), true);
  EXPECT_FALSE(reg.key_exists(R::CurrentUser, "A\\B\\C"));
  EXPECT_EQ(reg.subkeys(R::CurrentUser, "A"), Names{"D"});
  EXPECT_EQ(reg.get_value(R::CurrentUser, "A", "keep"), RegistryValue(uint32_t{1}));
  EXPECT_EQ(reg.delete_key_tree(R::CurrentUser, "A\\B"), false);
  // The empty path names the root, which cannot be deleted.
  EXPECT_FALSE(reg.delete_key_tree(R::CurrentUser, ""));  // the root stays
}

TEST_F(FileRegistryTest, RefusesBadPathsMissingKeysAndDamagedHives) {
  EXPECT_FALSE(reg.create_key(R::CurrentUser, "A\\\\B"));
  EXPECT_FALSE(reg.create_key(R::CurrentUser, "\\A"));
  // Together these refuse any path with an empty segment: a doubled, leading or trailing
  // backslash.
  EXPECT_FALSE(reg.create_key(R::CurrentUser, "A\\"));
  EXPECT_FALSE(reg.set_value(R::CurrentUser, "Nope", "v", std::string("x")));
  // A missing key gives a failed result, unlike the existing but empty root at the earlier check,
  // which gives an empty list.
  EXPECT_FALSE(reg.subkeys(R::CurrentUser, "Nope"));
  EXPECT_FALSE(fs::exists(hive));  // nothing was written by the refusals

  fs::create_directories(hive.parent_path());
  { std::ofstream(hive) << "{not json"; }
  // An unreadable hive makes writes and reads fail alike.
  EXPECT_FALSE(reg.create_key(R::CurrentUser, "A"));
  EXPECT_FALSE(reg.subkeys(R::CurrentUser, ""));
  EXPECT_EQ(read_text(hive), "{not json");  // a damaged hive is never replaced

  { std::ofstream(hive) << R"({"HKEY_CURRENT_USER":{"values":[{"name":"n","type":"REG_DWORD","data":-1}]}})"; }
  EXPECT_FALSE(reg.get_value(R::CurrentUser, "", "n"));

  // When the callback yields no path, every operation fails, even the check on the root.
  FileRegistry nowhere([] { return std::optional<fs::path>(); });
  EXPECT_FALSE(nowhere.create_key(R::CurrentUser, "A"));
  EXPECT_FALSE(nowhere.key_exists(R::CurrentUser, ""));
}

}  // namespace
}  // namespace brivanta::platform::windows_model
