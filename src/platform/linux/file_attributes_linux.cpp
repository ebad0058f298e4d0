// Linux keeps no cloud-only placeholders: a file that can be looked at is local, so the probe
// answers no attribute bits for it (and none at all for a path it cannot look at).
#include <sys/stat.h>

#include "platform/file_attributes.h"

namespace brivanta::platform {
namespace {

class LinuxFileAttributes final : public FileAttributeProbe {
 public:
  std::optional<uint32_t> attributes(const std::filesystem::path& path) const override {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return 0u;
  }
};

}  // namespace

const FileAttributeProbe& system_file_attributes() {
  static const LinuxFileAttributes probe;
  return probe;
}

}  // namespace brivanta::platform
