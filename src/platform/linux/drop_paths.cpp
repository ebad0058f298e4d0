#include "platform/linux/drop_paths.h"

#include <glib.h>

#include <memory>

namespace brivanta::platform {

std::vector<std::string> local_paths_of_uris(const char* const* uris) {
  std::vector<std::string> paths;
  if (!uris) return paths;
  for (const char* const* u = uris; *u; ++u) {
    std::unique_ptr<gchar, decltype(&g_free)> file(g_filename_from_uri(*u, nullptr, nullptr), g_free);
    if (!file) continue;
    std::unique_ptr<gchar, decltype(&g_free)> shown(g_filename_display_name(file.get()), g_free);
    paths.emplace_back(shown.get());
  }
  return paths;
}

std::vector<std::string> local_paths_of_uri_list(std::string_view text) {
  const std::string terminated(text);
  std::unique_ptr<gchar*, decltype(&g_strfreev)> uris(g_uri_list_extract_uris(terminated.c_str()), g_strfreev);
  return local_paths_of_uris(uris.get());
}

std::vector<std::string> local_paths_of_copied_files(std::string_view text) {
  const auto end = text.find('\n');
  std::string_view action = text.substr(0, end);
  if (action.ends_with('\r')) action.remove_suffix(1);
  if (action != "copy" && action != "cut") return {};
  if (end == std::string_view::npos) return {};
  return local_paths_of_uri_list(text.substr(end + 1));
}

}  // namespace brivanta::platform
