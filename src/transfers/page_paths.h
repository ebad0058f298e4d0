// Which local paths the page may hand to the commands that read or write local files. A page
// that misbehaves must not reach the user's other files: a path counts only when this run of
// the host handed it to the page (a drop on a window, the save dialog's answer, a drag-cache
// copy), or when it lies inside the page's file limits. Paths are compared made canonical, so
// neither ".." nor a symbolic link leads out of what was handed over.
#pragma once
#include <expected>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace brivanta::transfers {

class PagePaths {
 public:
  // True when the page's own file limits allow `path`.
  using Limits = std::function<bool(const std::filesystem::path&)>;

  void set_limits(Limits limits);

  // A path dropped on a window: it and everything below it may be read.
  void grant_dropped(std::string_view path);
  // The save dialog's answer: that file may be written.
  void grant_save_target(std::string_view path);
  // A copy made in the drag cache: it may be dragged out.
  void grant_drag_copy(std::string_view path);

  // `upload_file_to_sharepoint` and `list_local_folder_tree`: at or below a dropped path, or inside the limits.
  std::expected<void, std::string> check_read(std::string_view path) const;
  // `download_url_to_path`: a save-dialog answer, or inside the limits.
  std::expected<void, std::string> check_download_target(std::string_view path) const;
  // `start_native_drag`: drag-cache copies only.
  std::expected<void, std::string> check_drag(std::string_view path) const;

  // Forgets every grant (tests).
  void clear();

 private:
  bool within_limits(const std::filesystem::path& canonical) const;

  mutable std::mutex mutex_;
  Limits limits_;
  std::vector<std::filesystem::path> dropped_;
  std::vector<std::filesystem::path> save_targets_;
  std::vector<std::filesystem::path> drag_copies_;
};

// The process's record, fed by the window events, the save dialog and the drag cache.
PagePaths& page_paths();

}  // namespace brivanta::transfers
