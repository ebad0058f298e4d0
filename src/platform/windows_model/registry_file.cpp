// The file-backed hive. Layout of the file:
//   {"HKEY_CURRENT_USER": NODE, "HKEY_LOCAL_MACHINE": NODE}
//   NODE = {"values": [{"name", "type": "REG_SZ"|"REG_DWORD", "data"}...], "keys": [{"name", ...NODE}...]}
// Subkeys are kept in name order (as the registry enumerates them), values in the order they
// were first set. A file that cannot be read as such a hive is left alone: reads find nothing
// in it and changes fail, so a damaged hive is never overwritten by an empty one.

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <sstream>
#include <system_error>

#include "platform/windows_model/registry.h"
#include "support/fd_io.h"
#include "support/text.h"

namespace brivanta::platform::windows_model {
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

std::string fold(std::string_view s) {
  return ascii_lower(s);
}

bool same_name(std::string_view a, std::string_view b) {
  return a.size() == b.size() && fold(a) == fold(b);
}

const char* root_name(RegistryRoot root) {
  return root == RegistryRoot::CurrentUser ? "HKEY_CURRENT_USER" : "HKEY_LOCAL_MACHINE";
}

std::expected<std::vector<std::string>, std::string> split_key(std::string_view key) {
  std::vector<std::string> parts;
  if (key.empty()) return parts;
  size_t start = 0;
  while (true) {
    size_t end = key.find('\\', start);
    std::string_view part = key.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (part.empty()) return std::unexpected("invalid key path: " + std::string(key));
    parts.emplace_back(part);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return parts;
}

bool valid_node(const json& node, int depth = 0) {
  if (depth > 512 || !node.is_object()) return false;
  if (auto v = node.find("values"); v != node.end()) {
    if (!v->is_array()) return false;
    for (const auto& value : *v) {
      if (!value.is_object() || !value.contains("name") || !value["name"].is_string() || !value.contains("type"))
        return false;
      const json& type = value["type"];
      const json& data = value.contains("data") ? value["data"] : json();
      if (type == "REG_SZ" ? !data.is_string()
                           : type != "REG_DWORD" || !data.is_number_unsigned() || data.get<uint64_t>() > UINT32_MAX)
        return false;
    }
  }
  if (auto k = node.find("keys"); k != node.end()) {
    if (!k->is_array()) return false;
    for (const auto& sub : *k) {
      if (!sub.is_object() || !sub.contains("name") || !sub["name"].is_string() || !valid_node(sub, depth + 1))
        return false;
    }
  }
  return true;
}

// The whole hive; a missing file is an empty hive.
std::expected<json, std::string> load_hive(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::error_code ec;
    if (!fs::exists(path, ec) && !ec) return json::object();
    return std::unexpected("cannot read the registry file: " + errno_text(errno));
  }
  std::ostringstream text;
  text << in.rdbuf();
  json hive = json::parse(text.str(), nullptr, false);
  if (hive.is_discarded() || !hive.is_object()) return std::unexpected(std::string("the registry file is damaged"));
  for (const auto& [name, node] : hive.items()) {
    if (!valid_node(node)) return std::unexpected(std::string("the registry file is damaged"));
  }
  return hive;
}

std::expected<void, std::string> store_hive(const fs::path& path, const json& hive) {
  std::string text;
  try {
    text = hive.dump(1);
  } catch (const json::exception&) {
    return std::unexpected(std::string("a name or value is not valid UTF-8"));
  }
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  if (ec) return std::unexpected("cannot create the registry folder: " + ec.message());
  if (auto written = replace_file(path, text); !written)
    return std::unexpected("cannot write the registry file: " + errno_text(written.error()));
  return {};
}

json* find_child(json& node, std::string_view name) {
  auto it = node.find("keys");
  if (it == node.end()) return nullptr;
  for (auto& sub : *it) {
    if (same_name(sub["name"].get_ref<const std::string&>(), name)) return &sub;
  }
  return nullptr;
}

const json* find_child(const json& node, std::string_view name) {
  return find_child(const_cast<json&>(node), name);
}

const json* find_key(const json& hive, RegistryRoot root, const std::vector<std::string>& parts) {
  static const json empty_root = json::object();
  auto it = hive.find(root_name(root));
  if (it == hive.end()) return parts.empty() ? &empty_root : nullptr;  // a root always exists
  const json* node = &*it;
  for (const auto& part : parts) {
    node = find_child(*node, part);
    if (!node) return nullptr;
  }
  return node;
}

json& root_node(json& hive, RegistryRoot root) {
  json& node = hive[root_name(root)];
  if (!node.is_object()) node = json::object();
  return node;
}

json* find_value(json& node, std::string_view name) {
  auto it = node.find("values");
  if (it == node.end()) return nullptr;
  for (auto& v : *it) {
    if (same_name(v["name"].get_ref<const std::string&>(), name)) return &v;
  }
  return nullptr;
}

RegistryValue value_of(const json& v) {
  if (v["type"] == "REG_SZ") return v["data"].get<std::string>();
  return static_cast<uint32_t>(v["data"].get<uint64_t>());
}

// Removes the entry named `name` (any case) from a list of keys or values; false when none is.
bool erase_named(json& list, std::string_view name) {
  auto it = std::find_if(list.begin(), list.end(),
                         [&](const json& e) { return same_name(e["name"].get_ref<const std::string&>(), name); });
  if (it == list.end()) return false;
  list.erase(it);
  return true;
}

}  // namespace

