// File attributes as Windows reports them (FILE_ATTRIBUTE_* bits), for recognising OneDrive
// placeholders whose data is only in the cloud. Linux has no such files: its probe answers no
// bits (linux/file_attributes_linux.cpp); tests use a fake.
#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>

namespace brivanta::platform {

inline constexpr uint32_t FILE_ATTRIBUTE_OFFLINE = 0x1000;
inline constexpr uint32_t FILE_ATTRIBUTE_RECALL_ON_OPEN = 0x40000;
inline constexpr uint32_t FILE_ATTRIBUTE_RECALL_ON_DATA_ACCESS = 0x400000;

class FileAttributeProbe {
 public:
  virtual ~FileAttributeProbe() = default;
  // The attribute bits of the file at `path` (links followed); none when they cannot be read.
  // Thread-safe.
  virtual std::optional<uint32_t> attributes(const std::filesystem::path& path) const = 0;
};

// This platform's probe.
const FileAttributeProbe& system_file_attributes();

}  // namespace brivanta::platform
