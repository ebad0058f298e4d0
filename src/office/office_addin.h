// The Office add-in's configuration file, and its installation and registration for Word, Excel
// and PowerPoint under the current user.
#pragma once
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/office_addin_registration.h"

namespace brivanta::office {

inline constexpr std::string_view ADDIN_FILE_NAME = "Brivanta.OfficeAddin.dll";
inline constexpr std::string_view ADDIN_DEV_FOLDER = "../office-addin/bin/Release/net48";
// The registration's answer when no add-in library is found.
inline constexpr std::string_view NO_ADDIN_LIBRARY = "DLL do add-in não encontrada (bundle/dev)";

struct OfficeConfig {
  bool add_button = false;
  bool intercept_save = false;
  bool lockdown = false;
};

// {"addButton":…,"interceptSave":…,"lockdown":…} with no blank and no line feed.
std::string office_config_text(const OfficeConfig& config);

// Writes "Brivanta/office-config.json" below `local_data` (the local application-data folder),
// replacing the whole file. "sem local_data_dir" without that folder, else the I/O error's text.
std::expected<void, std::string> set_office_config(const OfficeConfig& config,
                                                   const std::optional<std::filesystem::path>& local_data);
// The same in the current user's local application-data folder.
std::expected<void, std::string> set_office_config(const OfficeConfig& config);

// The first regular file named exactly "Brivanta.OfficeAddin.dll" in `folder` or below it, down
// to `depth` - 1 levels: a folder's files before its sub-folders, sub-folders depth-first, each
// folder's entries in name order. None at depth 0.
std::optional<std::filesystem::path> find_addin_dll(const std::filesystem::path& folder, int depth);

// "office-addin" in the local data folder below `local_data`; none without it.
std::optional<std::filesystem::path> addin_install_root(const std::optional<std::filesystem::path>& local_data);

// The library as the desktop host's project folder on the build machine leaves it:
// `project_folder` / "../office-addin/bin/Release/net48" / "Brivanta.OfficeAddin.dll".
std::filesystem::path development_addin_library(const std::filesystem::path& project_folder);

// What a registration reads of its surroundings.
struct AddinEnvironment {
  // The system's registration of Office add-ins; none where no Office application loads one.
  platform::OfficeAddinRegistration* registration = nullptr;
  // The shell's resource folder, searched first; this desktop shell reports none.
  std::optional<std::filesystem::path> resource_dir;
  // The library as the build machine's project leaves it; none when this build names no
  // project folder.
  std::optional<std::filesystem::path> development_library;
  std::optional<std::filesystem::path> local_data;  // the local application-data folder
  std::string version;                              // the program's version text
};
AddinEnvironment default_addin_environment();

// `active` true: installs the library found in the resource folder (or the development location)
// into "office-addin/{version}" when newer, registers it through `env.registration` and removes
// the other version folders. `active` false: removes the registration and leaves the files.
// Without a registration on this system: NO_ADDIN_LIBRARY when `active`, else nothing.
std::expected<void, std::string> office_set_registration(bool active, const AddinEnvironment& env);

}  // namespace brivanta::office
