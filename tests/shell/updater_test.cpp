#include "shell/updater.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include "support/minisign_fixtures.h"

namespace brivanta::shell {
namespace {

using brivanta::testing::base64;
using brivanta::testing::Bytes;
using brivanta::testing::read_bytes;
using brivanta::testing::read_text;

namespace fs = std::filesystem;

const fs::path FIXTURES = brivanta::testing::MINISIGN_FIXTURES;

// ---- Feed -----------------------------------------------------------------------------------

constexpr const char* PLATFORM = "linux-x86_64";

// The feed below with `changes` merged in (RFC 7386: a null removes a member).
std::string feed_with(const nlohmann::json& changes = nlohmann::json::object()) {
  nlohmann::json feed = {
      {"name", "Brivanta"},
      {"version", "2.0.80"},
      {"notes", "Novidades:\n- uma"},
      {"pub_date", "2025-06-01T12:00:00Z"},
      {"platforms",
       {{PLATFORM, {{"url", "https://example.com/p.tar.gz"}, {"signature", "c2ln"}, {"with_elevated_task", true}}},
        {"windows-x86_64", {{"url", "https://example.com/p.msi"}, {"signature", "c2ln"}}}}},
  };
  feed.merge_patch(changes);
  return feed.dump();
}

TEST(UpdateFeed, ReadsTheEntryOfTheRunningPlatform) {
  auto m = parse_update_feed(feed_with(), PLATFORM);
  ASSERT_TRUE(m) << m.error();
  EXPECT_EQ(m->name, "Brivanta");
  EXPECT_EQ(m->version, "2.0.80");
  EXPECT_EQ(m->notes, "Novidades:\n- uma");
  EXPECT_EQ(m->pub_date, "2025-06-01T12:00:00Z");
  EXPECT_EQ(m->package.url, "https://example.com/p.tar.gz");
  EXPECT_EQ(m->package.signature, "c2ln");
  EXPECT_TRUE(m->package.with_elevated_task);

  auto other = parse_update_feed(feed_with(), "windows-x86_64");
  ASSERT_TRUE(other);
  EXPECT_EQ(other->package.url, "https://example.com/p.msi");
  EXPECT_FALSE(other->package.with_elevated_task);
}

TEST(UpdateFeed, NameNotesAndDateMayBeMissing) {
  auto m = parse_update_feed(feed_with({{"name", nullptr}, {"notes", nullptr}, {"pub_date", nullptr}}), PLATFORM);
  ASSERT_TRUE(m) << m.error();
  EXPECT_EQ(m->name, "");
  EXPECT_EQ(m->notes, "");
  EXPECT_EQ(m->pub_date, "");
}

TEST(UpdateFeed, Errors) {
  struct Case {
    std::string feed;
    std::string platform;
    std::string error;  // a prefix of the error text
  };
  const Case cases[] = {
      {feed_with(), "linux-aarch64", "the platform `linux-aarch64` was not found on the response `platforms` object"},
      {feed_with({{"platforms", {{PLATFORM, nullptr}, {"windows-x86_64", nullptr}}}}), PLATFORM,
       "the platform `linux-x86_64` was not found on the response `platforms` object"},
      {feed_with({{"pub_date", "2025-02-30T12:00:00Z"}}), PLATFORM, "invalid value for `pub_date`: "},
      {feed_with({{"pub_date", "yesterday"}}), PLATFORM, "invalid value for `pub_date`: "},
      {feed_with({{"pub_date", "2025-06-01"}}), PLATFORM, "invalid value for `pub_date`: "},
      {feed_with({{"pub_date", 1717243200}}), PLATFORM, "invalid value for `pub_date`: "},
      {"{", PLATFORM, "the update feed is not valid JSON"},
      {"[]", PLATFORM, "the update feed is not a JSON object"},
      {feed_with({{"version", nullptr}}), PLATFORM, "the update feed has no `version`"},
      {feed_with({{"version", 2}}), PLATFORM, "the update feed has no `version`"},
      {feed_with({{"version", "2.0"}}), PLATFORM, "invalid value for `version`: "},
      {feed_with({{"notes", 5}}), PLATFORM, "invalid value for `notes`: "},
      {feed_with({{"platforms", nullptr}}), PLATFORM, "the update feed has no `platforms` object"},
      {feed_with({{"platforms", "linux"}}), PLATFORM, "the update feed has no `platforms` object"},
      {feed_with({{"platforms", {{PLATFORM, "x"}}}}), PLATFORM,
       "the entry of platform `linux-x86_64` is not an object"},
      {feed_with({{"platforms", {{PLATFORM, {{"url", nullptr}}}}}}), PLATFORM,
       "the entry of platform `linux-x86_64` has no `url`"},
      {feed_with({{"platforms", {{PLATFORM, {{"signature", ""}}}}}}), PLATFORM,
       "the entry of platform `linux-x86_64` has no `signature`"},
      {feed_with({{"platforms", {{PLATFORM, {{"with_elevated_task", "yes"}}}}}}), PLATFORM,
       "invalid value for `with_elevated_task`: "},
  };
  for (const auto& c : cases) {
    auto m = parse_update_feed(c.feed, c.platform);
    ASSERT_FALSE(m) << c.feed;
    EXPECT_TRUE(m.error().starts_with(c.error)) << m.error() << "\nfor " << c.feed;
  }
}

TEST(UpdateFeed, Rfc3339DateTimes) {
  const std::pair<const char*, bool> cases[] = {
      {"2025-06-01T12:00:00Z", true},
      {"2025-06-01t12:00:00z", true},
      {"2024-02-29T23:59:59.123456+03:00", true},
      {"2016-12-31T23:59:60Z", true},  // leap second
      {"2025-06-01T12:00:00-00:30", true},
      {"2025-02-29T12:00:00Z", false},  // not a leap year
      {"2025-13-01T12:00:00Z", false},
      {"2025-00-10T12:00:00Z", false},
      {"2025-06-31T12:00:00Z", false},
      {"2025-06-01T24:00:00Z", false},
      {"2025-06-01T12:60:00Z", false},
      {"2025-06-01T12:00:61Z", false},
      {"2025-06-01 12:00:00Z", false},
      {"2025-06-01T12:00:00", false},  // no offset
      {"2025-06-01T12:00:00.Z", false},
      {"2025-06-01T12:00:00+0300", false},
      {"2025-06-01T12:00:00+24:00", false},
      {"2025-6-01T12:00:00Z", false},
      {"2025-06-01T12:00:00Zjunk", false},
      {"", false},
  };
  for (auto [text, valid] : cases) EXPECT_EQ(is_rfc3339_date_time(text), valid) << text;
}

// ---- Versions -------------------------------------------------------------------------------

TEST(SemVer, Ordering) {
  // Each entry ranks below the next one.
  const char* ascending[] = {
      "0.9.9",         "1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta", "1.0.0-beta.2",
      "1.0.0-beta.11", "1.0.0-rc.1",  "1.0.0",         "2.0.79-rc.1",      "2.0.79",     "2.0.80-beta.1",
      "2.0.80",        "2.0.100",     "2.1.0",         "10.0.0",
  };
  for (size_t i = 0; i + 1 < std::size(ascending); ++i) {
    auto a = parse_semver(ascending[i]);
    auto b = parse_semver(ascending[i + 1]);
    ASSERT_TRUE(a && b) << ascending[i] << " " << ascending[i + 1];
    EXPECT_LT(*a, *b) << ascending[i] << " < " << ascending[i + 1];
    EXPECT_GT(*b, *a) << ascending[i + 1] << " > " << ascending[i];
  }
  EXPECT_EQ(*parse_semver("2.0.79+build.7"), *parse_semver("2.0.79"));  // build metadata has no rank
}

TEST(SemVer, RefusesWhatIsNotASemanticVersion) {
  const char* invalid[] = {
      "",           "2",           "2.0",     "2.0.79.1", "02.0.79", "2.0.079", "v2.0.80", "2.0.79-",
      "2.0.79-01",  "2.0.79-a..b", "2.0.79+", "2.0.x",    " 2.0.79", "2.0.79 ", "-1.0.0",  "18446744073709551616.0.0",
      "2.0.79-rc_1"};
  for (const char* text : invalid) EXPECT_FALSE(parse_semver(text)) << text;
  auto v = parse_semver("2.0.79-rc.1+sha.5114f85");
  ASSERT_TRUE(v);
  EXPECT_EQ(v->major, 2u);
  EXPECT_EQ(v->patch, 79u);
  EXPECT_EQ(v->pre_release, (std::vector<std::string>{"rc", "1"}));
  EXPECT_EQ(v->build, "sha.5114f85");
}

// ---- Operations -----------------------------------------------------------------------------

// A minisign key pair made for the test run: it signs packages with whatever trusted comment a
// case needs, in either form, as `minisign -S` (prehashed) and `minisign -S -l` (legacy) do.
class TestSigner {
 public:
  TestSigner() : key_(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"), EVP_PKEY_free) {
    size_t len = public_key_.size();
    EXPECT_EQ(EVP_PKEY_get_raw_public_key(key_.get(), public_key_.data(), &len), 1);
    for (size_t i = 0; i < id_.size(); ++i) id_[i] = static_cast<unsigned char>(0x51 + i);
  }

