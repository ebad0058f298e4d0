#include "platform/linux/file_dialog_places_gtk_bookmarks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <utility>
#include <vector>

#include "support/fd_io.h"
#include "support/folders.h"

namespace brivanta::platform {
namespace {

namespace fs = std::filesystem;

// The lines of `text`, each with its line feed (the last one may lack it).
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    const std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
    lines.push_back(text.substr(start, next - start));
    start = next;
  }
  return lines;
}

std::string_view uri_of(std::string_view line) {
  if (line.ends_with('\n')) line.remove_suffix(1);
  return line.substr(0, line.find(' '));
}

std::string error_text(std::string_view what, const fs::path& path, int error) {
  return std::string(what) + " " + path.string() + ": " + std::strerror(error);
}

}  // namespace

std::string with_bookmark(std::string_view text, std::string_view uri, std::string_view label) {
  const std::string line = std::string(uri) + " " + std::string(label) + "\n";
  const auto lines = lines_of(text);
  int own = 0;
  bool as_wanted = false;
  for (auto l : lines) {
    if (uri_of(l) != uri) continue;
    ++own;
    as_wanted = l == line;
  }
  if (own == 1 && as_wanted) return std::string(text);
  std::string out = without_bookmark(text, uri);
  if (!out.empty() && !out.ends_with('\n')) out += '\n';
  return out + line;
}

std::string without_bookmark(std::string_view text, std::string_view uri) {
  std::string out;
  for (auto l : lines_of(text)) {
    if (uri_of(l) != uri) out += l;
  }
  return out;
}

fs::path gtk_bookmarks_file() {
  fs::path config = roaming_app_data_dir().value_or(fs::path(".config"));
  return config / "gtk-3.0" / "bookmarks";
}

std::expected<void, std::string> edit_text_file(const fs::path& given,
                                                const std::function<std::string(std::string_view)>& edit) {
  std::error_code ec;
  // A bookmarks file that is a link (kept with the user's other settings) stays one: its target
  // is what gets replaced.
  fs::path file = given;
  if (fs::is_symlink(given, ec)) {
    file = fs::weakly_canonical(given, ec);
    if (ec) return std::unexpected(error_text("cannot follow", given, ec.value()));
  }

  std::string old_text;
  mode_t mode = 0644;
  struct stat st {};
  if (::stat(file.c_str(), &st) == 0) {
    mode = st.st_mode & 07777;
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::unexpected(error_text("cannot read", file, errno));
    std::ostringstream all;
    all << in.rdbuf();
    if (in.bad()) return std::unexpected(error_text("cannot read", file, errno));
    old_text = std::move(all).str();
  } else if (errno != ENOENT) {
    return std::unexpected(error_text("cannot read", file, errno));
  }

  const std::string new_text = edit(old_text);
  if (new_text == old_text) return {};

  const fs::path dir = file.parent_path();
  if (!dir.empty() && !fs::create_directories(dir, ec) && ec)
    return std::unexpected(error_text("cannot create", dir, ec.value()));
  if (auto written = replace_file(file, new_text, mode); !written)
    return std::unexpected(error_text("cannot write", file, written.error()));
  return {};
}

}  // namespace brivanta::platform
