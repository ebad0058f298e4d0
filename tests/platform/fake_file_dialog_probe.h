// A file-dialog probe whose answer a test sets (thread-safe).
//
//   FakeFileDialogProbe probe;
//   probe.set(platform::FileDialogShown::Open);
#pragma once
#include <atomic>

#include "platform/file_dialog_probe.h"

namespace brivanta::testing {

class FakeFileDialogProbe : public platform::FileDialogProbe {
 public:
  void set(platform::FileDialogShown shown) { shown_ = shown; }
  int looks() const { return looks_; }
  platform::FileDialogShown look() override {
    ++looks_;
    return shown_;
  }

 private:
  std::atomic<platform::FileDialogShown> shown_{platform::FileDialogShown::None};
  std::atomic<int> looks_{0};
};

}  // namespace brivanta::testing
