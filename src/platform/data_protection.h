// Protecting small secrets at rest for the current user, as the Windows data-protection API does
// for the saved session. Linux: AES-256-GCM under a random per-user key kept in a key file (0600,
// in a 0700 folder) that is created on first use (linux/data_protection_linux.cpp). A blob made
// with one key never opens with another, so a file copied from another user's profile reads as
// nothing.
#pragma once
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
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

// Protection under the key in `key_file`, created (with its folder) when missing. The path is
// asked for on every call, so it follows changes of the user's folders.
std::unique_ptr<DataProtection> key_file_data_protection(
    std::function<std::optional<std::filesystem::path>()> key_file);

// The current user's protection: the key file "keys/data-protection.key" in the local data folder.
DataProtection& system_data_protection();

}  // namespace brivanta::platform
