// A cloud-file probe whose answers a test sets per path.
#pragma once
#include <map>
#include <mutex>
#include <string>

#include "platform/cloud_files.h"

namespace brivanta::testing {

class FakeCloudFiles : public platform::CloudFileProbe {
 public:
  // What `cloud_only` answers for paths not set.
  bool fallback = false;

  void set(const std::string& path, bool cloud_only) {
    std::lock_guard lock(mutex_);
    answers_[path] = cloud_only;
  }
  bool cloud_only(const std::filesystem::path& path) const override {
    std::lock_guard lock(mutex_);
    auto it = answers_.find(path.string());
    return it == answers_.end() ? fallback : it->second;
  }

 private:
  mutable std::mutex mutex_;
  std::map<std::string, bool> answers_;
};

}  // namespace brivanta::testing
