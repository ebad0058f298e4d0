/*
 * Tests SessionStore against file-key data protection in a private temp folder. The fixture's
 * store reads and writes Brivanta/auth.json and keeps its key at keys/k.key, both found through
 * lambdas. The tests cover the sealed file's form and modes, contents that must not load, saves
 * that fail without harm, the lease/save_for/sign_out rules, and saves racing a reader.
 */
#include "auth/saved_session.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "platform/linux/data_protection_linux.h"
#include "support/files.h"
#include "testing/temp_dir.h"

namespace brivanta::auth {
namespace {

using brivanta::testing::mode_of;
using brivanta::testing::read_text;

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

// Writes raw bytes where the store reads, skipping protection, so tests can plant any file
// content; the parent folders are made first.
void write_text(const fs::path& p, std::string_view text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

class SavedSession : public ::testing::Test {
 protected:
  testing::TempDir dir;
  // Members initialise in declaration order: dir must exist before the lambdas that capture this
  // use it, and protection comes before store, which is built from *protection.
  fs::path file = dir.path() / "Brivanta" / "auth.json";
  std::unique_ptr<platform::DataProtection> protection =
      platform::key_file_data_protection([this] { return std::optional(dir.path() / "keys" / "k.key"); });
  SessionStore store{[this] { return std::optional(file); }, *protection};
};

TEST_F(SavedSession, SavedProtectedBehindTheMagicLineAndLoadedBack) {
  store.save({"ana.souza@contoso.com", "1.Arefresh\"token"});
  const std::string content = read_text(file);
  ASSERT_GT(content.size(), 16u);
  // A sealed file starts with this 16-byte magic line, and no plain text of the record may follow
  // it, which the search for "refresh" checks.
  EXPECT_EQ(content.substr(0, 16), "BRIVANTA-DPAPI1\n");
  EXPECT_EQ(content.find("refresh"), std::string::npos);
  EXPECT_EQ(mode_of(file), 0600u);
  EXPECT_EQ(mode_of(file.parent_path()), 0700u);
  // Counting the folder's entries shows a save leaves nothing beside auth.json.
  EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()), 1)
      << "only auth.json is left in its folder";

  auto loaded = store.load();
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->username, "ana.souza@contoso.com");
  EXPECT_EQ(loaded->refresh_token, "1.Arefresh\"token");

  store.save({"unknown", "second"});
  EXPECT_EQ(store.load()->refresh_token, "second");
  store.clear();
  EXPECT_FALSE(fs::exists(file));
  EXPECT_FALSE(store.load());
  store.clear();  // nothing left: nothing happens
}

TEST_F(SavedSession, RecordTextIsCompactInKeyOrder) {
  EXPECT_EQ(stored_auth_json({"a\"b", "ç"}), R"({"username":"a\"b","refresh_token":"ç"})");
}

TEST_F(SavedSession, FileContentsThatAreNoSession) {
  struct Case {
    std::string content;
    bool session;
  };
  // Plain JSON loads in any key order and with extra keys; a magic line followed by plain JSON
  // does not, nor does an unknown magic line.
  const std::vector<Case> cases = {
      {"BRIVANTA-DPAPI1\n", false},  // the empty blob does not open
      {R"({"username":"u","refresh_token":"r"})", true},
      {R"({"refresh_token":"r","extra":1,"username":"u"})", true},
      {R"({"username":"u"})", false},
      {R"({"username":"u","refresh_token":7})", false},
      {"BRIVANTA-DPAPI2\n{\"username\":\"u\",\"refresh_token\":\"r\"}", false},
      {"BRIVANTA-DPAPI1\n{\"username\":\"u\",\"refresh_token\":\"r\"}", false},
      {"", false},
  };
  for (const auto& c : cases) {
    write_text(file, c.content);
    auto loaded = store.load();
    EXPECT_EQ(loaded.has_value(), c.session) << c.content;
    if (loaded) {
      EXPECT_EQ(loaded->username + "/" + loaded->refresh_token, "u/r");
    }
  }

  // Protected by another user's key: no session.
  testing::TempDir other_home;
  auto other_key = platform::key_file_data_protection([&] { return std::optional(other_home.path() / "k.key"); });
  SessionStore other({[&] { return std::optional(other_home.path() / "auth.json"); }}, *other_key);
  other.save({"u", "r"});
  fs::copy_file(other_home.path() / "auth.json", file, fs::copy_options::overwrite_existing);
  EXPECT_FALSE(store.load());
}

