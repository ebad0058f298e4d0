// Marking a file as downloaded from the Internet, so that the desktop treats it with the care
// due to outside content. Windows does this with the "Zone.Identifier" stream; Linux records
// the origin in the `user.xdg.origin.url` extended attribute (linux/file_marker_linux.cpp).
// Marking is best effort: a file system without extended attributes simply keeps no mark.
#pragma once
#include <filesystem>
#include <string_view>

namespace brivanta::platform {

class DownloadMarker {
 public:
  virtual ~DownloadMarker() = default;
  // Marks `file` (a link is never followed) as coming from `origin_url`, which the caller has
  // stripped of anything secret. Failures are ignored. Thread-safe.
  virtual void mark_downloaded(const std::filesystem::path& file, std::string_view origin_url) const = 0;
};

// This platform's marker.
const DownloadMarker& system_download_marker();

}  // namespace brivanta::platform
