/*
 * Keeps the saved session file. stored_auth_json and read_record turn a record into JSON and back,
 * content_of and decode_stored_auth add or strip the magic line and the data protection, and
 * SessionStore reads, replaces or removes the file at whatever path auth_file_ returns, touching
 * no file when that path is none. One namespace-wide mutex orders every write and guards
 * sign_outs_. A refresh therefore takes lease() first and saves through save_for(), which writes
 * only when no sign_out() came in between.
 */
#include "auth/saved_session.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <mutex>
#include <vector>

#include "support/fd_io.h"
#include "support/folders.h"
#include "support/json_text.h"

namespace brivanta::auth {
namespace fs = std::filesystem;

namespace {

// Shared by every SessionStore rather than held per store: it orders all file writes and every
// access to sign_outs_.
std::mutex SAVE_MUTEX;

std::optional<StoredAuthV1> read_record(std::string_view text) {
  // Parses without exceptions: bad text gives a discarded value, so a damaged file reads as no
  // session instead of throwing.
  nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return std::nullopt;
  auto user = j.find("username");
  auto token = j.find("refresh_token");
  if (user == j.end() || token == j.end() || !user->is_string() || !token->is_string()) return std::nullopt;
  return StoredAuthV1{user->get<std::string>(), token->get<std::string>()};
}

}  // namespace

std::string stored_auth_json(const StoredAuthV1& auth) {
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  j["username"] = auth.username;
  j["refresh_token"] = auth.refresh_token;
  return json_text(j);
}

std::optional<StoredAuthV1> decode_stored_auth(std::span<const unsigned char> content,
                                               platform::DataProtection& protection) {
  // Content shorter than the magic line, or not starting with it, is read whole as plain JSON.
  if (content.size() >= AUTH_FILE_MAGIC.size() &&
      std::equal(AUTH_FILE_MAGIC.begin(), AUTH_FILE_MAGIC.end(), content.begin())) {
    auto plain = protection.unprotect(content.subspan(AUTH_FILE_MAGIC.size()));
    // A blob the data protection cannot open counts as no session; the plain-JSON path is not
    // tried for it.
    if (!plain) return std::nullopt;
    return read_record(std::string_view(reinterpret_cast<const char*>(plain->data()), plain->size()));
  }
  return read_record(std::string_view(reinterpret_cast<const char*>(content.data()), content.size()));
}

SessionStore::SessionStore(std::function<std::optional<fs::path>()> auth_file, platform::DataProtection& protection)
    : auth_file_(std::move(auth_file)), protection_(protection) {}

std::optional<StoredAuthV1> SessionStore::load() const {
  auto path = auth_file_();
  if (!path) return std::nullopt;
  std::ifstream in(*path, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<unsigned char> content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Only a hard stream failure is refused here; an empty file reaches decoding and fails there as
  // JSON.
  if (in.bad()) return std::nullopt;
  return decode_stored_auth(content, protection_);
}

std::optional<std::vector<unsigned char>> SessionStore::content_of(const StoredAuthV1& auth) const {
  const std::string text = stored_auth_json(auth);
  auto blob = protection_.protect(std::span(reinterpret_cast<const unsigned char*>(text.data()), text.size()));
  if (!blob) return std::nullopt;
  std::vector<unsigned char> content(AUTH_FILE_MAGIC.begin(), AUTH_FILE_MAGIC.end());
  content.insert(content.end(), blob->begin(), blob->end());
  return content;
}

namespace {

// Under SAVE_MUTEX.
void write_session_file(const fs::path& path, const std::vector<unsigned char>& content) {
  if (!ensure_private_folder(path.parent_path())) return;
  const std::string_view bytes(reinterpret_cast<const char*>(content.data()), content.size());
  (void)replace_file(path, bytes);
}

}  // namespace

void SessionStore::save(const StoredAuthV1& auth) const {
  auto path = auth_file_();
  if (!path) return;
  // Built before taking the lock, so the protection call does not hold other saves back.
  auto content = content_of(auth);
  if (!content) return;
  // Saves of a sign-in and a refresh ending together land one after the other.
  std::lock_guard lock(SAVE_MUTEX);
  write_session_file(*path, *content);
}

void SessionStore::clear() const {
  auto path = auth_file_();
  if (!path) return;
  std::error_code ec;
  fs::remove(*path, ec);
}

std::optional<SessionLease> SessionStore::lease() const {
  uint64_t sign_outs = 0;
  {
    std::lock_guard lock(SAVE_MUTEX);
    sign_outs = sign_outs_;
  }
  // Read after the count: a sign-out in between leaves no file to read, or shows in the count.
  auto auth = load();
  if (!auth) return std::nullopt;
  return SessionLease{std::move(*auth), sign_outs};
}

bool SessionStore::save_for(const SessionLease& lease, const StoredAuthV1& auth) const {
  auto path = auth_file_();
  // Protected outside the lock; with no path, a matching count still returns true with nothing
  // written.
  auto content = path ? content_of(auth) : std::nullopt;
  std::lock_guard lock(SAVE_MUTEX);
  if (sign_outs_ != lease.sign_outs) return false;
  if (content) write_session_file(*path, *content);
  return true;
}

bool SessionStore::signed_out_since(const SessionLease& lease) const {
  std::lock_guard lock(SAVE_MUTEX);
  return sign_outs_ != lease.sign_outs;
}

void SessionStore::sign_out() const {
  std::lock_guard lock(SAVE_MUTEX);
  // Count and removal happen under one lock, so a save_for() waiting on it sees the new count and
  // writes nothing back.
  ++sign_outs_;
  clear();
}

std::optional<fs::path> auth_file_path() {
  auto base = local_app_data_dir();
  if (!base) return std::nullopt;
  return *base / "Brivanta" / "auth.json";
}

SessionStore& system_session_store() {
  // A function-local static, built on the first call and shared by every later caller.
  static SessionStore store(auth_file_path, platform::system_data_protection());
  return store;
}

}  // namespace brivanta::auth