  // The build setting's form: base64 of the two-line public-key file.
  std::string public_key_base64() const {
    std::string raw = "Ed" + text(id_) + text(public_key_);
    return base64("untrusted comment: minisign public key\n" + base64(raw) + "\n");
  }

  // The feed's form: base64 of the whole signature file.
  std::string signature_base64(const Bytes& data, std::string_view trusted, bool prehashed = true) const {
    Bytes message = data;
    if (prehashed) {
      message.assign(EVP_MAX_MD_SIZE, 0);
      unsigned int n = 0;
      EXPECT_EQ(EVP_Digest(data.data(), data.size(), message.data(), &n, EVP_blake2b512(), nullptr), 1);
      message.resize(n);
    }
    const std::string signature = sign(message);
    Bytes signed_comment(signature.begin(), signature.end());
    signed_comment.insert(signed_comment.end(), trusted.begin(), trusted.end());
    const std::string global = sign(signed_comment);
    return base64("untrusted comment: signature from minisign secret key\n" +
                  base64((prehashed ? "ED" : "Ed") + text(id_) + signature) +
                  "\ntrusted comment: " + std::string(trusted) + "\n" + base64(global) + "\n");
  }

 private:
  template <class Container>
  static std::string text(const Container& bytes) {
    return std::string(bytes.begin(), bytes.end());
  }
  std::string sign(const Bytes& message) const {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    std::string out(64, '\0');
    size_t len = out.size();
    EXPECT_EQ(EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key_.get()), 1);
    EXPECT_EQ(
        EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &len, message.data(), message.size()),
        1);
    return out;
  }

  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key_;
  std::array<unsigned char, 32> public_key_{};
  std::array<unsigned char, 8> id_{};
};

