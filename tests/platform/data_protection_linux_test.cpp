#include "platform/data_protection.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <thread>

#include "shell/temp_dir.h"
#include "support/files.h"

namespace brivanta::platform {
namespace {

using brivanta::testing::mode_of;

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

Bytes bytes_of(std::string_view s) {
  return Bytes(s.begin(), s.end());
}

class DataProtectionTest : public ::testing::Test {
 protected:
  testing::TempDir dir;
  fs::path key = dir.path() / "keys" / "data-protection.key";
  std::unique_ptr<DataProtection> protection = key_file_data_protection([this] { return std::optional(key); });
};

TEST_F(DataProtectionTest, RoundTripsUnderAFreshKeyKeptPrivate) {
  const Bytes secret = bytes_of(R"({"username":"ana","refresh_token":"1.Asecret"})");
  auto blob = protection->protect(secret);
  ASSERT_TRUE(blob) << blob.error();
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
  EXPECT_EQ(protection->unprotect(*empty).value_or(Bytes{1}), Bytes{});
}

TEST_F(DataProtectionTest, RefusesWhatItDidNotMake) {
  auto blob = protection->protect(bytes_of("refresh"));
  ASSERT_TRUE(blob);

  testing::TempDir other_user;
  auto other = key_file_data_protection([&] { return std::optional(other_user.path() / "k.key"); });
  ASSERT_TRUE(other->protect(bytes_of("x")));  // gives that user a key of its own
  EXPECT_FALSE(other->unprotect(*blob));

  for (size_t i = 0; i < blob->size(); ++i) {
    Bytes tampered = *blob;
    tampered[i] ^= 0x01;
    EXPECT_FALSE(protection->unprotect(tampered)) << "byte " << i;
  }
  EXPECT_FALSE(protection->unprotect(Bytes{}));
  EXPECT_FALSE(protection->unprotect(Bytes(blob->begin(), blob->begin() + 20)));
}

TEST_F(DataProtectionTest, ReadingNeverMakesAKeyAndADamagedKeyIsKept) {
  EXPECT_FALSE(protection->unprotect(Bytes(40, 1)));
  EXPECT_FALSE(fs::exists(key));

  fs::create_directories(key.parent_path());
  { std::ofstream(key, std::ios::binary) << "short"; }
  EXPECT_FALSE(protection->protect(bytes_of("x")));
  EXPECT_EQ(fs::file_size(key), 5u);

  auto nowhere = key_file_data_protection([] { return std::optional<fs::path>(); });
  EXPECT_FALSE(nowhere->protect(bytes_of("x")));
}

TEST_F(DataProtectionTest, ConcurrentFirstUsesAgreeOnOneKey) {
  std::vector<std::unique_ptr<DataProtection>> users;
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

}  // namespace
}  // namespace brivanta::platform
