// Which local paths the page may hand to the commands that read or write local files. A page
// that misbehaves must not reach the user's other files: a path counts only when this run of
// the host handed it to the page (a drop on a window, a file manager's list pasted from the
// clipboard, the save dialog's answer, a drag-cache copy), or when it lies inside the page's file
// limits. The links of a dropped path are resolved once, when it is granted (the user named
// them), and its canonical form recorded; a path the page names later is matched by its spelling
// and answered with the recorded path it stands for, which the reader then opens following no
// link (platform/file_open.h): a link put into a granted folder afterwards is never followed.
#pragma once
#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace brivanta::transfers {

// A dropped or pasted entry that was not granted, and why (a Portuguese sentence).
struct RefusedPath {
  std::string path;
  std::string reason;

  bool operator==(const RefusedPath&) const = default;
};

struct DroppedGrants {
  std::vector<std::string> granted;  // in the list's order
  std::vector<RefusedPath> refused;  // in the list's order
};

// Entries of one drop or one pasted list beyond this many are refused unread (named by the first).
inline constexpr std::size_t MAX_DROPPED_ENTRIES = 10000;

class PagePaths {
 public:
  // True when the page's own file limits allow `path`.
  using Limits = std::function<bool(const std::filesystem::path&)>;

  void set_limits(Limits limits);
  // The user's home folder for the grant rules; unset: the process's home folder.
  void set_home(std::filesystem::path home);

  // A path dropped on a window or pasted from a file manager: it and everything below it may be
  // read. Not granted: the root folder, the home folder and every folder that holds it, the
  // hidden files and folders of the home folder (and all below them), and what is no local
  // path (a "file:" address of another computer).
  std::expected<void, RefusedPath> grant_dropped(std::string_view path);
  // The same for the entries of one drop or one pasted list, at most MAX_DROPPED_ENTRIES; the
  // entries beyond are refused as one, named by the first of them.
  DroppedGrants grant_dropped_list(const std::vector<std::string>& paths);
  // The save dialog's answer: that file may be written.
  void grant_save_target(std::string_view path);
  // A copy made in the drag cache: it may be dragged out.
  void grant_drag_copy(std::string_view path);

  // `upload_file_to_sharepoint` and `list_local_folder_tree`: at or below a dropped path, or inside
  // the limits. Gives the path to open, with no link on the way: the drop's recorded canonical
  // path and the rest of `path` below it as written ("." and ".." taken by their spelling), or
  // for the limits `path` made canonical.
  std::expected<std::filesystem::path, std::string> check_read(std::string_view path) const;
  // `download_url_to_path`: a save-dialog answer, or inside the limits.
  std::expected<void, std::string> check_download_target(std::string_view path) const;
  // `start_native_drag`: drag-cache copies only.
  std::expected<void, std::string> check_drag(std::string_view path) const;

  // Forgets every grant and the home folder set (tests).
  void clear();

 private:
  bool within_limits(const std::filesystem::path& canonical) const;
  std::optional<std::filesystem::path> canonical_home() const;
  std::expected<void, RefusedPath> grant_one(std::string_view path, const std::optional<std::filesystem::path>& home);

  mutable std::mutex mutex_;
  Limits limits_;
  std::optional<std::filesystem::path> home_;
  // The home folder made canonical once (none: no home folder); forgotten when the home is set.
  mutable std::optional<std::optional<std::filesystem::path>> canonical_home_;
  // Paths in their native spelling: a grant and a look-up cost one hash each, however many paths
  // were handed over. Dropped paths as written (made absolute and normal) and their canonical
  // forms, each to the canonical form recorded at the grant.
  std::unordered_map<std::string, std::string> dropped_;
  std::unordered_set<std::string> save_targets_;
  std::unordered_set<std::string> drag_copies_;
};

}  // namespace brivanta::transfers
