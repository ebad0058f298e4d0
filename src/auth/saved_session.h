// The saved session: the user name and refresh token of the last successful sign-in or refresh,
// in "auth.json" in the local data folder: the 16-byte line "BRIVANTA-DPAPI1\n", then the
// protected JSON text {"username","refresh_token"}. No operation reports an error to its caller.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data_protection.h"

namespace brivanta::auth {

inline constexpr std::string_view AUTH_FILE_MAGIC = "BRIVANTA-DPAPI1\n";

struct StoredAuthV1 {
  std::string username;
  std::string refresh_token;
};

// The record's JSON text: {"username":…,"refresh_token":…}, compact.
std::string stored_auth_json(const StoredAuthV1& auth);

// The record in a file's content: after the magic line, the protected blob; without it, plain
// JSON (read, never written). None for anything that does not give both texts.
std::optional<StoredAuthV1> decode_stored_auth(std::span<const unsigned char> content,
                                               platform::DataProtection& protection);

// What a refresh holds from reading the saved session until it saves what it got: the record,
// and how many sign-outs the store had seen when it was read.
struct SessionLease {
  StoredAuthV1 auth;
  uint64_t sign_outs = 0;
};

class SessionStore {
 public:
  SessionStore(std::function<std::optional<std::filesystem::path>()> auth_file, platform::DataProtection& protection);

  std::optional<StoredAuthV1> load() const;
  // Replaces the file whole: a temporary file (0600) written, synced and renamed over
  // "auth.json", in a folder of mode 0700. Saves are serialised; a failure leaves the earlier
  // file as it was.
  void save(const StoredAuthV1& auth) const;
  // Removes the file (a refused refresh token ends the session).
  void clear() const;

  // The saved session, read for a refresh that will save what it gets with save_for().
  std::optional<SessionLease> lease() const;
  // Saves `auth` as save() does unless the user signed out after `lease` was taken: false then,
  // and nothing is written. A refresh already sent when the user signs out cannot bring the
  // session back.
  bool save_for(const SessionLease& lease, const StoredAuthV1& auth) const;
  // Whether the user signed out after `lease` was taken.
  bool signed_out_since(const SessionLease& lease) const;
  // The user's sign-out: removes the file, and no save_for() of a lease taken before it writes
  // it back. save() (a sign-in the user completes) still saves.
  void sign_out() const;

  std::optional<std::filesystem::path> path() const { return auth_file_(); }

 private:
  // The protected file content for `auth`; none when it cannot be made.
  std::optional<std::vector<unsigned char>> content_of(const StoredAuthV1& auth) const;

  std::function<std::optional<std::filesystem::path>()> auth_file_;
  platform::DataProtection& protection_;
  // Sign-outs so far; read and changed only under the lock that serialises the saves.
  mutable uint64_t sign_outs_ = 0;
};

// "Brivanta/auth.json" in the local application-data folder; none when it is unknown.
std::optional<std::filesystem::path> auth_file_path();

// The program's store: auth_file_path() protected with the system's data protection.
SessionStore& system_session_store();

}  // namespace brivanta::auth
