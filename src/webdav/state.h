// The state shared by the WebDAV server, its commands, the drive mount, the file-picker watcher,
// the Office upload and the shell.
//
// Locking: the token, the drive list and the LOCK table sit behind plain (shared) mutexes that
// are held only to copy, replace, insert or look up a value and never across an await, a Graph
// request or a streamed body, so no task ever waits on them for longer than a copy. The flags
// are independent relaxed atomics.
#pragma once
#include <nlohmann/json_fwd.hpp>

#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "net/http_client.h"
#include "net/http_transfers.h"
#include "webdav/download_budget.h"

namespace brivanta::webdav {

// One document library exposed through the drive, as the web interface sends it.
struct WebDavDrive {
  std::string slug;          // the path segment below "/Brivanta/"
  std::string display_name;  // the name the library's folder is listed under
  std::string drive_id;      // the Graph drive id
  bool operator==(const WebDavDrive&) const = default;
};

// An element of `drives`: {"slug", "display_name", "drive_id"} (other keys ignored) or an array
// of the three strings in that order. Reasons as the JSON reader words them ("missing field
// `slug`", "invalid type: integer `1`, expected a string", "invalid length 2, expected struct
// WebDavDrive with 3 elements").
std::expected<WebDavDrive, std::string> read_webdav_drive(const nlohmann::json& value);

// Wall-clock milliseconds since 1970-01-01 00:00 UTC; 0 when the clock reads earlier.
uint64_t now_unix_ms();

inline constexpr uint64_t PICKER_GRACE_MS = 1500;
// A LOCKed path stays hidden from GET for this long; older entries are dropped.
inline constexpr uint64_t LOCK_HIDE_MS = 30'000;
// The LOCK table holds at most this many paths; a LOCK of one more drops the oldest.
inline constexpr std::size_t LOCK_TABLE_CAP = 1000;

// The Graph client of the drive: 10 s to connect, 60 s for a whole request, body included; a
// download's or an upload's streamed body has no total deadline, only the client's stall rule
// (HttpRequest::Deadline).
net::HttpClientOptions webdav_http_options();

// The bytes all downloads together may hold beyond each one's first piece (DownloadBudget):
// full read-ahead for some twenty downloads at once.
inline constexpr std::size_t DOWNLOAD_BUDGET = 64 * 1024 * 1024;

// What the state is built with; tests inject their own Graph root, clock and log.
struct WebDavSettings {
  std::string graph_base;  // Graph v1.0 service root, no trailing slash
  net::HttpClientOptions http = webdav_http_options();
  std::size_t download_budget = DOWNLOAD_BUDGET;
  std::function<uint64_t()> clock = now_unix_ms;
  // One diagnostic line without its line feed ("[webdav] …"); standard error by default.
  std::function<void(const std::string&)> log_line;
};
WebDavSettings default_webdav_settings();

class WebDavState {
 public:
  WebDavState() : WebDavState(default_webdav_settings()) {}
  explicit WebDavState(WebDavSettings settings);
  WebDavState(const WebDavState&) = delete;
  WebDavState& operator=(const WebDavState&) = delete;

  // The one Graph client (shared with the threads that run its requests).
  const std::shared_ptr<const net::HttpClient>& http() const { return http_; }
  // The drive's own Graph requests (listings, downloads): the same client's rules, run on a
  // few threads of their own with connections kept between requests.
  net::HttpTransfers& transfers() const { return *transfers_; }
  // What the downloads hold between Graph and their clients (shared with the transfer lanes).
  const std::shared_ptr<DownloadBudget>& download_budget() const { return download_budget_; }
  const std::string& graph_base() const { return settings_.graph_base; }
  uint64_t now() const { return settings_.clock(); }
  void log(const std::string& line) const { settings_.log_line(line); }

  std::string token() const;
  void set_token(std::string token);
  std::vector<WebDavDrive> drives() const;
  void set_drives(std::vector<WebDavDrive> drives);
  // The first drive in list order whose slug equals `slug` byte for byte.
  std::optional<WebDavDrive> drive_for_slug(std::string_view slug) const;

  // LOCK table: key (the stripped request path) → time of its latest LOCK. Kept in the order of
  // the LOCKs, so that what no longer hides anything (older than LOCK_HIDE_MS), and past
  // LOCK_TABLE_CAP the oldest, is dropped from the front without a look at the rest.
  void record_lock(const std::string& key, uint64_t at_ms);
  std::optional<uint64_t> lock_time(const std::string& key) const;
  std::size_t lock_count() const;

  std::atomic<uint16_t> port{0};            // 0 until the server has bound
  std::atomic<bool> drive_mounted{false};   // a mount of ours is recorded (with or without a letter)
  std::atomic<uint16_t> mounted_letter{0};  // its drive letter 'A'..'Z' where it has one, else 0
  std::atomic<bool> auto_mount{false};
  std::atomic<bool> picker_active{false};
  std::atomic<uint64_t> picker_closed_at_ms{0};

 private:
  WebDavSettings settings_;
  std::shared_ptr<DownloadBudget> download_budget_;
  std::shared_ptr<const net::HttpClient> http_;
  std::unique_ptr<net::HttpTransfers> transfers_;
  mutable std::shared_mutex token_mutex_;
  std::string token_;
  mutable std::shared_mutex drives_mutex_;
  std::vector<WebDavDrive> drives_;
  mutable std::mutex locks_mutex_;
  using LockOrder = std::list<std::pair<std::string, uint64_t>>;
  LockOrder lock_order_;                                                  // oldest LOCK first
  std::unordered_map<std::string_view, LockOrder::iterator> lock_index_;  // keys point into lock_order_
};

// Open while a file-open dialog shows, and for PICKER_GRACE_MS after the last one closed.
bool picker_gate_open(const WebDavState& state, uint64_t now_ms);
inline bool picker_gate_open(const WebDavState& state) {
  return picker_gate_open(state, state.now());
}

// Bodies of the commands `webdav_set_token` and `webdav_set_drives`.
void webdav_set_token(WebDavState& state, std::string token);
void webdav_set_drives(WebDavState& state, std::vector<WebDavDrive> drives);

}  // namespace brivanta::webdav
