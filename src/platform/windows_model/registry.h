// The Windows registry as the Windows models use it: keys under two roots, holding string and
// 32-bit number values. Key paths are separated by "\"; key and value names compare without
// regard to ASCII case and keep the case they were created with; the empty value name is the
// key's default value. The models are built and tested over a hive kept in a file
// (registry_file.cpp); no Linux code path reads or writes a registry.
#pragma once
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace brivanta::platform::windows_model {

enum class RegistryRoot { CurrentUser, LocalMachine };

// A string (REG_SZ) or a 32-bit number (REG_DWORD).
using RegistryValue = std::variant<std::string, uint32_t>;

class Registry {
 public:
  virtual ~Registry() = default;

  // Opens `key`, creating it and every missing level above it.
  virtual std::expected<void, std::string> create_key(RegistryRoot root, std::string_view key) = 0;
  virtual bool key_exists(RegistryRoot root, std::string_view key) const = 0;
  // Removes `key` with everything below it; answers whether it existed. The root itself cannot go.
  virtual std::expected<bool, std::string> delete_key_tree(RegistryRoot root, std::string_view key) = 0;

  // Sets a value of an existing key, replacing a value of the same name whatever its type.
  virtual std::expected<void, std::string> set_value(RegistryRoot root, std::string_view key, std::string_view name,
                                                     const RegistryValue& value) = 0;
  // None when the key or the value is missing.
  virtual std::optional<RegistryValue> get_value(RegistryRoot root, std::string_view key,
                                                 std::string_view name) const = 0;
  // Answers whether the value existed.
  virtual std::expected<bool, std::string> delete_value(RegistryRoot root, std::string_view key,
                                                        std::string_view name) = 0;

  // Names of the key's direct subkeys, in name order; none when the key cannot be opened.
  virtual std::optional<std::vector<std::string>> subkeys(RegistryRoot root, std::string_view key) const = 0;
  // The key's values in the order they were first set; none when the key cannot be opened.
  virtual std::optional<std::vector<std::pair<std::string, RegistryValue>>> values(RegistryRoot root,
                                                                                   std::string_view key) const = 0;
};

// A hive kept in one JSON file, read on every call and replaced whole (temporary file, sync,
// rename) on every change; changes of one instance are serialised. The path is asked for on
// every call; none makes every change fail and every key missing.
class FileRegistry final : public Registry {
 public:
  explicit FileRegistry(std::function<std::optional<std::filesystem::path>()> hive_file);

  std::expected<void, std::string> create_key(RegistryRoot root, std::string_view key) override;
  bool key_exists(RegistryRoot root, std::string_view key) const override;
  std::expected<bool, std::string> delete_key_tree(RegistryRoot root, std::string_view key) override;
  std::expected<void, std::string> set_value(RegistryRoot root, std::string_view key, std::string_view name,
                                             const RegistryValue& value) override;
  std::optional<RegistryValue> get_value(RegistryRoot root, std::string_view key, std::string_view name) const override;
  std::expected<bool, std::string> delete_value(RegistryRoot root, std::string_view key,
                                                std::string_view name) override;
  std::optional<std::vector<std::string>> subkeys(RegistryRoot root, std::string_view key) const override;
  std::optional<std::vector<std::pair<std::string, RegistryValue>>> values(RegistryRoot root,
                                                                           std::string_view key) const override;

 private:
  std::function<std::optional<std::filesystem::path>()> hive_file_;
  mutable std::mutex mutex_;
};

}  // namespace brivanta::platform::windows_model
