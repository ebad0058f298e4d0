/*
 * Tests office_set_registration: it finds the add-in library, copies it into a version folder
 * below the local data folder, and writes or deletes its registry keys through a Registry
 * interface. RecordingRegistry wraps a file-backed hive, records each create, set and tree delete
 * in call order, and fails any named operation on demand. Tests compare that record and the stored
 * values with the expected sequence. The last tests cover the library search, the config file
 * writer and the text helpers.
 */
#include "office/office_addin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>

#include "platform/windows_model/office_addin_registry.h"
#include "support/files.h"
#include "testing/temp_dir.h"

namespace brivanta::office {
namespace {

using brivanta::testing::read_text;

namespace fs = std::filesystem;
using platform::windows_model::FileRegistry;
using platform::windows_model::Registry;
using platform::windows_model::RegistryOfficeAddin;
using platform::windows_model::RegistryRoot;
using platform::windows_model::RegistryValue;
using Values = std::vector<std::pair<std::string, RegistryValue>>;
using Strings = std::vector<std::string>;

// Every key in these tests lives under the current-user root.
constexpr RegistryRoot HKCU = RegistryRoot::CurrentUser;
// The class-id key; the InprocServer32 and ProgID keys are formed by appending to it.
const std::string CLSID_KEY = "Software\\Classes\\CLSID\\{F7A3C1E2-9B4D-4E6A-8C1F-2D3E4F5A6B7C}";
const std::string INPROC_KEY = CLSID_KEY + "\\InprocServer32";
const std::string PROGID_KEY = CLSID_KEY + "\\ProgID";
const std::string CLASS_KEY = "Software\\Classes\\Brivanta.OfficeAddin";
const std::string CLASS_CLSID_KEY = CLASS_KEY + "\\CLSID";
// The per-application key that lists the add-in for one Office application.
std::string addins(const std::string& app) {
  return "Software\\Microsoft\\Office\\" + app + "\\Addins\\Brivanta.OfficeAddin";
}

// Makes the parent folders first and writes in binary mode, so the text lands byte for byte.
void write_text(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// The file-backed hive, with every change recorded in order and failures on demand.
class RecordingRegistry final : public Registry {
 public:
  // The lambda captures the hive path by value and answers it each time the file registry asks.
  explicit RecordingRegistry(fs::path hive) : file_([hive] { return std::optional(hive); }) {}

  // Answers the error text for an operation ("create {key}", "set {key}|{name}") that must fail.
  std::function<std::optional<std::string>(const std::string& op)> fail = [](const std::string&) {
    // By default nothing fails, until a test replaces fail.
    return std::optional<std::string>();
  };
  // Answers a copy taken under the lock, so callers never see the list while record changes it.
  Strings ops() const {
    std::lock_guard lock(mutex_);
    return ops_;
  }
  void clear_ops() {
    std::lock_guard lock(mutex_);
    ops_.clear();
  }
  // Direct access that goes around both recording and injected failures.
  FileRegistry& hive() { return file_; }

  std::expected<void, std::string> create_key(RegistryRoot root, std::string_view key) override {
    // A failing operation is still recorded, but returns its error without touching the hive.
    if (auto e = record("create " + std::string(key))) return std::unexpected(*e);
    return file_.create_key(root, key);
  }
  // Reads pass straight to the hive and are not recorded.
  bool key_exists(RegistryRoot root, std::string_view key) const override { return file_.key_exists(root, key); }
  std::expected<bool, std::string> delete_key_tree(RegistryRoot root, std::string_view key) override {
    if (auto e = record("delete " + std::string(key))) return std::unexpected(*e);
    return file_.delete_key_tree(root, key);
  }
  std::expected<void, std::string> set_value(RegistryRoot root, std::string_view key, std::string_view name,
                                             const RegistryValue& value) override {
    if (auto e = record("set " + std::string(key) + "|" + std::string(name))) return std::unexpected(*e);
    return file_.set_value(root, key, name, value);
  }
  std::optional<RegistryValue> get_value(RegistryRoot root, std::string_view key,
                                         std::string_view name) const override {
    return file_.get_value(root, key, name);
  }
  std::expected<bool, std::string> delete_value(RegistryRoot root, std::string_view key,
                                                std::string_view name) override {
    // Value deletion is not recorded either, so ops holds only key creation, value setting and
    // tree deletion.
    return file_.delete_value(root, key, name);
  }
  std::optional<Strings> subkeys(RegistryRoot root, std::string_view key) const override {
    return file_.subkeys(root, key);
  }
  std::optional<Values> values(RegistryRoot root, std::string_view key) const override {
    return file_.values(root, key);
  }

 private:
  // fail is called after the lock is released, so a fail callable may itself call ops() without
  // locking the non-recursive mutex twice.
  std::optional<std::string> record(const std::string& op) {
    {
      std::lock_guard lock(mutex_);
      ops_.push_back(op);
    }
    return fail(op);
  }
  FileRegistry file_;
  // mutable so that the const ops() can lock it.
  mutable std::mutex mutex_;
  Strings ops_;
};

class OfficeAddinTest : public ::testing::Test {
 protected:
  brivanta::testing::TempDir dir;
  // A user folder with a space in its name, as on many machines.
  fs::path local_data = dir.path() / "Ana Souza" / "AppData" / "Local";
  fs::path resources = dir.path() / "resources";
  // Each fixture gets its own hive file inside the temp folder.
  RecordingRegistry registry{dir.path() / "hive" / "registry.json"};
  // "C:\\Windows" is the system root. It shows up as System32\mscoree.dll in the InprocServer32
  // default value.
  RegistryOfficeAddin registration{registry, "C:\\Windows"};

  fs::path install_root() const { return local_data / "Brivanta" / "office-addin"; }
  // The version folder is named after env().version.
  fs::path installed() const { return install_root() / "2.0.79" / "Brivanta.OfficeAddin.dll"; }

  // development_library is left unset, so only the resource folder is searched unless a test sets
  // it.
  AddinEnvironment env() {
    AddinEnvironment e;
    e.registration = &registration;
    e.resource_dir = resources;
    e.local_data = local_data;
    e.version = "2.0.79";
    return e;
  }
};

TEST_F(OfficeAddinTest, RegistersTheInstalledCopyWithTheKeysAndValuesInOrder) {
  write_text(resources / "addin" / "Brivanta.OfficeAddin.dll", "library v1");
  ASSERT_TRUE(office_set_registration(true, env()));

  EXPECT_EQ(read_text(installed()), "library v1");
  // The copy keeps the source's modification time; the newer-source check in the next tests
  // depends on it.
  EXPECT_EQ(fs::last_write_time(installed()), fs::last_write_time(resources / "addin" / "Brivanta.OfficeAddin.dll"));

  const std::string codebase = "file://" + installed().string();
  EXPECT_NE(codebase.find("/Ana Souza/"), std::string::npos) << "the space is kept";
  // Expected order: the class-id key with its value, InprocServer32 and its six values, ProgID,
  // the class key and its CLSID, then each application's key and three values.
  std::vector<std::string> expected_ops = {
      "create " + CLSID_KEY,
      "set " + CLSID_KEY + "|",
      "create " + INPROC_KEY,
      "set " + INPROC_KEY + "|",
      "set " + INPROC_KEY + "|ThreadingModel",
      "set " + INPROC_KEY + "|Class",
      "set " + INPROC_KEY + "|Assembly",
      "set " + INPROC_KEY + "|RuntimeVersion",
      "set " + INPROC_KEY + "|CodeBase",
      "create " + PROGID_KEY,
      "set " + PROGID_KEY + "|",
      "create " + CLASS_KEY,
      "set " + CLASS_KEY + "|",
      "create " + CLASS_CLSID_KEY,
      "set " + CLASS_CLSID_KEY + "|",
  };
  // The applications are written in this order, which the failure test below also relies on.
  for (const std::string app : {"Word", "Excel", "PowerPoint"}) {
    expected_ops.push_back("create " + addins(app));
    for (const std::string name : {"FriendlyName", "Description", "LoadBehavior"})
      expected_ops.push_back("set " + addins(app) + "|" + name);
  }
  EXPECT_EQ(registry.ops(), expected_ops);

  using S = std::string;
  EXPECT_EQ(registry.values(HKCU, CLSID_KEY), (Values{{"", S("Brivanta.OfficeAddin.Connect")}}));
  EXPECT_EQ(registry.values(HKCU, INPROC_KEY),
            (Values{{"", S("C:\\Windows\\System32\\mscoree.dll")},
                    {"ThreadingModel", S("Both")},
                    {"Class", S("Brivanta.OfficeAddin.Connect")},
                    {"Assembly", S("Brivanta.OfficeAddin, Version=1.0.0.0, Culture=neutral, PublicKeyToken=null")},
                    {"RuntimeVersion", S("v4.0.30319")},
                    {"CodeBase", codebase}}));
  EXPECT_EQ(registry.values(HKCU, PROGID_KEY), (Values{{"", S("Brivanta.OfficeAddin")}}));
  EXPECT_EQ(registry.values(HKCU, CLASS_KEY), (Values{{"", S("Brivanta Office Add-in")}}));
  EXPECT_EQ(registry.values(HKCU, CLASS_CLSID_KEY), (Values{{"", S("{F7A3C1E2-9B4D-4E6A-8C1F-2D3E4F5A6B7C}")}}));
  for (const std::string app : {"Word", "Excel", "PowerPoint"}) {
    // LoadBehavior is stored as a 32-bit integer; every other value is a string.
    EXPECT_EQ(registry.values(HKCU, addins(app)), (Values{{"FriendlyName", S("Brivanta")},
                                                          {"Description", S("Brivanta Office Add-in")},
                                                          {"LoadBehavior", uint32_t{3}}}))
        << app;
  }

  // Again with the same source: the same keys and values, and no new copy.
  write_text(installed(), "kept");
  // The installed copy is given the source's time, so the source is not newer and no copy is made.
  fs::last_write_time(installed(), fs::last_write_time(resources / "addin" / "Brivanta.OfficeAddin.dll"));
  registry.clear_ops();
  ASSERT_TRUE(office_set_registration(true, env()));
  EXPECT_EQ(read_text(installed()), "kept");
  // The second run writes every key and value again, in the same order.
  EXPECT_EQ(registry.ops(), expected_ops);
  EXPECT_EQ(registry.values(HKCU, INPROC_KEY)->back(), (std::pair<std::string, RegistryValue>{"CodeBase", codebase}));
}

TEST_F(OfficeAddinTest, CopiesOnlyANewerSource) {
  // A library lying directly in the resource folder is found as well as one in its "addin"
  // subfolder.
  const fs::path source = resources / "Brivanta.OfficeAddin.dll";
  write_text(source, "v2");
  write_text(installed(), "installed");
  const auto now = fs::file_time_type::clock::now();

  // Source one hour older than the copy: nothing is copied.
  fs::last_write_time(source, now - std::chrono::hours(1));
  fs::last_write_time(installed(), now);
  ASSERT_TRUE(office_set_registration(true, env()));
  EXPECT_EQ(read_text(installed()), "installed") << "an older source is not copied";

  // Source one hour newer: the copy is replaced.
  fs::last_write_time(source, now + std::chrono::hours(1));
  ASSERT_TRUE(office_set_registration(true, env()));
  EXPECT_EQ(read_text(installed()), "v2");
}

TEST_F(OfficeAddinTest, ACopyThatFailsIsIgnoredOnlyWhenACopyIsInPlace) {
  write_text(resources / "Brivanta.OfficeAddin.dll", "v1");
  // Something that a newer file cannot replace stands at the destination.
  fs::create_directories(installed());
  fs::last_write_time(resources / "Brivanta.OfficeAddin.dll", fs::file_time_type::clock::now() + std::chrono::hours(1));
  ASSERT_TRUE(office_set_registration(true, env()));
  EXPECT_TRUE(fs::is_directory(installed()));
  EXPECT_TRUE(registry.key_exists(HKCU, addins("PowerPoint")));

  // A source that cannot be copied and nothing installed: the registry stays as it was.
  RecordingRegistry fresh(dir.path() / "hive2" / "registry.json");
  RegistryOfficeAddin fresh_registration(fresh, "C:\\Windows");
  auto e = env();
  e.registration = &fresh_registration;
  e.resource_dir.reset();
  // A folder at the library path: its metadata reads, but the copy fails.
  e.development_library = dir.path() / "dev-build";  // a folder: its metadata reads, the copy fails
  e.local_data = dir.path() / "other";
  fs::create_directories(*e.development_library);
  // With nothing installed the copy failure ends the call, with a prefixed error and no registry
  // operation at all.
  auto r = office_set_registration(true, e);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().starts_with("copiar DLL: ")) << r.error();
  EXPECT_TRUE(fresh.ops().empty());
}

TEST_F(OfficeAddinTest, FindsTheLibraryInTheResourceFolderThenTheDevelopmentLocation) {
  auto e = env();
  // Neither: nothing written, nothing created.
  auto missing = office_set_registration(true, e);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "DLL do add-in não encontrada (bundle/dev)");
  e.local_data.reset();
  // The not-found error still comes first without local data, so the library is searched before
  // the local data folder is checked.
  EXPECT_EQ(office_set_registration(true, e).error(), "DLL do add-in não encontrada (bundle/dev)");
  EXPECT_TRUE(registry.ops().empty());
  EXPECT_FALSE(fs::exists(install_root()));