FileRegistry::FileRegistry(std::function<std::optional<fs::path>()> hive_file) : hive_file_(std::move(hive_file)) {}

std::expected<void, std::string> FileRegistry::create_key(RegistryRoot root, std::string_view key) {
  auto parts = split_key(key);
  if (!parts) return std::unexpected(parts.error());
  auto path = hive_file_();
  if (!path) return std::unexpected(std::string("no local data folder"));
  std::lock_guard lock(mutex_);
  auto hive = load_hive(*path);
  if (!hive) return std::unexpected(hive.error());
  json* node = &root_node(*hive, root);
  bool changed = false;
  for (const auto& part : *parts) {
    json* child = find_child(*node, part);
    if (!child) {
      json& keys = (*node)["keys"];
      if (!keys.is_array()) keys = json::array();
      const std::string folded = fold(part);
      auto at = std::find_if(keys.begin(), keys.end(),
                             [&](const json& k) { return fold(k["name"].get_ref<const std::string&>()) > folded; });
      at = keys.insert(at, json{{"name", part}, {"values", json::array()}, {"keys", json::array()}});
      child = &*at;
      changed = true;
    }
    node = child;
  }
  if (!changed) return {};
  return store_hive(*path, *hive);
}

bool FileRegistry::key_exists(RegistryRoot root, std::string_view key) const {
  return subkeys(root, key).has_value();
}

std::expected<bool, std::string> FileRegistry::delete_key_tree(RegistryRoot root, std::string_view key) {
  auto parts = split_key(key);
  if (!parts) return std::unexpected(parts.error());
  if (parts->empty()) return std::unexpected(std::string("a root key cannot be deleted"));
  auto path = hive_file_();
  if (!path) return std::unexpected(std::string("no local data folder"));
  std::lock_guard lock(mutex_);
  auto hive = load_hive(*path);
  if (!hive) return std::unexpected(hive.error());
  const std::string last = parts->back();
  parts->pop_back();
  json* parent = const_cast<json*>(find_key(*hive, root, *parts));
  if (!parent || !parent->contains("keys")) return false;
  if (!erase_named((*parent)["keys"], last)) return false;
  if (auto stored = store_hive(*path, *hive); !stored) return std::unexpected(stored.error());
  return true;
}

