/*
 * Tests the Linux data protection, which seals bytes into blobs under a 32-byte key and opens them
 * again. key_file_data_protection takes a function giving the key file's path and, optionally, a
 * SecretStore. The tests cover how the key is made and kept private, how foreign or altered blobs
 * are refused, and that reading never makes a key. They also check that concurrent first uses
 * agree on one key, and how the key moves between the file and the store as the store's state
 * changes.
 */
#include "platform/linux/data_protection_linux.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <thread>

#include "support/files.h"
#include "testing/temp_dir.h"

namespace brivanta::platform {
namespace {

using brivanta::testing::bytes_of;
using brivanta::testing::mode_of;

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

class DataProtectionTest : public ::testing::Test {
 protected:
  testing::TempDir dir;
  fs::path key = dir.path() / "keys" / "data-protection.key";
  // The path lies under a fresh temporary directory, so no key file exists until the first
  // protect.
  std::unique_ptr<DataProtection> protection = key_file_data_protection([this] { return std::optional(key); });
};

TEST_F(DataProtectionTest, RoundTripsUnderAFreshKeyKeptPrivate) {
  const Bytes secret = bytes_of(R"({"username":"ana","refresh_token":"1.Asecret"})");
  auto blob = protection->protect(secret);
  ASSERT_TRUE(blob) << blob.error();
  // The key file holds the raw 32 bytes; the file is 0600 and its directory 0700.
  EXPECT_EQ(fs::file_size(key), 32u);
  EXPECT_EQ(mode_of(key), 0600u);
  EXPECT_EQ(mode_of(key.parent_path()), 0700u);

  // The blob hides the text and differs on every call (fresh nonce).
  std::string blob_text(blob->begin(), blob->end());
  EXPECT_EQ(blob_text.find("secret"), std::string::npos);
  auto again = protection->protect(secret);
  ASSERT_TRUE(again);
  EXPECT_NE(*blob, *again);

  auto plain = protection->unprotect(*blob);
  ASSERT_TRUE(plain) << plain.error();
  EXPECT_EQ(*plain, secret);

  // Another instance on the same key file reads it too (a later run of the program).
  auto later = key_file_data_protection([this] { return std::optional(key); });
  EXPECT_EQ(later->unprotect(*again).value_or(Bytes{}), secret);

  auto empty = protection->protect(Bytes{});
  ASSERT_TRUE(empty);
  // Bytes{1} as the fallback tells a failure apart from the correct empty result.
  EXPECT_EQ(protection->unprotect(*empty).value_or(Bytes{1}), Bytes{});
}

TEST_F(DataProtectionTest, RefusesWhatItDidNotMake) {
  auto blob = protection->protect(bytes_of("refresh"));
  ASSERT_TRUE(blob);

  testing::TempDir other_user;
  auto other = key_file_data_protection([&] { return std::optional(other_user.path() / "k.key"); });
  ASSERT_TRUE(other->protect(bytes_of("x")));  // gives that user a key of its own
  EXPECT_FALSE(other->unprotect(*blob));

  // Each byte in turn has its low bit flipped, and every altered blob must be refused, so no byte
  // of the blob goes unchecked.
  for (size_t i = 0; i < blob->size(); ++i) {
    Bytes tampered = *blob;
    tampered[i] ^= 0x01;
    EXPECT_FALSE(protection->unprotect(tampered)) << "byte " << i;
  }
  EXPECT_FALSE(protection->unprotect(Bytes{}));
  EXPECT_FALSE(protection->unprotect(Bytes(blob->begin(), blob->begin() + 20)));
}

TEST_F(DataProtectionTest, ReadingNeverMakesAKeyAndADamagedKeyIsKept) {
  // Opening with no key file fails and leaves no key file behind.
  EXPECT_FALSE(protection->unprotect(Bytes(40, 1)));
  EXPECT_FALSE(fs::exists(key));

  fs::create_directories(key.parent_path());
  { std::ofstream(key, std::ios::binary) << "short"; }
  // A 5-byte key file is refused for sealing and left at 5 bytes, not replaced.
  EXPECT_FALSE(protection->protect(bytes_of("x")));
  EXPECT_EQ(fs::file_size(key), 5u);

  auto nowhere = key_file_data_protection([] { return std::optional<fs::path>(); });
  EXPECT_FALSE(nowhere->protect(bytes_of("x")));
}

TEST_F(DataProtectionTest, ConcurrentFirstUsesAgreeOnOneKey) {
  std::vector<std::unique_ptr<DataProtection>> users;
  // Six instances on one path seal at once; each blob opening under the fixture's instance shows
  // they all used the same key.
  for (int i = 0; i < 6; ++i) users.push_back(key_file_data_protection([this] { return std::optional(key); }));
  std::vector<Bytes> blobs(users.size());
  std::vector<std::thread> threads;
  for (size_t i = 0; i < users.size(); ++i)
    threads.emplace_back([&, i] { blobs[i] = users[i]->protect(bytes_of("same")).value_or(Bytes{}); });
  for (auto& t : threads) t.join();
  for (const auto& b : blobs) EXPECT_EQ(protection->unprotect(b).value_or(Bytes{}), bytes_of("same"));
  size_t files = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(key.parent_path())) ++files;
  EXPECT_EQ(files, 1u);  // no temporary key files left behind
}

// A Secret Service in memory.
class FakeSecrets final : public SecretStore {
 public:
  State state = State::Missing;  // Found once a value is stored
  std::string value;
  bool refuse = false;
  int stores = 0;