class FakeTransport : public UpdateTransport {
 public:
  std::map<std::string, std::expected<HttpReply, std::string>> feeds;
  std::map<std::string, std::expected<Bytes, std::string>> packages;
  std::vector<std::string> requests;

  std::expected<HttpReply, std::string> fetch(const std::string& url) override {
    requests.push_back("fetch " + url);
    auto it = feeds.find(url);
    return it == feeds.end() ? std::unexpected("no route") : it->second;
  }
  std::expected<Bytes, std::string> download(const std::string& url) override {
    requests.push_back("download " + url);
    auto it = packages.find(url);
    return it == packages.end() ? std::unexpected("no route") : it->second;
  }
};

class FakeInstaller : public platform::Installer {
 public:
  std::vector<Bytes> installed;
  std::optional<std::string> failure;
  std::expected<void, std::string> install(std::span<const unsigned char> package) override {
    if (failure) return std::unexpected(*failure);
    installed.emplace_back(package.begin(), package.end());
    return {};
  }
};

constexpr const char* FEED_URL = "https://updates.test/latest.json";
constexpr const char* PACKAGE_URL = "https://updates.test/brivanta-2.0.80";

class UpdaterTest : public ::testing::Test {
 protected:
  TestSigner signer;
  Bytes package = read_bytes(FIXTURES / "package.bin");
  std::string signature = signer.signature_base64(package, "brivanta 2.0.80 linux-x86_64");
  FakeTransport transport;
  FakeInstaller installer;
  std::vector<std::pair<std::string, std::string>> statuses;
  UpdaterConfig config{"2.0.79", FEED_URL, signer.public_key_base64(), PLATFORM};

