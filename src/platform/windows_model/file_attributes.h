// How Windows tells a cloud-only placeholder: any of the FILE_ATTRIBUTE bits below in the
// file's attributes. A portable model behind the cloud-file probe, built and tested here; no
// Linux code path uses it.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <utility>

#include "platform/cloud_files.h"

namespace brivanta::platform::windows_model {

inline constexpr uint32_t FILE_ATTRIBUTE_OFFLINE = 0x1000;
inline constexpr uint32_t FILE_ATTRIBUTE_RECALL_ON_OPEN = 0x40000;
inline constexpr uint32_t FILE_ATTRIBUTE_RECALL_ON_DATA_ACCESS = 0x400000;
inline constexpr uint32_t CLOUD_ONLY_ATTRIBUTES =
    FILE_ATTRIBUTE_OFFLINE | FILE_ATTRIBUTE_RECALL_ON_OPEN | FILE_ATTRIBUTE_RECALL_ON_DATA_ACCESS;  // 0x441000

// The attribute bits of the file at `path` (links followed); none when they cannot be read.
using FileAttributeReader = std::function<std::optional<uint32_t>(const std::filesystem::path& path)>;

class AttributeCloudFiles final : public CloudFileProbe {
 public:
  explicit AttributeCloudFiles(FileAttributeReader read) : read_(std::move(read)) {}
  // Attributes that cannot be read count as a local file.
  bool cloud_only(const std::filesystem::path& path) const override {
    const auto bits = read_(path);
    return bits && (*bits & CLOUD_ONLY_ATTRIBUTES) != 0;
  }

 private:
  FileAttributeReader read_;
};

}  // namespace brivanta::platform::windows_model
