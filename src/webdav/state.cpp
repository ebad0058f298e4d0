#include "webdav/state.h"

#include <chrono>
#include <cstdio>

#include "brivanta/build_config.h"
#include "support/json_record.h"

namespace brivanta::webdav {

namespace {

constexpr json_record::Field DRIVE_FIELDS[] = {
    {"slug", json_record::FieldKind::Text},
    {"display_name", json_record::FieldKind::Text},
    {"drive_id", json_record::FieldKind::Text},
};
const json_record::Record DRIVE_RECORD{"WebDavDrive", DRIVE_FIELDS, {}};

// One line each: a request path that holds a line break cannot start a line of its own.
void stderr_line(const std::string& line) {
  std::string out = line;
  for (char& c : out) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  out.push_back('\n');
  std::fwrite(out.data(), 1, out.size(), stderr);
  std::fflush(stderr);
}

}  // namespace

std::expected<WebDavDrive, std::string> read_webdav_drive(const nlohmann::json& value) {
  auto v = json_record::read_value(value, DRIVE_RECORD);
  if (!v) return std::unexpected(std::move(v.error()));
  return WebDavDrive{json_record::text_at(*v, 0), json_record::text_at(*v, 1), json_record::text_at(*v, 2)};
}

uint64_t now_unix_ms() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  if (since.count() < 0) return 0;
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

net::HttpClientOptions webdav_http_options() {
  net::HttpClientOptions o = net::default_http_options();
  o.connect_timeout = std::chrono::seconds(10);
  o.total_timeout = std::chrono::seconds(60);
  return o;
}

WebDavSettings default_webdav_settings() {
  WebDavSettings s;
  s.graph_base = std::string(build::GRAPH_V1_ROOT);
  return s;
}

WebDavState::WebDavState(WebDavSettings settings)
    : settings_(std::move(settings)),
      download_budget_(std::make_shared<DownloadBudget>(settings_.download_budget)),
      http_(std::make_shared<const net::HttpClient>(settings_.http)),
      transfers_(std::make_unique<net::HttpTransfers>(settings_.http)) {
  if (!settings_.clock) settings_.clock = now_unix_ms;
  if (!settings_.log_line) settings_.log_line = stderr_line;
}

std::string WebDavState::token() const {
  std::shared_lock lock(token_mutex_);
  return token_;
}

void WebDavState::set_token(std::string token) {
  std::unique_lock lock(token_mutex_);
  token_.swap(token);
}

std::vector<WebDavDrive> WebDavState::drives() const {
  std::shared_lock lock(drives_mutex_);
  return drives_;
}

void WebDavState::set_drives(std::vector<WebDavDrive> drives) {
  std::unique_lock lock(drives_mutex_);
  drives_.swap(drives);
}

std::optional<WebDavDrive> WebDavState::drive_for_slug(std::string_view slug) const {
  std::shared_lock lock(drives_mutex_);
  for (const auto& d : drives_) {
    if (d.slug == slug) return d;
  }
  return std::nullopt;
}

void WebDavState::record_lock(const std::string& key, uint64_t at_ms) {
  std::lock_guard lock(locks_mutex_);
  if (auto found = lock_index_.find(key); found != lock_index_.end()) {
    // A repeated LOCK moves its entry to the back, as the newest.
    found->second->second = at_ms;
    lock_order_.splice(lock_order_.end(), lock_order_, found->second);
  } else {
    lock_order_.emplace_back(key, at_ms);
    lock_index_.emplace(lock_order_.back().first, std::prev(lock_order_.end()));
  }
  // Entries past the hiding window no longer change any answer. The front is the oldest LOCK;
  // the first entry that still hides (or lies ahead after the clock was set back) ends the
  // purge, and the cap bounds whatever such an entry keeps behind it.
  while (!lock_order_.empty()) {
    const auto& [oldest_key, oldest_at] = lock_order_.front();
    const bool expired = at_ms > oldest_at && at_ms - oldest_at > LOCK_HIDE_MS;
    if (!expired && lock_order_.size() <= LOCK_TABLE_CAP) break;
    lock_index_.erase(oldest_key);
    lock_order_.pop_front();
  }
}

std::optional<uint64_t> WebDavState::lock_time(const std::string& key) const {
  std::lock_guard lock(locks_mutex_);
  auto it = lock_index_.find(key);
  if (it == lock_index_.end()) return std::nullopt;
  return it->second->second;
}

std::size_t WebDavState::lock_count() const {
  std::lock_guard lock(locks_mutex_);
  return lock_order_.size();
}

bool picker_gate_open(const WebDavState& state, uint64_t now_ms) {
  if (state.picker_active.load(std::memory_order_relaxed)) return true;
  const uint64_t closed = state.picker_closed_at_ms.load(std::memory_order_relaxed);
  if (closed == 0) return false;
  const uint64_t elapsed = now_ms < closed ? 0 : now_ms - closed;
  return elapsed <= PICKER_GRACE_MS;
}

void webdav_set_token(WebDavState& state, std::string token) {
  state.set_token(std::move(token));
}

void webdav_set_drives(WebDavState& state, std::vector<WebDavDrive> drives) {
  state.set_drives(std::move(drives));
}

}  // namespace brivanta::webdav