  void serve(const std::string& version, const std::string& sig) {
    nlohmann::json feed = {{"version", version},
                           {"notes", "Notas"},
                           {"pub_date", "2025-06-01T12:00:00Z"},
                           {"platforms", {{PLATFORM, {{"url", PACKAGE_URL}, {"signature", sig}}}}}};
    transport.feeds[FEED_URL] = HttpReply{200, feed.dump()};
    transport.packages[PACKAGE_URL] = package;
  }

  Updater make(platform::Installer& with) {
    return Updater(config, transport, with,
                   [this](std::string_view status, std::string_view error) { statuses.emplace_back(status, error); });
  }
  Updater make() { return make(installer); }

  using Statuses = std::vector<std::pair<std::string, std::string>>;
};

TEST_F(UpdaterTest, CheckFindsANewerVersion) {
  serve("2.0.80", signature);
  auto updater = make();
  auto found = updater.check();
  ASSERT_TRUE(found) << found.error();
  EXPECT_TRUE(found->available);
  EXPECT_EQ(found->version, "2.0.80");
  EXPECT_EQ(found->notes, "Notas");
  EXPECT_EQ(found->pub_date, "2025-06-01T12:00:00Z");
  EXPECT_TRUE(statuses.empty());
  EXPECT_EQ(transport.requests, (std::vector<std::string>{std::string("fetch ") + FEED_URL}));
}

TEST_F(UpdaterTest, NothingThatIsNotNewerIsOffered) {
  for (const char* version : {"2.0.79", "2.0.79+rebuild", "2.0.79-rc.2", "2.0.78", "1.99.99"}) {
    serve(version, signature);
    statuses.clear();
    transport.requests.clear();
    auto updater = make();
    auto found = updater.check();
    ASSERT_TRUE(found) << version << ": " << found.error();
    EXPECT_FALSE(found->available) << version;
    EXPECT_EQ(statuses, (Statuses{{"UPTODATE", ""}})) << version;
    // Nor installed when asked anyway.
    EXPECT_FALSE(updater.install()) << version;
    EXPECT_TRUE(installer.installed.empty()) << version;
    for (const auto& r : transport.requests) EXPECT_FALSE(r.starts_with("download")) << version;
  }
}

TEST_F(UpdaterTest, CheckFailures) {
  struct Case {
    std::expected<HttpReply, std::string> reply;
    std::string error;
  };
  const Case cases[] = {
      {std::unexpected("Couldn't connect to server"), "could not read the update feed: Couldn't connect to server"},
      {HttpReply{404, "missing"}, "the update feed answered with HTTP status 404"},
      {HttpReply{200, "<html>"}, "the update feed is not valid JSON"},
      {HttpReply{200, feed_with({{"platforms", {{PLATFORM, nullptr}}}})},
       "the platform `linux-x86_64` was not found on the response `platforms` object"},
  };
  for (const auto& c : cases) {
    transport.feeds[FEED_URL] = c.reply;
    statuses.clear();
    auto updater = make();
    auto found = updater.check();
    ASSERT_FALSE(found) << c.error;
    EXPECT_EQ(found.error(), c.error);
    EXPECT_EQ(statuses, (Statuses{{"ERROR", c.error}}));
  }
}

TEST_F(UpdaterTest, InstallDownloadsVerifiesAndInstalls) {
  for (bool prehashed : {true, false}) {
    serve("2.0.80", signer.signature_base64(package, "brivanta 2.0.80 linux-x86_64", prehashed));
    statuses.clear();
    installer.installed.clear();
    auto updater = make();
    ASSERT_TRUE(updater.check());
    auto ok = updater.install();
    ASSERT_TRUE(ok) << prehashed << ": " << ok.error();
    EXPECT_EQ(statuses, (Statuses{{"PENDING", ""}, {"DOWNLOADED", ""}, {"DONE", ""}})) << prehashed;
    ASSERT_EQ(installer.installed.size(), 1u);
    EXPECT_EQ(installer.installed[0], package);
  }
}