TEST_F(SavedSession, AFailedSaveKeepsTheEarlierFile) {
  store.save({"u", "old"});
  const std::string before = read_text(file);

  // Protection fails: a damaged key.
  write_text(dir.path() / "keys" / "k.key", "bad");
  store.save({"u", "new"});
  EXPECT_EQ(read_text(file), before);

  // The folder cannot be made: nothing at all is left behind.
  write_text(dir.path() / "blocker", "a file");
  auto fresh = platform::key_file_data_protection([this] { return std::optional(dir.path() / "k2" / "k.key"); });
  SessionStore blocked({[this] { return std::optional(dir.path() / "blocker" / "Brivanta" / "auth.json"); }}, *fresh);
  blocked.save({"u", "r"});
  EXPECT_FALSE(blocked.load());

  // A path lambda that yields no path: save, load and clear must all do nothing, without throwing.
  SessionStore nowhere({[] { return std::optional<fs::path>(); }}, *protection);
  nowhere.save({"u", "r"});
  EXPECT_FALSE(nowhere.load());
  nowhere.clear();
}

TEST_F(SavedSession, ASignOutKeepsRefreshesReadBeforeItFromSavingButNotASignIn) {
  store.save({"ana", "first"});
  // A lease records the session read now; save_for writes only if no sign_out happened after that
  // lease was taken.
  auto before = store.lease();
  ASSERT_TRUE(before);
  EXPECT_EQ(before->auth.refresh_token, "first");
  EXPECT_TRUE(store.save_for(*before, {"ana", "second"}));  // no sign-out: the rotated token is saved
  EXPECT_EQ(store.load()->refresh_token, "second");
  EXPECT_FALSE(store.signed_out_since(*before));

  store.sign_out();
  EXPECT_FALSE(fs::exists(file));
  EXPECT_TRUE(store.signed_out_since(*before));
  EXPECT_FALSE(store.save_for(*before, {"ana", "third"}));
  EXPECT_FALSE(fs::exists(file));
  EXPECT_FALSE(store.lease());

  // A sign-in after it saves; a refresh read from that session saves again.
  store.save({"ana", "signed-in"});
  auto after = store.lease();
  ASSERT_TRUE(after);
  // The lease taken before the sign-out stays refused even after a new sign-in; only the newer
  // lease saves.
  EXPECT_FALSE(store.save_for(*before, {"ana", "late"}));
  EXPECT_EQ(store.load()->refresh_token, "signed-in");
  EXPECT_TRUE(store.save_for(*after, {"ana", "rotated"}));
  EXPECT_EQ(store.load()->refresh_token, "rotated");

  // A refused token's clear is no sign-out: a refresh under way may still save.
  store.clear();
  EXPECT_TRUE(store.save_for(*after, {"ana", "kept"}));
  EXPECT_EQ(store.load()->refresh_token, "kept");
}

TEST_F(SavedSession, ConcurrentSavesNeverMixTheirBytes) {
  std::vector<std::thread> savers;
  for (int i = 0; i < 8; ++i) {
    savers.emplace_back([this, i] {
      // Thread i saves token 200+i copies of letter 'a'+i, so a mixed file would show as a wrong
      // length or letter (i=3: 203 'd').
      for (int n = 0; n < 6; ++n) store.save({"user" + std::to_string(i), std::string(200 + i, 'a' + i)});
    });
  }
  std::atomic<bool> done{false};
  int seen_missing = 0;
  std::thread reader([&] {
    while (!done) {
      // Counts moments when the file exists yet fails to load, which would mean a half-written
      // file was visible.
      if (fs::exists(file) && !store.load()) ++seen_missing;
    }
  });
  for (auto& t : savers) t.join();
  done = true;
  reader.join();
  EXPECT_EQ(seen_missing, 0);  // a reader always finds one whole file
  auto last = store.load();
  ASSERT_TRUE(last);
  // "userN".substr(4) yields N; the token must be exactly that thread's token.
  const int i = std::stoi(last->username.substr(4));
  EXPECT_EQ(last->refresh_token, std::string(200 + i, 'a' + i));
}

}  // namespace
}  // namespace brivanta::auth
