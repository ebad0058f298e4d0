// The saved session with its key in a real Secret Service: a keyring daemon of the test's own on
// a private session bus (ctest runs this suite through tests/auth/with_keyring.sh).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "auth/saved_session.h"
#include "platform/linux/data_protection_linux.h"
#include "support/files.h"
#include "testing/temp_dir.h"

namespace brivanta::auth {
namespace {

namespace fs = std::filesystem;
using brivanta::testing::read_text;

// Locks the keyring behind the "default" alias, as the desktop does when the screen locks.
void lock_default_keyring() {
  const std::string command =
      "gdbus call --session --dest org.freedesktop.secrets --object-path /org/freedesktop/secrets --method "
      "org.freedesktop.Secret.Service.Lock \"['/org/freedesktop/secrets/collection/login']\" >/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
}

TEST(Keyring, TheKeyMovesIntoTheSecretServiceWithoutLosingTheSessionAndALockedKeyringKeepsAuthJson) {
  if (!std::getenv("BRIVANTA_TEST_KEYRING")) GTEST_SKIP() << "needs the private keyring of with_keyring.sh";
  testing::TempDir dir;
  const fs::path file = dir.path() / "Brivanta" / "auth.json";
  const fs::path key = dir.path() / "Brivanta" / "keys" / "data-protection.key";
  auto key_file = [&] { return std::optional(key); };
  auto auth_file = [&] { return std::optional(file); };
  auto secrets = platform::secret_service_store("test-" + std::to_string(::getpid()));
  ASSERT_EQ(secrets->lookup().state, platform::SecretStore::State::Missing);

  // An earlier version kept the key in a file beside auth.json.
  auto file_only = platform::key_file_data_protection(key_file);
  SessionStore(auth_file, *file_only).save({"ana@contoso.com", "1.Arefresh"});
  ASSERT_TRUE(fs::exists(key));

  // This version finds the service: same session, the key now in the keyring, the file gone.
  auto moved = platform::key_file_data_protection(key_file, secrets.get());
  auto loaded = SessionStore(auth_file, *moved).load();
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->refresh_token, "1.Arefresh");
  EXPECT_FALSE(fs::exists(key));
  const auto found = secrets->lookup();
  EXPECT_EQ(found.state, platform::SecretStore::State::Found);
  EXPECT_EQ(found.value.size(), 44u);

  // A refresh saves under the keyring's key; a later start reads it from there.
  SessionStore(auth_file, *moved).save({"ana@contoso.com", "1.Anext"});
  auto later = platform::key_file_data_protection(key_file, secrets.get());
  EXPECT_EQ(SessionStore(auth_file, *later).load().value_or(StoredAuthV1{}).refresh_token, "1.Anext");
  EXPECT_FALSE(fs::exists(key));

  // The keyring locked: no session can be read, so the user signs in again, but auth.json is
  // neither deleted nor replaced, and no key file is made in the keyring's place.
  const std::string sealed = read_text(file);
  lock_default_keyring();
  EXPECT_EQ(secrets->lookup().state, platform::SecretStore::State::Locked);
  auto locked = platform::key_file_data_protection(key_file, secrets.get());
  SessionStore while_locked({auth_file}, *locked);
  EXPECT_FALSE(while_locked.load());
  while_locked.save({"ana@contoso.com", "1.Asigned-in-again"});
  EXPECT_EQ(read_text(file), sealed);
  EXPECT_FALSE(fs::exists(key));

  // With a key file left from a start without the service, a locked keyring reads through it.
  SessionStore(auth_file, *file_only).save({"ana@contoso.com", "1.Afile"});
  EXPECT_EQ(while_locked.load().value_or(StoredAuthV1{}).refresh_token, "1.Afile");
}

}  // namespace
}  // namespace brivanta::auth
