// The Office add-in's configuration file, and its installation and registration for Word, Excel
// and PowerPoint under the current user.
#pragma once
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/registry.h"

namespace brivanta::office {

inline constexpr std::string_view ADDIN_FILE_NAME = "Brivanta.OfficeAddin.dll";
inline constexpr std::string_view ADDIN_CLSID = "{F7A3C1E2-9B4D-4E6A-8C1F-2D3E4F5A6B7C}";
inline constexpr std::string_view ADDIN_PROGID = "Brivanta.OfficeAddin";
inline constexpr std::string_view ADDIN_CLASS = "Brivanta.OfficeAddin.Connect";
inline constexpr std::string_view ADDIN_DESCRIPTION = "Brivanta Office Add-in";
inline constexpr std::string_view ADDIN_ASSEMBLY =
    "Brivanta.OfficeAddin, Version=1.0.0.0, Culture=neutral, PublicKeyToken=null";
inline constexpr std::string_view ADDIN_RUNTIME_VERSION = "v4.0.30319";
inline constexpr std::string_view ADDIN_DEV_FOLDER = "../office-addin/bin/Release/net48";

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

// "file:///" and the path with every "\" as "/", nothing percent-encoded; a path that starts at
// the file-system root ("/home/…") gives "file:///home/…".
std::string file_url_from_path(const std::filesystem::path& path);

// The library as the desktop host's project folder on the build machine leaves it:
// `project_folder` / "../office-addin/bin/Release/net48" / "Brivanta.OfficeAddin.dll".
std::filesystem::path development_addin_library(const std::filesystem::path& project_folder);

// "Addins {app}: {error}".
std::string addins_key_error(std::string_view app, std::string_view error);

// $SystemRoot, or "C:\Windows" when it is missing or not valid UTF-8.
std::string system_root_folder();

// What a registration reads of its surroundings.
struct AddinEnvironment {
  platform::Registry* registry = nullptr;
  // The shell's resource folder, searched first; this desktop shell reports none.
  std::optional<std::filesystem::path> resource_dir;
  // The library as the build machine's project leaves it; none when this build names no
  // project folder.
  std::optional<std::filesystem::path> development_library;
  std::optional<std::filesystem::path> local_data;  // the local application-data folder
  std::string version;                              // the program's version text
  std::string system_root;                          // see system_root_folder()
};
AddinEnvironment default_addin_environment();

// `active` true: installs the library found in the resource folder (or the development location)
// into "office-addin/{version}" when newer, registers it (CLSID, InprocServer32, ProgID, class
// keys, then the Addins keys of Word, Excel and PowerPoint, in that order) and removes the other
// version folders. `active` false: removes those registry keys and leaves the files.
std::expected<void, std::string> office_set_registration(bool active, const AddinEnvironment& env);

}  // namespace brivanta::office