  // The value is given out only while the state is Found.
  Lookup lookup() override { return {state, state == State::Found ? value : std::string()}; }
  bool store(std::string_view v) override {
    // A store is refused when told to refuse and in any state other than Missing or Found, such as
    // Locked or Unavailable.
    if (refuse || (state != State::Missing && state != State::Found)) return false;
    value = v;
    state = State::Found;
    ++stores;
    return true;
  }
};

class SecretServiceKey : public DataProtectionTest {
 protected:
  FakeSecrets secrets;
  std::unique_ptr<DataProtection> with_service() {
    return key_file_data_protection([this] { return std::optional(key); }, &secrets);
  }
};

TEST_F(SecretServiceKey, AKeyFileMovesIntoTheServiceAndItsBlobsStillOpen) {
  auto before = protection->protect(bytes_of("session"));  // sealed under the key file
  ASSERT_TRUE(before);
  ASSERT_TRUE(fs::exists(key));

  auto moved = with_service();
  EXPECT_EQ(moved->unprotect(*before).value_or(Bytes{}), bytes_of("session"));
  EXPECT_EQ(secrets.state, SecretStore::State::Found);
  EXPECT_EQ(secrets.value.size(), 44u) << "32 bytes as base64";
  EXPECT_FALSE(fs::exists(key)) << "the key no longer lies beside what it protects";

  // A later start: the key comes from the service alone, and no key file comes back.
  auto later = with_service();
  EXPECT_EQ(later->unprotect(*before).value_or(Bytes{}), bytes_of("session"));
  auto after = later->protect(bytes_of("next"));
  ASSERT_TRUE(after);
  EXPECT_EQ(with_service()->unprotect(*after).value_or(Bytes{}), bytes_of("next"));
  EXPECT_FALSE(fs::exists(key));
  // One store in all: later starts only read the key from the service.
  EXPECT_EQ(secrets.stores, 1);
}

TEST_F(SecretServiceKey, AFirstKeyIsMadeInTheServiceOrInTheFileWhenTheServiceRefuses) {
  auto blob = with_service()->protect(bytes_of("x"));
  ASSERT_TRUE(blob);
  EXPECT_EQ(secrets.state, SecretStore::State::Found);
  EXPECT_FALSE(fs::exists(key));

  FakeSecrets refusing;
  refusing.refuse = true;
  // The service refuses, so the key goes into the file, which the plain file-only instance then
  // opens.
  auto fallback = key_file_data_protection([this] { return std::optional(key); }, &refusing);
  auto sealed = fallback->protect(bytes_of("y"));
  ASSERT_TRUE(sealed);
  EXPECT_TRUE(fs::exists(key));
  EXPECT_EQ(protection->unprotect(*sealed).value_or(Bytes{}), bytes_of("y"));

  // No service at all: the key file as before.
  FakeSecrets absent;
  absent.state = SecretStore::State::Unavailable;
  auto without = key_file_data_protection([this] { return std::optional(key); }, &absent);
  EXPECT_EQ(without->unprotect(*sealed).value_or(Bytes{}), bytes_of("y"));
}

TEST_F(SecretServiceKey, ALockedServiceUsesAnExistingKeyFileAndMakesNoNewOne) {
  auto blob = protection->protect(bytes_of("session"));
  ASSERT_TRUE(blob);
  // Locked means the key cannot be read from the service, so only the key file is left to use.
  secrets.state = SecretStore::State::Locked;
  auto locked = with_service();
  EXPECT_EQ(locked->unprotect(*blob).value_or(Bytes{}), bytes_of("session"));
  EXPECT_TRUE(locked->protect(bytes_of("again")));
  EXPECT_TRUE(fs::exists(key)) << "kept: the service cannot take it now";

  // Without a key file the session cannot open (the user signs in again), and no key file is
  // made that the keyring's key would later have to compete with.
  fs::remove(key);
  EXPECT_FALSE(locked->unprotect(*blob));
  EXPECT_FALSE(locked->protect(bytes_of("x")));
  EXPECT_FALSE(fs::exists(key));
}

TEST_F(SecretServiceKey, AKeyFileWithAnotherKeyStaysBesideTheServicesKey) {
  auto in_service = with_service()->protect(bytes_of("a"));
  ASSERT_TRUE(in_service);
  // A start without the service made a key file of its own and sealed with it.
  auto file_only = protection->protect(bytes_of("b"));
  ASSERT_TRUE(file_only);

  auto both = with_service();
  EXPECT_EQ(both->unprotect(*in_service).value_or(Bytes{}), bytes_of("a"));
  EXPECT_EQ(both->unprotect(*file_only).value_or(Bytes{}), bytes_of("b"));
  EXPECT_TRUE(fs::exists(key));
  auto sealed = both->protect(bytes_of("c"));
  ASSERT_TRUE(sealed);
  FakeSecrets copy = secrets;
  // A copy of the service with no key path at all opens the new blob, so new blobs are sealed
  // under the service's key even when a different file key is also present.
  auto service_only = key_file_data_protection([] { return std::optional<fs::path>(); }, &copy);
  EXPECT_EQ(service_only->unprotect(*sealed).value_or(Bytes{}), bytes_of("c")) << "new blobs use the service's key";
}

}  // namespace
}  // namespace brivanta::platform
