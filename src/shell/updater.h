// The update facility the web interface drives: read the signed feed, compare versions, download
// the package for this platform, check its minisign signature against the built-in key, and hand
// it to the platform installer. The program never checks by itself; only the page asks.
#pragma once
#include <compare>
#include <cstdint>
#include <expected>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/installer.h"

namespace brivanta::shell {

// ---- Versions ---------------------------------------------------------------------------------

// A semantic version (semver.org 2.0.0). Build metadata is kept but plays no part in ordering.
struct SemVer {
  uint64_t major = 0;
  uint64_t minor = 0;
  uint64_t patch = 0;
  std::vector<std::string> pre_release;  // dot-separated identifiers after "-"
  std::string build;                     // after "+"

  std::strong_ordering operator<=>(const SemVer& other) const;
  bool operator==(const SemVer& other) const { return (*this <=> other) == 0; }
};

std::expected<SemVer, std::string> parse_semver(std::string_view text);

// ---- Feed -------------------------------------------------------------------------------------

struct UpdatePackage {
  std::string url;
  std::string signature;  // base64 of the whole minisign signature file
  bool with_elevated_task = false;
};

struct UpdateManifest {
  std::string name;
  std::string version;
  std::string notes;
  std::string pub_date;   // RFC 3339 text as given; empty when the feed has none
  UpdatePackage package;  // the entry of the running platform
};

// Reads the feed and picks the entry of `platform`.
std::expected<UpdateManifest, std::string> parse_update_feed(std::string_view json, std::string_view platform);

// True for an RFC 3339 date-time ("2024-05-01T12:30:00Z", "2024-05-01T12:30:00.5+03:00").
bool is_rfc3339_date_time(std::string_view text);

// ---- Releases ---------------------------------------------------------------------------------

// What a release's signature says it is: its trusted comment is exactly "brivanta", the version
// and the platform key, one blank between them ("brivanta 2.0.80 linux-x86_64"), so that a
// package signed for one release cannot be offered as another.
struct SignedRelease {
  std::string version;
  std::string platform;
};

// The trusted comment of a release read as above; none when it is not of that form.
std::optional<SignedRelease> parse_release_comment(std::string_view trusted_comment);

// The trusted comment a release of `version` for `platform` is signed with.
std::string release_comment(std::string_view version, std::string_view platform);

// ---- Operations -------------------------------------------------------------------------------

struct HttpReply {
  long status = 0;
  std::string body;
};

// How the updater reaches the network; the real one is in updater_http.h.
class UpdateTransport {
 public:
  virtual ~UpdateTransport() = default;
  // Any status is a reply; an error is a failure to get one.
  virtual std::expected<HttpReply, std::string> fetch(const std::string& url) = 0;
  // The body of a 2xx answer; anything else is an error.
  virtual std::expected<std::vector<unsigned char>, std::string> download(const std::string& url) = 0;
};

inline constexpr std::string_view STATUS_PENDING = "PENDING";
inline constexpr std::string_view STATUS_DOWNLOADED = "DOWNLOADED";
inline constexpr std::string_view STATUS_DONE = "DONE";
inline constexpr std::string_view STATUS_UPTODATE = "UPTODATE";
inline constexpr std::string_view STATUS_ERROR = "ERROR";

// `error` is empty except with STATUS_ERROR. Called on the thread running the operation.
using UpdateStatusCallback = std::function<void(std::string_view status, std::string_view error)>;

struct UpdaterConfig {
  std::string current_version;
  std::string feed_url;
  std::string public_key;  // base64 of the minisign public-key file
  std::string platform;    // key of this build in the feed's `platforms`
};

// The configuration compiled into this build.
UpdaterConfig default_updater_config();

struct UpdateCheck {
  bool available = false;
  std::string version;  // the rest is empty when nothing newer is available
  std::string notes;
  std::string pub_date;
};

// Blocking; meant for the pool of blocking threads. Safe to call from several threads. The
// transport and the installer must outlive the updater.
class Updater {
 public:
  Updater(UpdaterConfig config, UpdateTransport& transport, platform::Installer& installer,
          UpdateStatusCallback on_status);

  // Fetches the feed. Reports UPTODATE when the feed offers nothing newer, ERROR on failure.
  std::expected<UpdateCheck, std::string> check();

  // Installs the update found by the last check (checking first when there is none): reports
  // PENDING, downloads, DOWNLOADED, verifies the signature, installs, DONE. Nothing reaches the
  // installer before the signature has been verified and its trusted comment names this
  // platform and the feed's version, newer than the running one.
  std::expected<void, std::string> install();

 private:
  std::expected<std::optional<UpdateManifest>, std::string> fetch_newer();
  void report(std::string_view status, std::string_view error = {}) const;

  UpdaterConfig config_;
  UpdateTransport& transport_;
  platform::Installer& installer_;
  UpdateStatusCallback on_status_;

  std::mutex mutex_;  // guards pending_
  std::optional<UpdateManifest> pending_;
  std::mutex install_mutex_;  // one install at a time
};

}  // namespace brivanta::shell
