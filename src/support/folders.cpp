#include "support/folders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <string>

namespace brivanta {
namespace fs = std::filesystem;

namespace {

// An XDG variable counts only when it holds an absolute path.
std::optional<fs::path> xdg(const char* var, const char* fallback_below_home) {
  if (const char* v = std::getenv(var); v && *v == '/') return fs::path(v);
  auto home = home_dir();
  if (!home) return std::nullopt;
  return *home / fallback_below_home;
}

// Reads XDG_<NAME>_DIR="$HOME/…" from user-dirs.dirs.
std::optional<fs::path> from_user_dirs(const std::string& key) {
  auto config = roaming_app_data_dir();
  auto home = home_dir();
  if (!config || !home) return std::nullopt;
  std::ifstream in(*config / "user-dirs.dirs");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(key + "=\"", 0) != 0) continue;
    std::string value = line.substr(key.size() + 2);
    if (value.empty() || value.back() != '"') return std::nullopt;
    value.pop_back();
    if (value.rfind("$HOME", 0) == 0) return *home / fs::path(value.substr(5)).relative_path();
    if (!value.empty() && value.front() == '/') return fs::path(value);
    return std::nullopt;
  }
  return std::nullopt;
}

// The folder's key in user-dirs.dirs and its name in the home folder when it has none.
struct UserFolderNames {
  const char* key;
  const char* fallback;
};

UserFolderNames names_of(UserFolder which) {
  switch (which) {
    case UserFolder::Downloads:
      return {"XDG_DOWNLOAD_DIR", "Downloads"};
    case UserFolder::Desktop:
      return {"XDG_DESKTOP_DIR", "Desktop"};
    case UserFolder::Documents:
      return {"XDG_DOCUMENTS_DIR", "Documents"};
    case UserFolder::Pictures:
      return {"XDG_PICTURES_DIR", "Pictures"};
  }
  return {"", ""};
}

}  // namespace

std::optional<fs::path> home_dir() {
  if (const char* h = std::getenv("HOME"); h && *h) return fs::path(h);
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && *pw->pw_dir) return fs::path(pw->pw_dir);
  return std::nullopt;
}

std::optional<fs::path> local_app_data_dir() {
  return xdg("XDG_DATA_HOME", ".local/share");
}
std::optional<fs::path> roaming_app_data_dir() {
  return xdg("XDG_CONFIG_HOME", ".config");
}
std::optional<fs::path> cache_dir() {
  return xdg("XDG_CACHE_HOME", ".cache");
}

std::optional<fs::path> runtime_dir() {
  if (const char* v = std::getenv("XDG_RUNTIME_DIR"); v && *v == '/') return fs::path(v);
  fs::path dir = fs::temp_directory_path() / ("brivanta-runtime-" + std::to_string(getuid()));
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
  struct stat st {};
  // Only a folder of our own that nobody else can enter will do.
  if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid() || (st.st_mode & 077) != 0)
    return std::nullopt;
  return dir;
}

std::optional<fs::path> user_folder(UserFolder which) {
  const auto [key, fallback] = names_of(which);
  if (auto p = from_user_dirs(key)) return p;
  auto home = home_dir();
  if (!home) return std::nullopt;
  return *home / fallback;
}

}  // namespace brivanta
