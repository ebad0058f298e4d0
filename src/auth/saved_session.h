// The saved session: the user name and refresh token of the last successful sign-in or refresh,
// in "auth.json" in the local data folder: the 16-byte line "BRIVANTA-DPAPI1\n", then the
// protected JSON text {"username","refresh_token"}. No operation reports an error to its caller.
#pragma once
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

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

class SessionStore {
 public:
  SessionStore(std::function<std::optional<std::filesystem::path>()> auth_file, platform::DataProtection& protection);

  std::optional<StoredAuthV1> load() const;
  // Replaces the file whole: a temporary file (0600) written, synced and renamed over
  // "auth.json", in a folder of mode 0700. Saves are serialised; a failure leaves the earlier
  // file as it was.
  void save(const StoredAuthV1& auth) const;
  void clear() const;

  std::optional<std::filesystem::path> path() const { return auth_file_(); }

 private:
  std::function<std::optional<std::filesystem::path>()> auth_file_;
  platform::DataProtection& protection_;
};

// "Brivanta/auth.json" in the local application-data folder; none when it is unknown.
std::optional<std::filesystem::path> auth_file_path();

// The program's store: auth_file_path() protected with the system's data protection.
SessionStore& system_session_store();

}  // namespace brivanta::auth
