// The user's GTK bookmarks file ($XDG_CONFIG_HOME/gtk-3.0/bookmarks): one place a line, "URI"
// or "URI LABEL", the URI ending at the first space. The edits touch only the lines of one URI
// and keep every other line byte for byte.
#pragma once
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace brivanta::platform {

// `text` with exactly one line for `uri`, "URI LABEL": an existing line of that URI stays where
// it is when it already reads so, otherwise the lines of that URI go and the new one is added at
// the end (a last line without its line feed gets one).
std::string with_bookmark(std::string_view text, std::string_view uri, std::string_view label);

// `text` without the lines of `uri`.
std::string without_bookmark(std::string_view text, std::string_view uri);

// $XDG_CONFIG_HOME/gtk-3.0/bookmarks (or ~/.config/…).
std::filesystem::path gtk_bookmarks_file();

// Rewrites `file` as `edit` answers for its text (empty when it does not exist). Nothing is
// written when the text stays the same. The new text goes to a temporary file beside the file
// (the link's target when `file` is a symbolic link), which then replaces it in one rename, so a
// reader or a crash never meets a half-written file; the file keeps its permissions.
std::expected<void, std::string> edit_text_file(const std::filesystem::path& file,
                                                const std::function<std::string(std::string_view)>& edit);

}  // namespace brivanta::platform