  // The development location, with the resource folder empty.
  const fs::path project = dir.path() / "build-machine" / "desktop";
  write_text(development_addin_library(project), "dev");
  // The development path is fixed, relative to the given project folder.
  EXPECT_EQ(development_addin_library(project),
            project / "../office-addin/bin/Release/net48" / "Brivanta.OfficeAddin.dll");
  // An existing but empty resource folder falls back to the development location.
  fs::create_directories(resources);
  e = env();
  e.development_library = development_addin_library(project);
  ASSERT_TRUE(office_set_registration(true, e));
  EXPECT_EQ(read_text(installed()), "dev");

  // Without the local data folder, once the library is found.
  e.local_data.reset();
  // Once the library is found, a missing local data folder is its own error.
  EXPECT_EQ(office_set_registration(true, e).error(), "LOCALAPPDATA indisponível");
}

TEST_F(OfficeAddinTest, RemovesTheOtherVersionFoldersOnly) {
  write_text(resources / "Brivanta.OfficeAddin.dll", "v1");
  write_text(install_root() / "2.0.78" / "Brivanta.OfficeAddin.dll", "old");
  write_text(install_root() / "1.0.0" / "sub" / "x", "older");
  write_text(install_root() / "notes.txt", "a file, not a version folder");
  // Other version folders and everything in them are removed. A plain file in the root and the
  // current version stay.
  ASSERT_TRUE(office_set_registration(true, env()));
  Strings left;
  for (const auto& entry : fs::directory_iterator(install_root())) left.push_back(entry.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (Strings{"2.0.79", "notes.txt"}));
}

TEST_F(OfficeAddinTest, RemovingOtherVersionsNeverFollowsALink) {
  write_text(resources / "Brivanta.OfficeAddin.dll", "v1");
  // Folders outside the install root that links inside it point to.
  const fs::path outside = dir.path() / "outside";
  write_text(outside / "pasta" / "keep.txt", "keep");
  write_text(outside / "top" / "keep.txt", "keep");
  write_text(outside / "file.txt", "keep");
  write_text(install_root() / "2.0.78" / "Brivanta.OfficeAddin.dll", "old");
  // Links inside an old version folder, to folders and to a file, must go without touching what
  // they point to.
  fs::create_directory_symlink(outside / "pasta", install_root() / "2.0.78" / "link");
  fs::create_directories(install_root() / "2.0.78" / "sub");
  fs::create_directory_symlink(outside, install_root() / "2.0.78" / "sub" / "deeper");
  fs::create_symlink(outside / "file.txt", install_root() / "2.0.78" / "file-link");
  // Links in the root itself, named like versions.
  fs::create_directory_symlink(outside / "top", install_root() / "1.9.0");
  fs::create_symlink(outside / "file.txt", install_root() / "1.8.0");
  fs::create_symlink(outside / "missing", install_root() / "1.7.0");

  ASSERT_TRUE(office_set_registration(true, env()));
  Strings left;
  for (const auto& entry : fs::directory_iterator(install_root())) left.push_back(entry.path().filename().string());
  EXPECT_EQ(left, (Strings{"2.0.79"}));
  // Every target outside the install root keeps its text.
  for (const fs::path& p : {outside / "pasta" / "keep.txt", outside / "top" / "keep.txt", outside / "file.txt"})
    EXPECT_EQ(read_text(p), "keep") << p;
}

TEST_F(OfficeAddinTest, TheFirstFailureEndsTheRegistrationWithItsText) {
  write_text(resources / "Brivanta.OfficeAddin.dll", "v1");
  struct Case {
    std::string failing_op;
    std::string error;
    std::string last_op;  // nothing after it was tried
  };
  // Some errors carry a prefix naming the key (class id, InprocServer32, the application's Addins
  // key), while a failing value write returns the bare text.
  const std::vector<Case> cases = {
      {"create " + CLSID_KEY, "CLSID: Acesso negado", "create " + CLSID_KEY},
      {"create " + INPROC_KEY, "InprocServer32: Acesso negado", "create " + INPROC_KEY},
      {"set " + INPROC_KEY + "|ThreadingModel", "Acesso negado", "set " + INPROC_KEY + "|ThreadingModel"},
      {"create " + PROGID_KEY, "Acesso negado", "create " + PROGID_KEY},
      {"create " + CLASS_CLSID_KEY, "Acesso negado", "create " + CLASS_CLSID_KEY},
      {"create " + addins("Excel"), "Addins Excel: Acesso negado", "create " + addins("Excel")},
      {"set " + addins("Word") + "|LoadBehavior", "Acesso negado", "set " + addins("Word") + "|LoadBehavior"},
  };
  for (const auto& c : cases) {
    // &c - cases.data() is the case's index, giving each case its own fresh hive.
    RecordingRegistry reg(dir.path() / ("hive-" + std::to_string(&c - cases.data())) / "registry.json");
    reg.fail = [&](const std::string& op) {
      return op == c.failing_op ? std::optional<std::string>("Acesso negado") : std::nullopt;
    };
    RegistryOfficeAddin reg_registration(reg, "C:\\Windows");
    auto e = env();
    e.registration = &reg_registration;
    auto r = office_set_registration(true, e);
    ASSERT_FALSE(r) << c.failing_op;
    EXPECT_EQ(r.error(), c.error);
    // The last recorded operation is the failing one, so nothing after it was tried.
    EXPECT_EQ(reg.ops().back(), c.last_op);
  }

  // Word's entries stay when Excel's key fails; PowerPoint's are never written.
  RecordingRegistry reg(dir.path() / "hive-excel" / "registry.json");
  reg.fail = [](const std::string& op) {
    return op == "create " + addins("Excel") ? std::optional<std::string>("Acesso negado") : std::nullopt;
  };
  RegistryOfficeAddin reg_registration(reg, "C:\\Windows");
  auto e = env();
  e.registration = &reg_registration;
  // The failure rolls nothing back: the first application's values and the earlier keys remain.
  ASSERT_FALSE(office_set_registration(true, e));
  EXPECT_EQ(reg.get_value(HKCU, addins("Word"), "LoadBehavior"), RegistryValue(uint32_t{3}));
  EXPECT_TRUE(reg.key_exists(HKCU, INPROC_KEY));
  EXPECT_FALSE(reg.key_exists(HKCU, addins("PowerPoint")));
}

TEST_F(OfficeAddinTest, RemovingTheRegistrationDeletesTheKeysAndKeepsTheFiles) {
  // Nothing registered yet: no error.
  ASSERT_TRUE(office_set_registration(false, env()));
  write_text(resources / "Brivanta.OfficeAddin.dll", "v1");
  ASSERT_TRUE(office_set_registration(true, env()));
  // Written through hive() so that the unrelated key's creation is not recorded.
  registry.hive().create_key(HKCU, "Software\\Microsoft\\Office\\Word\\Addins\\Other.Addin");
  registry.clear_ops();

  // A failing deletion is ignored and the others still run.
  registry.fail = [](const std::string& op) {
    return op == "delete " + addins("Excel") ? std::optional<std::string>("Acesso negado") : std::nullopt;
  };
  ASSERT_TRUE(office_set_registration(false, env()));
  // Removal order: the three application keys, then the class-id tree and the class key.
  EXPECT_EQ(registry.ops(), (Strings{"delete " + addins("Word"), "delete " + addins("Excel"),
                                     "delete " + addins("PowerPoint"), "delete " + CLSID_KEY, "delete " + CLASS_KEY}));
  // Deleting the two trees also removed their subkeys.
  for (const auto& key :
       {CLSID_KEY, INPROC_KEY, PROGID_KEY, CLASS_KEY, CLASS_CLSID_KEY, addins("Word"), addins("PowerPoint")})
    EXPECT_FALSE(registry.key_exists(HKCU, key)) << key;
  EXPECT_TRUE(registry.key_exists(HKCU, addins("Excel")));
  // Another add-in's key beside ours is left alone.
  EXPECT_TRUE(registry.key_exists(HKCU, "Software\\Microsoft\\Office\\Word\\Addins\\Other.Addin"));
  // The installed library stays on disk.
  EXPECT_TRUE(fs::exists(installed()));
}

// Where no Office application loads the add-in (Linux): nothing is installed or written, even
// with a library at hand.
TEST_F(OfficeAddinTest, WithoutARegistrationNothingIsInstalled) {
  write_text(resources / "Brivanta.OfficeAddin.dll", "v1");
  auto e = env();
  e.registration = nullptr;
  // With no registration the library is never looked for, so enabling reports not found even
  // though one exists.
  auto on = office_set_registration(true, e);
  ASSERT_FALSE(on);
  EXPECT_EQ(on.error(), "DLL do add-in não encontrada (bundle/dev)");
  EXPECT_TRUE(office_set_registration(false, e));
  EXPECT_FALSE(fs::exists(install_root()));
  EXPECT_TRUE(registry.ops().empty());
  // The platform lookup answers null in this build, matching the null registration used above.
  EXPECT_EQ(platform::system_office_addin_registration(), nullptr);
}

TEST(FindAddinDll, SearchesFilesFirstThenSubFoldersInNameOrderToDepth) {
  brivanta::testing::TempDir dir;
  const fs::path root = dir.path();
  const std::string dll = "Brivanta.OfficeAddin.dll";
  auto tree = [&](const std::string& name, const std::vector<std::string>& files) {
    const fs::path base = root / name;
    for (const auto& f : files) write_text(base / f, "x");
    return base;
  };
  struct Case {
    std::vector<std::string> files;
    std::optional<std::string> found;  // relative to the search folder
  };
  // With depth 6 a file five levels below is found and one six below is not. Names match exactly,
  // files of the folder itself come before subfolders, and subfolders are taken in name order and
  // searched depth first. A folder with the library's name is searched, not returned.
  const std::vector<Case> cases = {
      {{"a/b/c/d/e/" + dll}, "a/b/c/d/e/" + dll},  // five levels below
      {{"a/b/c/d/e/f/" + dll}, std::nullopt},      // six levels below
      {{"a/brivanta.officeaddin.dll", "BRIVANTA.OFFICEADDIN.DLL"}, std::nullopt},
      {{"z/" + dll, dll}, dll},                        // the folder's own file first
      {{"a/x/y/" + dll, "b/" + dll}, "a/x/y/" + dll},  // the first sub-folder wins
      {{dll + "/" + dll}, dll + "/" + dll},            // a folder of that name is searched
      {{}, std::nullopt},
  };
  int n = 0;
  for (const auto& c : cases) {
    const fs::path base = tree("case" + std::to_string(n++), c.files);
    // Makes sure the case folder exists for the case with no files.
    fs::create_directories(base);
    auto found = find_addin_dll(base, 6);
    if (c.found) {
      ASSERT_TRUE(found) << *c.found;
      EXPECT_EQ(fs::relative(*found, base).string(), *c.found);
    } else {
      EXPECT_FALSE(found) << (found ? found->string() : "");
    }
  }
  // This folder holds the library directly, yet depth 0 searches nothing.
  EXPECT_FALSE(find_addin_dll(root / "case0" / "a" / "b" / "c" / "d" / "e", 0));
  // A missing folder gives no result rather than an error.
  EXPECT_FALSE(find_addin_dll(root / "absent", 6));
}

TEST(OfficeConfig, WritesTheThreeSwitchesAndReplacesTheWholeFile) {
  brivanta::testing::TempDir dir;
  const fs::path file = dir.path() / "Brivanta" / "office-config.json";
  write_text(file, R"({"addButton":false,"interceptSave":false,"lockdown":false,"more":"a longer earlier file"})");
  // The whole file is replaced: the longer earlier text leaves no tail, and the three keys keep a
  // fixed order.
  ASSERT_TRUE(set_office_config({true, false, true}, dir.path()));
  EXPECT_EQ(read_text(file), R"({"addButton":true,"interceptSave":false,"lockdown":true})");
  ASSERT_TRUE(set_office_config({false, true, false}, dir.path()));
  EXPECT_EQ(read_text(file), R"({"addButton":false,"interceptSave":true,"lockdown":false})");
  // Only the user reads it, also when an earlier file was open to others.
  fs::permissions(file, fs::perms(0644));
  ASSERT_TRUE(set_office_config({false, true, false}, dir.path()));
  // A file earlier opened to others is back to user-only after the next write.
  EXPECT_EQ(fs::status(file).permissions(), fs::perms(0600));
  // Only the config file is left in the folder, with no temporary file beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()), 1);

  EXPECT_EQ(set_office_config({true, true, true}, std::nullopt).error(), "sem local_data_dir");
  // A plain file where the folder must go makes the write fail with a non-empty error.
  write_text(dir.path() / "blocked" / "Brivanta", "a file where the folder should be");
  auto blocked = set_office_config({true, true, true}, dir.path() / "blocked");
  ASSERT_FALSE(blocked);
  EXPECT_FALSE(blocked.error().empty());
}

TEST(AddinTexts, FileUrlsSystemRootAndErrors) {
  using namespace platform::windows_model;
  EXPECT_EQ(file_url_from_path("C:\\Users\\Ana Souza\\AppData\\Local\\Brivanta\\x.dll"),
            "file:///C:/Users/Ana Souza/AppData/Local/Brivanta/x.dll");
  EXPECT_EQ(file_url_from_path("/home/ana souza/.local/share/Brivanta/office-addin/2.0.79/Brivanta.OfficeAddin.dll"),
            "file:///home/ana souza/.local/share/Brivanta/office-addin/2.0.79/Brivanta.OfficeAddin.dll");
  // An invalid UTF-8 byte becomes U+FFFD.
  EXPECT_EQ(file_url_from_path("/home/joão/\xFF.dll"), "file:///home/joão/\xEF\xBF\xBD.dll");
  EXPECT_EQ(addins_key_error("Excel", "Acesso negado"), "Addins Excel: Acesso negado");
  {
    brivanta::testing::ScopedEnv unset("SystemRoot", std::nullopt);
    // With SystemRoot unset the default folder is answered.
    EXPECT_EQ(system_root_folder(), "C:\\Windows");
  }
  {
    brivanta::testing::ScopedEnv set("SystemRoot", std::string("D:\\WINNT"));
    EXPECT_EQ(system_root_folder(), "D:\\WINNT");
  }
  {
    brivanta::testing::ScopedEnv bad("SystemRoot", std::string("D:\\\xFF"));
    // A SystemRoot that is not valid UTF-8 falls back to the default as well.
    EXPECT_EQ(system_root_folder(), "C:\\Windows");
  }
  EXPECT_EQ(office_config_text({false, false, false}), R"({"addButton":false,"interceptSave":false,"lockdown":false})");
}

}  // namespace
}  // namespace brivanta::office
