// Linux keeps no cloud-only placeholders: every file that exists has its data on the disk.
#include "platform/cloud_files.h"

namespace brivanta::platform {
namespace {

class LinuxCloudFiles final : public CloudFileProbe {
 public:
  bool cloud_only(const std::filesystem::path&) const override { return false; }
};

}  // namespace

const CloudFileProbe& system_cloud_files() {
  static const LinuxCloudFiles probe;
  return probe;
}

}  // namespace brivanta::platform
