// The local paths of files dropped on a window, from the `text/uri-list` of the drop.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace brivanta::platform {

// Each "file:" URI of the list as a local file name, shown as UTF-8 (bytes that are not become
// U+FFFD), in list order. A "file:" URI with a host other than "localhost", or one that names no
// file, is kept as its own text (no local path, so no grant takes it); other URIs are left out.
std::vector<std::string> local_paths_of_uris(const char* const* uris);

// The same from the text of a `text/uri-list` (lines ended by CR LF, "#" lines are comments).
std::vector<std::string> local_paths_of_uri_list(std::string_view text);

// The same from the `x-special/gnome-copied-files` a file manager puts on the clipboard: a first
// line "copy" or "cut", then one URI a line.
std::vector<std::string> local_paths_of_copied_files(std::string_view text);

}  // namespace brivanta::platform
