#include "office/office_addin.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "brivanta/build_config.h"
#include "support/fd_io.h"
#include "support/folders.h"
#include "support/json_text.h"
#include "support/text.h"

namespace brivanta::office {

namespace fs = std::filesystem;
namespace {

// Folders below a version folder that a removal goes into; deeper ones stay.
constexpr int MAX_REMOVAL_DEPTH = 64;

// Something can be read at `path` (links followed).
bool has_metadata(const fs::path& path) {
  std::error_code ec;
  const auto st = fs::status(path, ec);
  return !ec && fs::exists(st);
}

std::optional<fs::file_time_type> write_time(const fs::path& path) {
  std::error_code ec;
  auto t = fs::last_write_time(path, ec);
  if (ec) return std::nullopt;
  return t;
}

// The copy keeps the source's last-write time, so that an unchanged source is not copied again.
std::expected<void, std::string> copy_if_newer(const fs::path& source, const fs::path& destination) {
  const auto source_time = write_time(source);
  if (!source_time) return {};  // nothing to compare: whatever is installed stays
  const auto destination_time = write_time(destination);
  if (destination_time && !(*source_time > *destination_time)) return {};
  std::error_code ec;
  fs::copy_file(source, destination, fs::copy_options::overwrite_existing, ec);
  if (ec) {
    if (write_time(destination)) return {};  // an earlier copy is in place: register that one
    return std::unexpected("copiar DLL: " + ec.message());
  }
  std::error_code ignored;
  fs::last_write_time(destination, *source_time, ignored);
  return {};
}

// Removes the entry `name` of the open folder `dir`: a link or a file itself, a folder with
// everything in it. Links are never followed: a folder is opened only if it still is one (not a
// link put in its place meanwhile), and each entry is removed relative to its own folder.
// Failures are ignored; `depth` bounds the open folders.
void remove_entry_at(int dir, const char* name, int depth) {
  if (::unlinkat(dir, name, 0) == 0 || (errno != EISDIR && errno != EPERM)) return;
  if (depth <= 0) return;
  {
    const FolderListing listing =
        open_listing(Fd(::openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)));
    if (!listing) return;
    std::vector<std::string> names;
    while (const dirent* e = ::readdir(listing.get())) {
      const std::string_view n = e->d_name;
      if (n != "." && n != "..") names.emplace_back(n);
    }
    for (const auto& n : names) remove_entry_at(::dirfd(listing.get()), n.c_str(), depth - 1);
  }
  (void)::unlinkat(dir, name, AT_REMOVEDIR);
}

// Removes every entry of the install root but the current version's folder: folders with their
// content, links themselves (never what they point to). A plain file is left, as a folder
// removal would fail on it. Failures are ignored.
void remove_other_versions(const fs::path& root, const std::string& version) {
  const FolderListing listing = open_listing(Fd(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)));
  if (!listing) return;
  const int dir = ::dirfd(listing.get());
  std::vector<std::string> others;
  while (const dirent* e = ::readdir(listing.get())) {
    const std::string_view n = e->d_name;
    if (n == "." || n == ".." || utf8_lossy(n) == version) continue;
    struct stat st {};
    if (::fstatat(dir, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(st.st_mode) || S_ISLNK(st.st_mode)) others.emplace_back(n);
  }
  for (const auto& n : others) remove_entry_at(dir, n.c_str(), MAX_REMOVAL_DEPTH);
}

}  // namespace

std::string office_config_text(const OfficeConfig& c) {
  return json_text(nlohmann::ordered_json{
      {"addButton", c.add_button}, {"interceptSave", c.intercept_save}, {"lockdown", c.lockdown}});
}

std::expected<void, std::string> set_office_config(const OfficeConfig& config,
                                                   const std::optional<fs::path>& local_data) {
  if (!local_data) return std::unexpected(std::string("sem local_data_dir"));
  const fs::path path = *local_data / "Brivanta" / "office-config.json";
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  if (ec) return std::unexpected(ec.message());
  // Replaced whole (the add-in never reads half a file) by a file only the user may read.
  if (auto written = replace_file(path, office_config_text(config)); !written)
    return std::unexpected(std::string(std::strerror(written.error())));
  return {};
}

std::expected<void, std::string> set_office_config(const OfficeConfig& config) {
  return set_office_config(config, local_app_data_dir());
}

std::optional<fs::path> find_addin_dll(const fs::path& folder, int depth) {
  if (depth <= 0) return std::nullopt;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return std::nullopt;
  std::vector<fs::path> entries;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    entries.push_back(it->path());
  }
  // The system lists a folder in no fixed order; name order makes the search repeatable.
  std::sort(entries.begin(), entries.end(),
            [](const fs::path& a, const fs::path& b) { return a.filename().native() < b.filename().native(); });
  std::vector<fs::path> folders;
  for (const auto& p : entries) {
    std::error_code type_ec;
    if (fs::is_regular_file(p, type_ec) && p.filename().native() == ADDIN_FILE_NAME) return p;
    if (fs::is_directory(p, type_ec)) folders.push_back(p);
  }
  for (const auto& sub : folders) {
    if (auto found = find_addin_dll(sub, depth - 1)) return found;
  }
  return std::nullopt;
}

std::optional<fs::path> addin_install_root(const std::optional<fs::path>& local_data) {
  if (!local_data) return std::nullopt;
  return *local_data / "Brivanta" / "office-addin";
}

fs::path development_addin_library(const fs::path& project_folder) {
  return project_folder / ADDIN_DEV_FOLDER / ADDIN_FILE_NAME;
}

AddinEnvironment default_addin_environment() {
  AddinEnvironment env;
  env.registration = platform::system_office_addin_registration();
  env.local_data = local_app_data_dir();
  env.version = std::string(build::VERSION);
  return env;
}

std::expected<void, std::string> office_set_registration(bool active, const AddinEnvironment& env) {
  if (!env.registration) {
    // No Office application here loads the add-in, so no library of it exists to register.
    if (active) return std::unexpected(std::string(NO_ADDIN_LIBRARY));
    return {};
  }
  if (!active) {
    env.registration->remove();
    return {};
  }

  std::optional<fs::path> source;
  if (env.resource_dir) source = find_addin_dll(*env.resource_dir, 6);
  if (!source && env.development_library && has_metadata(*env.development_library)) source = env.development_library;
  if (!source) return std::unexpected(std::string(NO_ADDIN_LIBRARY));

  const auto root = addin_install_root(env.local_data);
  if (!root) return std::unexpected(std::string("LOCALAPPDATA indisponível"));
  const fs::path version_dir = *root / env.version;
  std::error_code ec;
  fs::create_directories(version_dir, ec);
  if (ec) return std::unexpected("criar pasta: " + ec.message());
  const fs::path installed = version_dir / ADDIN_FILE_NAME;
  if (auto copied = copy_if_newer(*source, installed); !copied) return copied;

  if (auto written = env.registration->add(installed); !written) return written;
  remove_other_versions(*root, env.version);
  return {};
}

}  // namespace brivanta::office
