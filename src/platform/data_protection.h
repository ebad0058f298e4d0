// Protecting small secrets at rest for the current user, as the Windows data-protection API does
// for the saved session. Linux: AES-256-GCM under a random per-user key
// (linux/data_protection_linux.cpp). The key is kept in the desktop's Secret Service when one
// runs with its keyring unlocked, else in a key file (0600, in a 0700 folder) created on first
// use; a key file found while the Secret Service answers is moved there. A blob made with one key
// never opens with another, so a file copied from another user's profile reads as nothing.
#pragma once
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace brivanta::platform {

class DataProtection {
 public:
  virtual ~DataProtection() = default;
  // The protected form of `plain`; fails with a description when no key can be had.
  virtual std::expected<std::vector<unsigned char>, std::string> protect(std::span<const unsigned char> plain) = 0;
  // The plain bytes of a blob made by protect with the same key; fails for anything else.
  virtual std::expected<std::vector<unsigned char>, std::string> unprotect(std::span<const unsigned char> blob) = 0;
};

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

// The current user's protection: the Secret Service's key "data-protection-v1", with the key
// file "keys/data-protection.key" in the local data folder where none answers.
DataProtection& system_data_protection();

}  // namespace brivanta::platform
