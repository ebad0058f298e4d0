/*
 * Checks for and installs signed updates. check fetches the feed through the transport, parses it
 * with parse_update_feed, compares the offered semantic version with the running one, and keeps a
 * newer manifest in pending_ under mutex_. install reuses that manifest or fetches again, decodes
 * key and signature, downloads the package and verifies its minisign signature. It accepts the
 * package only when the signed trusted comment names this platform and a newer version equal to
 * the offered one, then hands it to the installer. install_mutex_ allows one install at a time,
 * and outcomes go to the status callback.
 */
#include "shell/updater.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <nlohmann/json.hpp>
#include <utility>

#include "brivanta/build_config.h"
#include "support/base64.h"
#include "support/minisign.h"
#include "support/text.h"

namespace brivanta::shell {

namespace {

using Bytes = std::vector<unsigned char>;

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

bool all_digits(std::string_view s) {
  return !s.empty() && std::ranges::all_of(s, is_digit);
}

// ---- Versions ----

std::optional<uint64_t> parse_number(std::string_view s) {
  // Leading zeros are refused ("01" fails, "0" passes), and from_chars reports values beyond
  // uint64_t as an error, so an overflowing component makes the whole version invalid.
  if (!all_digits(s) || (s.size() > 1 && s.front() == '0')) return std::nullopt;
  uint64_t value = 0;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc{} || ptr != s.data() + s.size()) return std::nullopt;
  return value;
}

// A build or pre-release identifier may hold only ASCII letters, digits and '-'; an empty one
// fails.
bool is_identifier(std::string_view s) {
  return !s.empty() && std::ranges::all_of(s, [](char c) {
    return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
  });
}

// Both all-digit: numeric order. One numeric: it ranks lower. Otherwise byte order. So "2" < "10"
// by length, "9" < "alpha", and "Beta" < "alpha" because ASCII upper-case letters come first.
std::strong_ordering compare_identifier(const std::string& a, const std::string& b) {
  bool a_num = all_digits(a);
  bool b_num = all_digits(b);
  if (a_num && b_num) {
    // Numeric identifiers have no leading zeros, so length orders them first.
    if (auto c = a.size() <=> b.size(); c != 0) return c;
    return a <=> b;
  }
  if (a_num != b_num) return a_num ? std::strong_ordering::less : std::strong_ordering::greater;
  return a <=> b;
}

// ---- Dates ----

bool fixed_number(std::string_view s, size_t pos, size_t len, int& out) {
  // The bounds check comes first; after the digit check, from_chars cannot fail for the widths
  // used here (at most 4 digits), so its result is not examined.
  if (pos + len > s.size()) return false;
  std::string_view part = s.substr(pos, len);
  if (!all_digits(part)) return false;
  std::from_chars(part.data(), part.data() + part.size(), out);
  return true;
}

// Views the bytes as text without copying; the view is valid only while `bytes` lives and is
// unchanged.
std::string_view text_of(const Bytes& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace

// ---- Versions ---------------------------------------------------------------------------------

std::strong_ordering SemVer::operator<=>(const SemVer& other) const {
  if (auto c = major <=> other.major; c != 0) return c;
  if (auto c = minor <=> other.minor; c != 0) return c;
  if (auto c = patch <=> other.patch; c != 0) return c;
  // A release ranks above its pre-releases.
  if (pre_release.empty() || other.pre_release.empty()) return pre_release.empty() <=> other.pre_release.empty();
  size_t n = std::min(pre_release.size(), other.pre_release.size());
  for (size_t i = 0; i < n; ++i)
    if (auto c = compare_identifier(pre_release[i], other.pre_release[i]); c != 0) return c;
  // When one list is a prefix of the other, the longer ranks higher: 1.0.0-alpha < 1.0.0-alpha.1.
  return pre_release.size() <=> other.pre_release.size();
}

// Takes the text apart from the right. Build metadata comes after the first '+', pre-release after
// the first '-' of what remains, then exactly three dot-separated numbers. "1.2.3-rc.1+b5" gives
// build "b5", pre-release {"rc", "1"} and core 1, 2, 3. The build part is kept but plays no role
// in operator<=>.
std::expected<SemVer, std::string> parse_semver(std::string_view text) {
  auto fail = [&] { return std::unexpected("`" + std::string(text) + "` is not a semantic version"); };
  std::string_view rest = text;
  SemVer v;
  if (size_t plus = rest.find('+'); plus != std::string_view::npos) {
    std::string_view build = rest.substr(plus + 1);
    for (auto id : split(build, '.'))
      if (!is_identifier(id)) return fail();
    v.build = std::string(build);
    rest = rest.substr(0, plus);
  }
  if (size_t dash = rest.find('-'); dash != std::string_view::npos) {
    for (auto id : split(rest.substr(dash + 1), '.')) {
      // A numeric pre-release identifier must also pass parse_number, so "01" is refused, while
      // "0a" is accepted as alphanumeric.
      if (!is_identifier(id) || (all_digits(id) && !parse_number(id))) return fail();
      v.pre_release.emplace_back(id);
    }
    rest = rest.substr(0, dash);
  }
  auto core = split(rest, '.');
  if (core.size() != 3) return fail();
  auto major = parse_number(core[0]);
  auto minor = parse_number(core[1]);
  auto patch = parse_number(core[2]);
  if (!major || !minor || !patch) return fail();
  v.major = *major;
  v.minor = *minor;
  v.patch = *patch;
  return v;
}

// ---- Feed -------------------------------------------------------------------------------------

bool is_rfc3339_date_time(std::string_view s) {
  // full-date "T" partial-time time-offset
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  // Checks the fixed layout YYYY-MM-DDTHH:MM:SS position by position; fixed_number bounds-checks
  // the year, and the length check guards the later fixed indexes.
  if (!fixed_number(s, 0, 4, year) || s.size() < 19 || s[4] != '-' || !fixed_number(s, 5, 2, month) || s[7] != '-' ||
      !fixed_number(s, 8, 2, day) || (s[10] != 'T' && s[10] != 't') || !fixed_number(s, 11, 2, hour) || s[13] != ':' ||
      !fixed_number(s, 14, 2, minute) || s[16] != ':' || !fixed_number(s, 17, 2, second))
    return false;
  using namespace std::chrono;
  // year_month_day::ok refuses impossible dates such as February 30 or month 13, leap years
  // included.
  if (!year_month_day{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                      std::chrono::day{static_cast<unsigned>(day)}}
           .ok())
    return false;
  if (hour > 23 || minute > 59 || second > 60) return false;  // 60: a leap second
  size_t pos = 19;
  // Fractional seconds are optional but need at least one digit; any number of digits is accepted.
  if (pos < s.size() && s[pos] == '.') {
    size_t digits = 0;
    while (pos + 1 + digits < s.size() && is_digit(s[pos + 1 + digits])) ++digits;
    if (digits == 0) return false;
    pos += 1 + digits;
  }
  // The rest must be exactly "Z"/"z" or "+HH:MM"/"-HH:MM"; an empty remainder fails.
  std::string_view offset = s.substr(pos);
  if (offset == "Z" || offset == "z") return true;
  int off_hour = 0, off_minute = 0;
  return offset.size() == 6 && (offset[0] == '+' || offset[0] == '-') && fixed_number(offset, 1, 2, off_hour) &&
         offset[3] == ':' && fixed_number(offset, 4, 2, off_minute) && off_hour <= 23 && off_minute <= 59;
}

// Validates top-down and stops at the first problem with a message. Only the entry for `platform`
// is read, so other platforms' entries are not checked. The version must parse as semver, and url
// and signature must be non-empty strings. name, notes, pub_date and with_elevated_task may be
// absent or null.
std::expected<UpdateManifest, std::string> parse_update_feed(std::string_view text, std::string_view platform) {
  using nlohmann::json;
  // Parsing without exceptions: invalid JSON yields a discarded value instead of throwing.
  json feed = json::parse(text, nullptr, false);
  if (feed.is_discarded()) return std::unexpected("the update feed is not valid JSON");
  if (!feed.is_object()) return std::unexpected("the update feed is not a JSON object");

  UpdateManifest m;
  // Optional text fields: absent or null means empty.
  auto optional_text = [&](const char* field, std::string& out) -> std::expected<void, std::string> {
    auto it = feed.find(field);
    if (it == feed.end() || it->is_null()) return {};
    if (!it->is_string()) return std::unexpected("invalid value for `" + std::string(field) + "`: expected a string");
    out = it->get<std::string>();
    return {};
  };

  auto version = feed.find("version");
  if (version == feed.end() || !version->is_string()) return std::unexpected("the update feed has no `version`");
  m.version = version->get<std::string>();
  if (auto v = parse_semver(m.version); !v) return std::unexpected("invalid value for `version`: " + v.error());

  if (auto r = optional_text("name", m.name); !r) return std::unexpected(r.error());
  if (auto r = optional_text("notes", m.notes); !r) return std::unexpected(r.error());

  if (auto date = feed.find("pub_date"); date != feed.end() && !date->is_null()) {
    if (!date->is_string()) return std::unexpected("invalid value for `pub_date`: expected a string");
    m.pub_date = date->get<std::string>();
    if (!is_rfc3339_date_time(m.pub_date))
      return std::unexpected("invalid value for `pub_date`: `" + m.pub_date + "` is not an RFC 3339 date-time");
  }

  auto platforms = feed.find("platforms");
  if (platforms == feed.end() || !platforms->is_object())
    return std::unexpected("the update feed has no `platforms` object");
  auto entry = platforms->find(std::string(platform));
  if (entry == platforms->end())
    return std::unexpected("the platform `" + std::string(platform) +
                           "` was not found on the response `platforms` object");
  if (!entry->is_object())
    return std::unexpected("the entry of platform `" + std::string(platform) + "` is not an object");
  // Both fields are checked here so the unchecked reads below cannot throw.
  for (const char* field : {"url", "signature"}) {
    auto it = entry->find(field);
    if (it == entry->end() || !it->is_string() || it->get_ref<const std::string&>().empty())
      return std::unexpected("the entry of platform `" + std::string(platform) + "` has no `" + field + "`");
  }
  m.package.url = (*entry)["url"].get<std::string>();
  m.package.signature = (*entry)["signature"].get<std::string>();
  if (auto it = entry->find("with_elevated_task"); it != entry->end() && !it->is_null()) {
    if (!it->is_boolean()) return std::unexpected("invalid value for `with_elevated_task`: expected a boolean");
    m.package.with_elevated_task = it->get<bool>();
  }
  return m;
}

// ---- Releases ---------------------------------------------------------------------------------

constexpr std::string_view RELEASE_PRODUCT = "brivanta";

// Accepts exactly three words, "brivanta", a semantic version and a platform of letters, digits,
// '-', '_' and '.', the form release_comment produces.
std::optional<SignedRelease> parse_release_comment(std::string_view trusted_comment) {
  const auto words = split(trusted_comment, ' ');
  if (words.size() != 3 || words[0] != RELEASE_PRODUCT || !parse_semver(words[1])) return std::nullopt;
  const std::string_view platform = words[2];
  const bool plain = !platform.empty() && std::ranges::all_of(platform, [](char c) {
    return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '_' || c == '.';
  });
  if (!plain) return std::nullopt;
  return SignedRelease{std::string(words[1]), std::string(platform)};
}

// ("1.2.0", "x") gives "brivanta 1.2.0 x", which parse_release_comment reads back as version
// "1.2.0", platform "x".
std::string release_comment(std::string_view version, std::string_view platform) {
  return std::string(RELEASE_PRODUCT) + " " + std::string(version) + " " + std::string(platform);
}

// ---- Operations -------------------------------------------------------------------------------

UpdaterConfig default_updater_config() {
  // Brace initialization fills UpdaterConfig's members in declaration order, so these four values
  // must stay in that order.
  return {std::string(build::VERSION), std::string(build::UPDATE_FEED), std::string(build::UPDATE_PUBKEY),
          std::string(build::UPDATE_PLATFORM)};
}

Updater::Updater(UpdaterConfig config, UpdateTransport& transport, platform::Installer& installer,
                 UpdateStatusCallback on_status)
    : config_(std::move(config)), transport_(transport), installer_(installer), on_status_(std::move(on_status)) {}

// The callback is optional; with none set, statuses are dropped.
void Updater::report(std::string_view status, std::string_view error) const {
  if (on_status_) on_status_(status, error);
}

// A running version that is not semver fails before any network call, and only 2xx answers are
// parsed. An offered version equal to or older than the running one yields an empty optional, so
// neither a reinstall nor a downgrade is offered.
std::expected<std::optional<UpdateManifest>, std::string> Updater::fetch_newer() {
  auto current = parse_semver(config_.current_version);
  if (!current) return std::unexpected("the running version " + current.error());
  auto reply = transport_.fetch(config_.feed_url);
  if (!reply) return std::unexpected("could not read the update feed: " + reply.error());
  if (reply->status < 200 || reply->status > 299)
    return std::unexpected("the update feed answered with HTTP status " + std::to_string(reply->status));
  auto manifest = parse_update_feed(reply->body, config_.platform);
  if (!manifest) return std::unexpected(manifest.error());
  // parse_update_feed has checked the version already.
  if (*parse_semver(manifest->version) <= *current) return std::optional<UpdateManifest>{};
  return std::optional<UpdateManifest>{std::move(*manifest)};
}

// pending_ is replaced even by an empty result, so an install after an up-to-date check fetches
// again; on error pending_ stays as it was. A newer version reports no status, since the caller
// gets the UpdateCheck.
std::expected<UpdateCheck, std::string> Updater::check() {
  auto newer = fetch_newer();
  if (!newer) {
    report(STATUS_ERROR, newer.error());
    return std::unexpected(newer.error());
  }
  // The fetch ran before taking the lock, so the network wait does not block install's copy of
  // pending_.
  std::lock_guard lock(mutex_);
  pending_ = *newer;
  if (!pending_) {
    report(STATUS_UPTODATE);
    return UpdateCheck{};
  }
  return UpdateCheck{true, pending_->version, pending_->notes, pending_->pub_date};
}

std::expected<void, std::string> Updater::install() {
  // try_to_lock makes a second concurrent install fail at once instead of waiting for the first.
  std::unique_lock busy(install_mutex_, std::try_to_lock);
  if (!busy) return std::unexpected("an update is already being installed");
  auto fail = [this](std::string error) -> std::expected<void, std::string> {
    report(STATUS_ERROR, error);
    return std::unexpected(std::move(error));
  };

  std::optional<UpdateManifest> manifest;
  {
    std::lock_guard lock(mutex_);
    // A copy is taken under the lock, so check may replace pending_ while this install downloads.
    manifest = pending_;
  }
  if (!manifest) {
    auto newer = fetch_newer();
    if (!newer) return fail(newer.error());
    if (!*newer) {
      report(STATUS_UPTODATE);
      return std::unexpected("no newer version is available");
    }
    manifest = std::move(*newer);
  }

  // Check both inputs of the verification before spending a download on them.
  auto key_file = base64_decode(config_.public_key);
  if (!key_file) return fail("the update verification key of this build is not valid");
  auto key = parse_minisign_public_key(text_of(*key_file));
  if (!key) return fail("the update verification key of this build is not valid: " + key.error());
  auto sig_file = base64_decode(manifest->package.signature);
  if (!sig_file) return fail("the update signature is not valid base64");

  // Statuses come in order: pending before the download, downloaded after it, done only once the
  // installer succeeds; any failure reports an error through fail.
  report(STATUS_PENDING);
  auto package = transport_.download(manifest->package.url);
  if (!package) return fail("could not download the update: " + package.error());
  report(STATUS_DOWNLOADED);

  auto comment = verify_minisign(*package, text_of(*sig_file), *key);
  if (!comment) return fail("the update was refused: " + comment.error());
  // The signature vouches for the package's bytes and for its trusted comment, not for the feed:
  // a genuine package of another release or platform must not pass for this one.
  auto release = parse_release_comment(*comment);
  if (!release)
    return fail("Atualização recusada: a assinatura do pacote não diz para qual versão e plataforma ele foi feito.");
  if (release->platform != config_.platform)
    return fail("Atualização recusada: o pacote foi assinado para a plataforma " + release->platform + ", não para " +
                config_.platform + ".");
  // parse_release_comment has checked the signed version.
  const auto running = parse_semver(config_.current_version);
  // Refuses a genuinely signed older or equal release, so a past package cannot be replayed as a
  // downgrade.
  if (!running || *parse_semver(release->version) <= *running)
    return fail("Atualização recusada: o pacote assinado é da versão " + release->version +
                ", que não é mais nova que a versão instalada (" + config_.current_version + ").");
  // Exact text comparison: "1.2.0" and "1.2.0+b1" differ here although operator<=> ranks them
  // equal.
  if (release->version != manifest->version)
    return fail("Atualização recusada: o pacote foi assinado para a versão " + release->version +
                ", mas a atualização oferecida é a versão " + manifest->version + ".");
  if (auto ok = installer_.install(*package); !ok) return fail("could not install the update: " + ok.error());

  {
    std::lock_guard lock(mutex_);
    // Clearing pending_ makes the next install fetch the feed again instead of reusing this
    // manifest.
    pending_.reset();
  }
  report(STATUS_DONE);
  return {};
}

}  // namespace brivanta::shell
