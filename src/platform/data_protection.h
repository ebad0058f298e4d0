// Protecting small secrets at rest for the current user, as the Windows data-protection API does
// for the saved session. Linux: AES-256-GCM under a random per-user key
// (linux/data_protection_linux.h). The key is kept in the desktop's Secret Service when one
// runs with its keyring unlocked, else in a key file (0600, in a 0700 folder) created on first
// use; a key file found while the Secret Service answers is moved there. A blob made with one key
// never opens with another, so a file copied from another user's profile reads as nothing.
#pragma once
#include <expected>
#include <span>
#include <string>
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

// The current user's protection. Linux: the Secret Service's key "data-protection-v1", with the
// key file "keys/data-protection.key" in the local data folder where none answers.
DataProtection& system_data_protection();

}  // namespace brivanta::platform