// A genuine package of one release offered by the feed as another: the signature's trusted
// comment names the release it was made for, and only the feed's release for this platform,
// newer than the running one, is installed.
TEST_F(UpdaterTest, InstallsOnlyThePackageSignedForTheOfferedRelease) {
  const std::string malformed =
      "Atualização recusada: a assinatura do pacote não diz para qual versão e plataforma ele foi feito.";
  struct Case {
    std::string feed_version;
    std::string comment;
    std::string error;  // empty: installed
  };
  const Case cases[] = {
      {"99.0.0", "brivanta 99.0.0 linux-x86_64", ""},
      {"2.0.80-rc.1", "brivanta 2.0.80-rc.1 linux-x86_64", ""},
      {"99.0.0", "brivanta 1.0.0 linux-x86_64",
       "Atualização recusada: o pacote assinado é da versão 1.0.0, que não é mais nova que a versão instalada "
       "(2.0.79)."},
      {"2.0.80", "brivanta 2.0.79 linux-x86_64",
       "Atualização recusada: o pacote assinado é da versão 2.0.79, que não é mais nova que a versão instalada "
       "(2.0.79)."},
      {"2.0.80", "brivanta 2.0.81 linux-x86_64",
       "Atualização recusada: o pacote foi assinado para a versão 2.0.81, mas a atualização oferecida é a versão "
       "2.0.80."},
      {"2.0.80", "brivanta 2.0.80+other linux-x86_64",
       "Atualização recusada: o pacote foi assinado para a versão 2.0.80+other, mas a atualização oferecida é a "
       "versão 2.0.80."},
      {"2.0.80", "brivanta 2.0.80 windows-x86_64",
       "Atualização recusada: o pacote foi assinado para a plataforma windows-x86_64, não para linux-x86_64."},
      {"2.0.80", "brivanta 2.0.80 linux-aarch64",
       "Atualização recusada: o pacote foi assinado para a plataforma linux-aarch64, não para linux-x86_64."},
      {"2.0.80", "package 2.0.80", malformed},
      {"2.0.80", "test package signed with the fake services key", malformed},
      {"2.0.80", "Brivanta 2.0.80 linux-x86_64", malformed},
      {"2.0.80", "brivanta 2.0.80", malformed},
      {"2.0.80", "brivanta  2.0.80 linux-x86_64", malformed},
      {"2.0.80", "brivanta 2.0.80 linux-x86_64 ", malformed},
      {"2.0.80", "brivanta 2.0.80 linux-x86_64 extra", malformed},
      {"2.0.80", "brivanta v2.0.80 linux-x86_64", malformed},
      {"2.0.80", "brivanta 2.0.80\tlinux-x86_64", malformed},
      {"2.0.80", "", malformed},
  };
  for (const auto& c : cases) {
    serve(c.feed_version, signer.signature_base64(package, c.comment));
    statuses.clear();
    installer.installed.clear();
    auto updater = make();
    auto r = updater.install();
    if (c.error.empty()) {
      EXPECT_TRUE(r) << c.comment << ": " << r.error();
      EXPECT_EQ(installer.installed.size(), 1u) << c.comment;
      continue;
    }
    ASSERT_FALSE(r) << c.comment;
    EXPECT_EQ(r.error(), c.error) << c.comment;
    EXPECT_EQ(statuses.back(), (std::pair<std::string, std::string>{"ERROR", c.error})) << c.comment;
    EXPECT_TRUE(installer.installed.empty()) << c.comment;
  }
}

TEST(ReleaseComment, IsReadBackAsWritten) {
  EXPECT_EQ(release_comment("2.0.80", "linux-x86_64"), "brivanta 2.0.80 linux-x86_64");
  auto r = parse_release_comment(release_comment("2.1.0-beta.2", "linux-x86_64"));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->version, "2.1.0-beta.2");
  EXPECT_EQ(r->platform, "linux-x86_64");
}

