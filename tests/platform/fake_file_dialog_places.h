// File-dialog places for tests: records what was shown and hidden; `fail_with` makes show fail.
#pragma once
#include <mutex>
#include <string>
#include <vector>

#include "platform/file_dialog_places.h"

namespace brivanta::testing {

class FakeFileDialogPlaces final : public platform::FileDialogPlaces {
 public:
  std::string fail_with;  // empty: show succeeds

  std::expected<void, std::string> show(std::string_view address, std::string_view name) override {
    std::lock_guard lock(mutex_);
    calls_.push_back("show " + std::string(name) + " " + std::string(address));
    if (!fail_with.empty()) return std::unexpected(fail_with);
    return {};
  }
  void hide(std::string_view name) override {
    std::lock_guard lock(mutex_);
    calls_.push_back("hide " + std::string(name));
  }
  std::vector<std::string> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> calls_;
};

}  // namespace brivanta::testing
