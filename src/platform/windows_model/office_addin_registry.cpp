/*
 * Writes and removes the add-in's registration below the current user through the Registry
 * interface. write_registration builds each key path from the add-in constants and creates every
 * key before setting its values. It stops at the first failure and returns its error, leaving the
 * keys already written in place. remove_registration deletes the same trees without checking
 * results, and RegistryOfficeAddin only forwards to these two.
 */
#include "platform/windows_model/office_addin_registry.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <utility>

#include "support/text.h"

namespace brivanta::platform::windows_model {

namespace fs = std::filesystem;

namespace {

constexpr RegistryRoot HKCU = RegistryRoot::CurrentUser;
// The applications that get an Addins key, in this order both when writing and when removing.
constexpr std::array<std::string_view, 3> OFFICE_APPS = {"Word", "Excel", "PowerPoint"};

std::string clsid_key() {
  return "Software\\Classes\\CLSID\\" + std::string(ADDIN_CLSID);
}
std::string class_key() {
  return "Software\\Classes\\" + std::string(ADDIN_PROGID);
}
std::string addins_key(std::string_view app) {
  return "Software\\Microsoft\\Office\\" + std::string(app) + "\\Addins\\" + std::string(ADDIN_PROGID);
}

// Fixes the root to the current user and prefixes creation errors on request; set passes the
// registry's error on unchanged.
class RegistryWriter {
 public:
  explicit RegistryWriter(Registry& registry) : registry_(registry) {}

  // Creates or opens `key`; a failure is "{prefix}: {error}", or the error alone without a prefix.
  std::expected<void, std::string> create(const std::string& key, std::string_view prefix = {}) {
    auto r = registry_.create_key(HKCU, key);
    if (r) return {};
    if (prefix.empty()) return std::unexpected(r.error());
    return std::unexpected(std::string(prefix) + ": " + r.error());
  }
  std::expected<void, std::string> set(const std::string& key, std::string_view name, RegistryValue value) {
    return registry_.set_value(HKCU, key, name, value);
  }

 private:
  Registry& registry_;
};

std::expected<void, std::string> write_registration(Registry& registry, const fs::path& installed,
                                                    const std::string& system_root) {
  RegistryWriter w(registry);
  const std::string clsid = clsid_key();
  const std::string inproc = clsid + "\\InprocServer32";
  const std::string progid = clsid + "\\ProgID";
  const std::string klass = class_key();
  const std::string klass_clsid = klass + "\\CLSID";
  using S = std::string;

  // The CLSID key's default value is the managed class name.
  if (auto r = w.create(clsid, "CLSID"); !r) return r;
  if (auto r = w.set(clsid, "", S(ADDIN_CLASS)); !r) return r;

  if (auto r = w.create(inproc, "InprocServer32"); !r) return r;
  // The default value points the in-process server at mscoree.dll, e.g.
  // "C:\Windows\System32\mscoree.dll"; CodeBase names the installed library as a file URL.
  const std::pair<std::string_view, std::string> inproc_values[] = {
      {"", system_root + "\\System32\\mscoree.dll"},
      {"ThreadingModel", "Both"},
      {"Class", S(ADDIN_CLASS)},
      {"Assembly", S(ADDIN_ASSEMBLY)},
      {"RuntimeVersion", S(ADDIN_RUNTIME_VERSION)},
      {"CodeBase", file_url_from_path(installed)},
  };
  // Values are set in the array's order, and the first failure returns.
  for (const auto& [name, data] : inproc_values) {
    if (auto r = w.set(inproc, name, data); !r) return r;
  }

  // These creations carry no prefix, so their failures come back as the registry's bare text.
  if (auto r = w.create(progid); !r) return r;
  if (auto r = w.set(progid, "", S(ADDIN_PROGID)); !r) return r;
  if (auto r = w.create(klass); !r) return r;
  if (auto r = w.set(klass, "", S(ADDIN_DESCRIPTION)); !r) return r;
  if (auto r = w.create(klass_clsid); !r) return r;
  if (auto r = w.set(klass_clsid, "", S(ADDIN_CLSID)); !r) return r;

  for (std::string_view app : OFFICE_APPS) {
    const std::string key = addins_key(app);
    // Created on the registry directly rather than through the writer, so the error reads "Addins
    // Word: …" via addins_key_error.
    if (auto r = registry.create_key(HKCU, key); !r) return std::unexpected(addins_key_error(app, r.error()));
    if (auto r = w.set(key, "FriendlyName", S("Brivanta")); !r) return r;
    if (auto r = w.set(key, "Description", S(ADDIN_DESCRIPTION)); !r) return r;
    // LoadBehavior is stored as a 32-bit number, while every other value here is a string.
    if (auto r = w.set(key, "LoadBehavior", uint32_t{3}); !r) return r;
  }
  return {};
}

// Addins keys go first, then the COM class keys. Each failure is ignored, so a partial or absent
// registration is removed as far as it exists.
void remove_registration(Registry& registry) {
  for (std::string_view app : OFFICE_APPS) (void)registry.delete_key_tree(HKCU, addins_key(app));
  (void)registry.delete_key_tree(HKCU, clsid_key());
  (void)registry.delete_key_tree(HKCU, class_key());
}

}  // namespace

std::string file_url_from_path(const fs::path& path) {
  std::string text = utf8_lossy(path.string());
  std::replace(text.begin(), text.end(), '\\', '/');
  // "file:///" stands before a drive letter; a path from the file-system root brings its own "/".
  if (text.starts_with('/')) return "file://" + text;
  return "file:///" + text;
}

std::string addins_key_error(std::string_view app, std::string_view error) {
  return "Addins " + std::string(app) + ": " + std::string(error);
}

std::string system_root_folder() {
  const char* value = std::getenv("SystemRoot");
  // The fallback covers both an unset variable and one whose bytes are not valid UTF-8.
  if (!value || !is_valid_utf8(value)) return "C:\\Windows";
  return value;
}

// Uses the system root fixed at construction, not the environment at call time.
std::expected<void, std::string> RegistryOfficeAddin::add(const fs::path& library) {
  return write_registration(registry_, library, system_root_);
}

void RegistryOfficeAddin::remove() {
  remove_registration(registry_);
}

}  // namespace brivanta::platform::windows_model