TEST_F(UpdaterTest, InstallWithoutACheckFetchesTheFeedFirst) {
  serve("2.0.80", signature);
  auto updater = make();
  ASSERT_TRUE(updater.install());
  EXPECT_EQ(transport.requests,
            (std::vector<std::string>{std::string("fetch ") + FEED_URL, std::string("download ") + PACKAGE_URL}));
  EXPECT_EQ(installer.installed.size(), 1u);
}

TEST_F(UpdaterTest, InstallRefusals) {
  Bytes tampered = package;
  tampered[3] ^= 0x20;
  struct Case {
    const char* name;
    std::string signature;
    std::optional<Bytes> served;  // the package as downloaded
    std::string key;
    std::string error;
    bool downloads;
  };
  const std::string key = config.public_key;
  const Case cases[] = {
      {"tampered package", signature, tampered, key, "the update was refused: the signature does not match the package",
       true},
      {"signed by another key", base64(read_text(FIXTURES / "package.bin.other-key.minisig")), std::nullopt, key,
       "the update was refused: the signature was made with another key", true},
      {"signature is not base64", "%%%", std::nullopt, key, "the update signature is not valid base64", false},
      {"build has no key", signature, std::nullopt, "",
       "the update verification key of this build is not valid: the public key is not a minisign public-key file",
       false},
  };
  for (const auto& c : cases) {
    serve("2.0.80", c.signature);
    if (c.served) transport.packages[PACKAGE_URL] = *c.served;
    config.public_key = c.key;
    statuses.clear();
    transport.requests.clear();
    auto updater = make();
    auto r = updater.install();
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error(), c.error) << c.name;
    EXPECT_EQ(statuses.back(), (std::pair<std::string, std::string>{"ERROR", c.error})) << c.name;
    EXPECT_TRUE(installer.installed.empty()) << c.name;
    bool downloaded = std::ranges::count(transport.requests, std::string("download ") + PACKAGE_URL) > 0;
    EXPECT_EQ(downloaded, c.downloads) << c.name;
  }
}

TEST_F(UpdaterTest, DownloadAndInstallerFailuresAreReported) {
  serve("2.0.80", signature);
  transport.packages[PACKAGE_URL] = std::unexpected("HTTP status 404");
  auto updater = make();
  auto r = updater.install();
  ASSERT_FALSE(r);
  EXPECT_EQ(statuses, (Statuses{{"PENDING", ""}, {"ERROR", "could not download the update: HTTP status 404"}}));

  serve("2.0.80", signature);
  installer.failure = "cannot replace /opt/brivanta: Read-only file system";
  statuses.clear();
  r = updater.install();
  ASSERT_FALSE(r);
  EXPECT_EQ(statuses,
            (Statuses{{"PENDING", ""},
                      {"DOWNLOADED", ""},
                      {"ERROR", "could not install the update: cannot replace /opt/brivanta: Read-only file system"}}));
}

// With the real installer: a refused package leaves the program's folder as it was.
TEST_F(UpdaterTest, RefusedPackageLeavesNothingBehind) {
  fs::path dir = fs::temp_directory_path() / ("brivanta-updater-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  fs::path program = dir / "brivanta";
  { std::ofstream(program) << "#!/bin/sh\necho old\n"; }
  fs::permissions(program, fs::perms(0755));
  auto real = platform::make_installer(program);

  Bytes tampered = package;
  tampered.back() ^= 0x01;
  serve("2.0.80", signature);
  transport.packages[PACKAGE_URL] = tampered;
  auto updater = make(*real);
  ASSERT_FALSE(updater.install());

  std::vector<fs::path> entries;
  for (const auto& e : fs::directory_iterator(dir)) entries.push_back(e.path());
  EXPECT_EQ(entries, std::vector<fs::path>{program});
  EXPECT_EQ(read_text(program), "#!/bin/sh\necho old\n");

  // The genuine package goes through and replaces the program.
  transport.packages[PACKAGE_URL] = package;
  ASSERT_TRUE(updater.install());
  EXPECT_EQ(read_bytes(program), package);
  struct stat st {};
  ASSERT_EQ(::stat(program.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace brivanta::shell
