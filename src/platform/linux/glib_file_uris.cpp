#include "platform/linux/glib_file_uris.h"

#include <glib.h>

#include <memory>

namespace brivanta::platform {

namespace {

using GText = std::unique_ptr<gchar, decltype(&g_free)>;

bool is_file_uri(const char* uri) {
  return g_ascii_strncasecmp(uri, "file:", 5) == 0;
}

// "file://host/…" names a file of this computer only without a host or with "localhost".
bool names_this_computer(const gchar* host) {
  return host == nullptr || *host == '\0' || g_ascii_strcasecmp(host, "localhost") == 0;
}

}  // namespace

std::vector<std::string> local_paths_of_uris(const char* const* uris) {
  std::vector<std::string> paths;
  if (!uris) return paths;
  for (const char* const* u = uris; *u; ++u) {
    gchar* host_out = nullptr;
    GText file(g_filename_from_uri(*u, &host_out, nullptr), g_free);
    GText host(host_out, g_free);
    if (file && names_this_computer(host.get())) {
      GText shown(g_filename_display_name(file.get()), g_free);
      paths.emplace_back(shown.get());
    } else if (is_file_uri(*u)) {
      // A file address of another computer (or none at all) stays as written, which names no
      // local path: the grant refuses it by name instead of reading a local file of that path.
      GText shown(g_utf8_make_valid(*u, -1), g_free);
      paths.emplace_back(shown.get());
    }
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
