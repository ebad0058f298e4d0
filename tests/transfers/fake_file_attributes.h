// A file-attribute probe whose answers a test sets per path (cloud-only placeholders, failures).
#pragma once
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "platform/file_attributes.h"

namespace brivanta::testing {

class FakeFileAttributes : public platform::FileAttributeProbe {
 public:
  // What `attributes` answers for paths not set: no bits.
  std::optional<uint32_t> fallback = 0u;

  void set(const std::string& path, std::optional<uint32_t> bits) {
    std::lock_guard lock(mutex_);
    answers_[path] = bits;
  }
  std::optional<uint32_t> attributes(const std::filesystem::path& path) const override {
    std::lock_guard lock(mutex_);
    auto it = answers_.find(path.string());
    return it == answers_.end() ? fallback : it->second;
  }

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::optional<uint32_t>> answers_;
};

}  // namespace brivanta::testing
