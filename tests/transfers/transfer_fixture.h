// What the tests of the download-based transfers share: a private local data folder, the run
// time, services pointing at the fake services, and small file helpers.
#pragma once
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <zip.h>

#include <boost/asio/use_future.hpp>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "fakes/fake_services.h"
#include "support/runtime.h"
#include "testing/temp_dir.h"
#include "transfers/transfer_services.h"

namespace brivanta::transfers::test {

namespace fs = std::filesystem;

// Default drive argument of item_id and content_sha below.
inline const std::string DRIVE = "b!BCZxLHATl0Sh9UJlc_2oCsNEIi0aJepJk6g54cOgYP5v0t1kFq8wSbJ3XmN4aRyT";
// The access token of the fake services, as a std::string for building requests.
inline const std::string TOKEN = std::string(fakes::FakeServices::kAccessToken);

// Lowercase hex SHA-256 of the bytes, two characters per digest byte with the high nibble first.
// This is the form compared with the sha256 that the fake reports for stored content.
inline std::string sha256_hex(const std::string& data) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_Digest(data.data(), data.size(), md, &n, EVP_sha256(), nullptr);
  static constexpr char hex[] = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < n; ++i) {
    out.push_back(hex[md[i] >> 4]);
    out.push_back(hex[md[i] & 0xF]);
  }
  return out;
}

// Reads the whole file as raw bytes; a file that cannot be opened gives an empty string.
inline std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Creates any missing parent folders first, then replaces any existing file with the content.
inline void write_file(const fs::path& p, const std::string& content) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << content;
}

// Names in a folder, sorted.
inline std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> out;
  std::error_code ec;
  // A missing or unreadable folder sets ec and yields no names instead of throwing.
  for (const auto& e : fs::directory_iterator(dir, ec)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

// The entries of a ZIP archive, names and contents, in order (the archive checked whole first).
inline std::vector<std::pair<std::string, std::string>> zip_entries(const fs::path& archive) {
  int err = 0;
  // ZIP_CHECKCONS has libzip check the archive's consistency on open, so a malformed archive fails
  // the EXPECT here.
  zip_t* za = zip_open(archive.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &err);
  EXPECT_NE(za, nullptr) << "libzip error " << err;
  std::vector<std::pair<std::string, std::string>> out;
  if (!za) return out;
  for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) {
    zip_stat_t st;
    zip_stat_index(za, static_cast<zip_uint64_t>(i), 0, &st);
    // The buffer is sized from the stat so zip_fread fills it exactly; an empty entry is not read.
    std::string data(st.size, '\0');
    zip_file_t* f = zip_fopen_index(za, static_cast<zip_uint64_t>(i), 0);
    if (st.size) zip_fread(f, data.data(), st.size);
    zip_fclose(f);
    out.emplace_back(st.name, std::move(data));
  }
  zip_close(za);
  return out;
}

// Remembers what was marked, and with which origin.
class RecordingMarker : public platform::DownloadMarker {
 public:
  // Declared const with mutable members so it matches the interface's const method, and the lock
  // covers calls from any thread.
  void mark_downloaded(const fs::path& file, std::string_view origin) const override {
    std::lock_guard lock(mutex_);
    marks_.emplace_back(file, std::string(origin));
  }
  // Returns a copy, so the caller's view is not changed by later marks.
  std::vector<std::pair<fs::path, std::string>> marks() const {
    std::lock_guard lock(mutex_);
    return marks_;
  }

 private:
  mutable std::mutex mutex_;
  mutable std::vector<std::pair<fs::path, std::string>> marks_;
};

class TransferTest : public fakes::FakeServicesTest {
 protected:
  testing::TempDir tmp;
  // Points XDG_DATA_HOME at a folder inside the temp dir for the fixture's lifetime. It is
  // declared after tmp because members are built in order and tmp.path() must already exist.
  testing::ScopedEnv data_home{"XDG_DATA_HOME", (tmp.path() / "data").string()};
  Runtime runtime{2, 2};
  RecordingMarker marker;

  // Each test ends by requiring that the fake recorded no protocol violations.
  void TearDown() override { EXPECT_EQ(fake().violations(), nlohmann::json::array()); }

  fs::path data_dir() const { return tmp.path() / "data"; }

  // Services aimed at the fake. Both fake origins are allowed for HTTP and added as extra download
  // origins on top of the release host list.
  TransferServices services() {
    TransferServices s;
    s.graph_root = fake().graph_root();
    s.http.http_allowed_origins = {fake().api_base(), fake().alt_base()};
    s.download_hosts = release_download_hosts("https://graph.microsoft.com/v1.0", "brivanta.com.br");
    s.download_hosts.extra_origins = {fake().api_base(), fake().alt_base()};
    s.marker = &marker;
    return s;
  }

  template <class T>
  T run(asio::awaitable<T> task) {
    // Runs the coroutine on the runtime and blocks the test thread until it ends; get() rethrows
    // any exception from the task.
    return asio::co_spawn(runtime.executor(), std::move(task), asio::use_future).get();
  }

  std::string item_id(const std::string& path, const std::string& drive = DRIVE) {
    return fake().item(drive, path).at("item").at("id").get<std::string>();
  }
  std::string content_sha(const std::string& path, const std::string& drive = DRIVE) {
    return fake().item(drive, path).at("content").at("sha256").get<std::string>();
  }

  // Requests the fake saw, oldest first.
  std::vector<nlohmann::json> requests() {
    auto log = fake().request_log();
    // Copies the log into a vector so tests can index it.
    return std::vector<nlohmann::json>(log.begin(), log.end());
  }
};

// The names the tests of transfers against the fake tenant use at every turn, taken in with
// `using namespace test::common_names;`.
namespace common_names {
namespace fs = std::filesystem;
using nlohmann::json;
using test::DRIVE;
using test::TOKEN;
}  // namespace common_names

}  // namespace brivanta::transfers::test
