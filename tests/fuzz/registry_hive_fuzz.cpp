// The file-backed registry hive read from whatever bytes the file holds: every read answers or
// finds nothing, a damaged file refuses every change and is never rewritten, and a hive that
// reads takes a change and keeps everything it held besides.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/fuzz_target.h"
#include "platform/windows_model/registry.h"
#include "support/text.h"

namespace {

namespace fs = std::filesystem;
using namespace brivanta::platform::windows_model;
using brivanta::fuzz::require;

// A folder of this process's own, removed when it ends normally (by the static's destructor: a
// handler registered while the static is built would run after the path itself is destroyed).
struct HiveFolder {
  fs::path dir = fs::temp_directory_path() / ("brivanta-fuzz-hive-" + std::to_string(::getpid()));
  HiveFolder() { fs::create_directories(dir); }
  ~HiveFolder() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  HiveFolder(const HiveFolder&) = delete;
  HiveFolder& operator=(const HiveFolder&) = delete;
};

const fs::path& hive_folder() {
  static const HiveFolder folder;
  return folder.dir;
}

void write(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

using Listing = std::map<std::string, std::vector<std::pair<std::string, RegistryValue>>>;

// Every key reachable from `key`, a few levels deep, with its values.
void walk(const Registry& registry, RegistryRoot root, const std::string& key, int depth, Listing& out) {
  const auto names = registry.subkeys(root, key);
  const auto values = registry.values(root, key);
  require(names.has_value() == values.has_value(), "a key that opens lists both its subkeys and its values");
  if (!names) return;
  require(registry.key_exists(root, key), "a key that lists subkeys exists");
  for (const auto& [name, value] : *values) {
    require(registry.get_value(root, key, name).has_value(), "a listed value can be read by its name");
  }
  out.emplace(key, *values);
  if (depth == 0) return;
  for (const auto& name : *names) {
    if (name.empty() || name.find('\\') != std::string::npos) continue;  // not the name of one key
    walk(registry, root, key.empty() ? name : key + "\\" + name, depth - 1, out);
  }
}

Listing listing(const Registry& registry) {
  Listing out;
  walk(registry, RegistryRoot::CurrentUser, "", 3, out);
  return out;
}

}  // namespace

BRIVANTA_FUZZ_TARGET(registry_hive) {
  const fs::path file = hive_folder() / "registry.json";
  write(file, input);
  FileRegistry registry([&file] { return std::optional<fs::path>(file); });

  const bool readable = registry.subkeys(RegistryRoot::CurrentUser, "").has_value();
  const Listing before = listing(registry);
  Listing machine;
  walk(registry, RegistryRoot::LocalMachine, "", 3, machine);

  const auto created = registry.create_key(RegistryRoot::CurrentUser, "Software\\Brivanta\\Fuzz");
  if (!readable) {
    require(!created, "a damaged hive refuses a change");
    require(read(file) == input, "a damaged hive is left as it was");
    return;
  }
  require(created.has_value(), "a hive that reads takes a new key");
  const auto set = registry.set_value(RegistryRoot::CurrentUser, "Software\\Brivanta\\Fuzz", "Name", std::string("é"));
  require(set.has_value(), "a new key takes a value");
  const auto value = registry.get_value(RegistryRoot::CurrentUser, "software\\brivanta\\fuzz", "NAME");
  require(value && std::get<std::string>(*value) == "é", "the value reads back, names without regard to case");
  const auto removed = registry.delete_key_tree(RegistryRoot::CurrentUser, "Software\\Brivanta\\Fuzz");
  require(removed && *removed, "the new key can be removed");
  const Listing after = listing(registry);
  for (const auto& [key, values] : before) {
    if (brivanta::ascii_lower(key).starts_with("software\\brivanta\\fuzz"))
      continue;  // the key this run made and removed
    auto it = after.find(key);
    require(it != after.end() && it->second == values, "a change keeps every other key and value");
  }
}