std::expected<void, std::string> FileRegistry::set_value(RegistryRoot root, std::string_view key, std::string_view name,
                                                         const RegistryValue& value) {
  auto parts = split_key(key);
  if (!parts) return std::unexpected(parts.error());
  auto path = hive_file_();
  if (!path) return std::unexpected(std::string("no local data folder"));
  std::lock_guard lock(mutex_);
  auto hive = load_hive(*path);
  if (!hive) return std::unexpected(hive.error());
  root_node(*hive, root);
  json* node = const_cast<json*>(find_key(*hive, root, *parts));
  if (!node) return std::unexpected("key not found: " + std::string(key));
  json entry = std::holds_alternative<std::string>(value)
                   ? json{{"name", name}, {"type", "REG_SZ"}, {"data", std::get<std::string>(value)}}
                   : json{{"name", name}, {"type", "REG_DWORD"}, {"data", std::get<uint32_t>(value)}};
  if (json* existing = find_value(*node, name)) {
    entry["name"] = (*existing)["name"];  // the name keeps the case it was first written with
    *existing = std::move(entry);
  } else {
    json& values = (*node)["values"];
    if (!values.is_array()) values = json::array();
    values.push_back(std::move(entry));
  }
  return store_hive(*path, *hive);
}

namespace {

// Runs `use` on the node of `key` under the hive's lock; none when the key's name is invalid, there
// is no hive file, it cannot be read, or the key does not exist.
template <class Use>
auto read_key_node(const std::function<std::optional<fs::path>()>& hive_file, std::mutex& mutex, RegistryRoot root,
                   std::string_view key, Use use) -> std::optional<decltype(use(std::declval<const json&>()))> {
  auto parts = split_key(key);
  auto path = hive_file();
  if (!parts || !path) return std::nullopt;
  std::lock_guard lock(mutex);
  auto hive = load_hive(*path);
  if (!hive) return std::nullopt;
  const json* node = find_key(*hive, root, *parts);
  if (!node) return std::nullopt;
  return use(*node);
}

}  // namespace

std::optional<RegistryValue> FileRegistry::get_value(RegistryRoot root, std::string_view key,
                                                     std::string_view name) const {
  auto value = read_key_node(hive_file_, mutex_, root, key, [&](const json& node) -> std::optional<RegistryValue> {
    const json* v = find_value(const_cast<json&>(node), name);
    if (!v) return std::nullopt;
    return value_of(*v);
  });
  return value ? *value : std::nullopt;
}

std::expected<bool, std::string> FileRegistry::delete_value(RegistryRoot root, std::string_view key,
                                                            std::string_view name) {
  auto parts = split_key(key);
  if (!parts) return std::unexpected(parts.error());
  auto path = hive_file_();
  if (!path) return std::unexpected(std::string("no local data folder"));
  std::lock_guard lock(mutex_);
  auto hive = load_hive(*path);
  if (!hive) return std::unexpected(hive.error());
  json* node = const_cast<json*>(find_key(*hive, root, *parts));
  if (!node || !node->contains("values")) return false;
  if (!erase_named((*node)["values"], name)) return false;
  if (auto stored = store_hive(*path, *hive); !stored) return std::unexpected(stored.error());
  return true;
}

std::optional<std::vector<std::string>> FileRegistry::subkeys(RegistryRoot root, std::string_view key) const {
  return read_key_node(hive_file_, mutex_, root, key, [](const json& node) {
    std::vector<std::string> names;
    if (auto it = node.find("keys"); it != node.end()) {
      for (const auto& k : *it) names.push_back(k["name"].get<std::string>());
    }
    return names;
  });
}

std::optional<std::vector<std::pair<std::string, RegistryValue>>> FileRegistry::values(RegistryRoot root,
                                                                                       std::string_view key) const {
  return read_key_node(hive_file_, mutex_, root, key, [](const json& node) {
    std::vector<std::pair<std::string, RegistryValue>> out;
    if (auto it = node.find("values"); it != node.end()) {
      for (const auto& v : *it) out.emplace_back(v["name"].get<std::string>(), value_of(v));
    }
    return out;
  });
}

}  // namespace brivanta::platform::windows_model
