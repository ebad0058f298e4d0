// The mounted drive as a place in the sidebar of other programs' file dialogs.
//
// Windows lists every mapped drive letter in its dialogs by itself. On Linux most programs'
// GTK dialogs show only local folders, so a network mount stays out of their sidebars; there
// the drive gets a GTK bookmark (the user's gtk-3.0/bookmarks, which GTK 3 and GTK 4 dialogs
// read and follow while they show) to a link in the runtime folder that leads into the mount's
// local (FUSE) path. Only the place's own bookmark line is ever written or removed.
#pragma once
#include <expected>
#include <string>
#include <string_view>

namespace brivanta::platform {

class FileDialogPlaces {
 public:
  virtual ~FileDialogPlaces() = default;
  // Puts the mounted location `address` (a gio address) in the dialogs' sidebars as `name`.
  // An error text when the mount has no local path or the place cannot be written.
  virtual std::expected<void, std::string> show(std::string_view address, std::string_view name) = 0;
  // Takes the place `name` away again; nothing when it is not there. Never fails.
  virtual void hide(std::string_view name) = 0;
};

// This platform's places (thread-safe): on Linux the GTK bookmarks of the user.
FileDialogPlaces& system_file_dialog_places();

}  // namespace brivanta::platform
