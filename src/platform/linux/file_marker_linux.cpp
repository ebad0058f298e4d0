// The freedesktop.org convention for a file's origin: the `user.xdg.origin.url` attribute.
#include <sys/xattr.h>

#include "platform/file_marker.h"

namespace brivanta::platform {
namespace {

class XattrDownloadMarker final : public DownloadMarker {
 public:
  void mark_downloaded(const std::filesystem::path& file, std::string_view origin_url) const override {
    // lsetxattr: a link put in the file's place is not followed (user attributes on links are
    // refused, which is the failure ignored here).
    (void)::lsetxattr(file.c_str(), "user.xdg.origin.url", origin_url.data(), origin_url.size(), 0);
  }
};

}  // namespace

const DownloadMarker& system_download_marker() {
  static const XattrDownloadMarker marker;
  return marker;
}

}  // namespace brivanta::platform
