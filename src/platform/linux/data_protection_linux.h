// The Linux data protection: AES-256-GCM under a random per-user key, kept in the desktop's
// Secret Service (libsecret) when one answers, else in a key file.
#pragma once
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/data_protection.h"

namespace brivanta::platform {

// One secret text kept by the desktop outside the user's files. Linux: the Secret Service.
class SecretStore {
 public:
  enum class State {
    Found,        // `value` holds the secret
    Missing,      // the store answers, unlocked, and holds no such secret
    Locked,       // the store holds it, or would, behind a lock that only the user can open
    Unavailable,  // no store answers
  };
  struct Lookup {
    State state = State::Unavailable;
    std::string value;
  };
  virtual ~SecretStore() = default;
  virtual Lookup lookup() = 0;
  // Stores `value` in place of an earlier one; false when the store cannot take it.
  virtual bool store(std::string_view value) = 0;
};

// The secret named `key_name` in the default keyring of the Secret Service already running on
// the session bus. It never starts a service, creates or unlocks a keyring, or shows a prompt.
std::unique_ptr<SecretStore> secret_service_store(std::string key_name);

// Protection under a key kept in `secrets` when it answers, else in `key_file`, created (with its
// folder) when missing. The path is asked for on every call, so it follows changes of the user's
// folders. While `secrets` is locked, an existing key file is used and none is created: the
// locked keyring may hold the key that sealed the blobs.
std::unique_ptr<DataProtection> key_file_data_protection(std::function<std::optional<std::filesystem::path>()> key_file,
                                                         SecretStore* secrets = nullptr);

}  // namespace brivanta::platform
