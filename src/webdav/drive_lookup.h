// Drive lookup and Graph path encoding, shared by the WebDAV server and the Office upload.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "support/percent.h"
#include "webdav/state.h"

namespace brivanta::webdav {

// `text` with every byte of DAV_PATH_ENCODE_SET written as "%XX" (upper-case hex).
std::string dav_percent_encode(std::string_view text);

// Each '/'-separated segment percent-encoded, the separators kept (empty segments survive). A
// path-addressed Graph URL reads ':' as the end of the path ("root:/a:/children"), so here, unlike
// in hrefs and file names, ':' is encoded too: a name holding one reaches Graph as a name.
std::string encode_graph_path(std::string_view path);

// A drive id that can stand unencoded inside a Graph URL path: not empty and without '/', '?',
// '#', '%' or white space, so it cannot reach another resource than the drive it names.
bool drive_id_is_safe(std::string_view drive_id);

// The drive id for a slug of `state.drives`, else the text itself when it cannot be a slug
// (trimmed of Unicode white space), else none. An id that could leave its drive in a URL
// (see drive_id_is_safe) is never returned.
std::optional<std::string> resolve_drive_id(const WebDavState& state, std::string_view slug);

// The bytes of `text` before `position`; none when the position lies past the end or inside a
// multi-byte character.
std::optional<std::string> slice_web_url_value(std::string_view text, std::size_t position);

}  // namespace brivanta::webdav
