// Whether a local file is a placeholder whose data is only in the cloud (a sync client's files
// on demand), which must be read through once before it can be sent. Linux keeps no such
// placeholders, so its probe always answers false (linux/cloud_files_linux.cpp); the Windows
// form reads the file's attribute bits (windows_model/file_attributes.h).
#pragma once
#include <filesystem>

namespace brivanta::platform {

class CloudFileProbe {
 public:
  virtual ~CloudFileProbe() = default;
  // True only when the file's data is known not to be on the local disk; a file whose state
  // cannot be read counts as local. Thread-safe.
  virtual bool cloud_only(const std::filesystem::path& path) const = 0;
};

// This platform's probe.
const CloudFileProbe& system_cloud_files();

}  // namespace brivanta::platform
