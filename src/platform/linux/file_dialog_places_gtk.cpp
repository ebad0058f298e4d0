// The drive in GTK file dialogs: a bookmark to a link in the runtime folder that leads into the
// mount's FUSE path. The dialogs of most programs show only local folders, and a bookmark into
// the FUSE folder itself counts as the network location behind it, so the link is what makes
// the place local. gio gives the FUSE path (gvfs-fuse; none without it).
#include <gio/gio.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/file_dialog_places.h"
#include "platform/linux/file_dialog_places_gtk_bookmarks.h"
#include "platform/linux/glib_ptr.h"
#include "support/folders.h"

namespace brivanta::platform {
namespace {

namespace fs = std::filesystem;

std::optional<std::string> local_path_of(std::string_view address) {
  std::unique_ptr<GFile, GObjectFree> file(g_file_new_for_uri(std::string(address).c_str()));
  CharPtr path(g_file_get_path(file.get()));
  if (!path) return std::nullopt;
  return std::string(path.get());
}

std::optional<std::string> uri_of_path(const fs::path& path) {
  CharPtr uri(g_filename_to_uri(path.c_str(), nullptr, nullptr));
  if (!uri) return std::nullopt;
  return std::string(uri.get());
}

// The link that stands for the place: "{runtime folder}/{name}".
std::optional<fs::path> link_of(std::string_view name) {
  auto dir = runtime_dir();
  if (!dir || name.empty() || name.find('/') != std::string_view::npos || name == "." || name == "..")
    return std::nullopt;
  return *dir / std::string(name);
}

class GtkBookmarkPlaces final : public FileDialogPlaces {
 public:
  std::expected<void, std::string> show(std::string_view address, std::string_view name) override {
    std::lock_guard lock(mutex_);
    auto target = local_path_of(address);
    if (!target) return std::unexpected("no local path for " + std::string(address) + " (is gvfs-fuse running?)");
    auto link = link_of(name);
    if (!link) return std::unexpected(std::string("no runtime folder for the link"));
    auto uri = uri_of_path(*link);
    if (!uri) return std::unexpected("no URI for " + link->string());

    std::error_code ec;
    const auto status = fs::symlink_status(*link, ec);
    if (fs::exists(status) && !fs::is_symlink(status))
      return std::unexpected(link->string() + " exists and is not a link of ours");
    // A new link under another name replaces the old one in one rename.
    const fs::path temp = link->parent_path() / ("." + link->filename().string() + ".new");
    fs::remove(temp, ec);
    fs::create_symlink(*target, temp, ec);
    if (!ec) fs::rename(temp, *link, ec);
    if (ec) {
      fs::remove(temp, ec);
      return std::unexpected("cannot link " + link->string() + ": " + ec.message());
    }
    return edit_text_file(gtk_bookmarks_file(), [&](std::string_view text) { return with_bookmark(text, *uri, name); });
  }

  void hide(std::string_view name) override {
    std::lock_guard lock(mutex_);
    auto link = link_of(name);
    if (!link) return;
    if (auto uri = uri_of_path(*link))
      (void)edit_text_file(gtk_bookmarks_file(), [&](std::string_view text) { return without_bookmark(text, *uri); });
    std::error_code ec;
    if (fs::is_symlink(fs::symlink_status(*link, ec))) fs::remove(*link, ec);
  }

 private:
  std::mutex mutex_;
};

}  // namespace

FileDialogPlaces& system_file_dialog_places() {
  static GtkBookmarkPlaces places;
  return places;
}

}  // namespace brivanta::platform
