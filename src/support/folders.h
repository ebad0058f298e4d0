// The per-user folders the program keeps its files in. Linux: the XDG base folders, read from
// the environment on every call so that tests can point them at temporary folders.
#pragma once
#include <filesystem>
#include <optional>

namespace brivanta {

// $HOME, or the home folder of the user's account.
std::optional<std::filesystem::path> home_dir();

// $XDG_DATA_HOME or ~/.local/share: stands for the local application-data folder.
std::optional<std::filesystem::path> local_app_data_dir();
// $XDG_CONFIG_HOME or ~/.config: stands for the roaming application-data folder.
std::optional<std::filesystem::path> roaming_app_data_dir();
// $XDG_CACHE_HOME or ~/.cache.
std::optional<std::filesystem::path> cache_dir();
// $XDG_RUNTIME_DIR, or a private folder under /tmp named after the user id.
std::optional<std::filesystem::path> runtime_dir();

enum class UserFolder { Downloads, Desktop, Documents, Pictures };
// The user's special folders (xdg-user-dirs), with the usual English names as fallback.
std::optional<std::filesystem::path> user_folder(UserFolder which);

}  // namespace brivanta
