#include "platform/linux/file_dialogs_linux.h"

#include <unistd.h>

namespace brivanta::platform {

FileDialogShown file_dialogs_among(const std::vector<DesktopWindow>& windows, uint32_t own_pid) {
  std::vector<std::string> titles;
  for (const DesktopWindow& w : windows) {
    if (w.file_chooser && w.pid != own_pid) titles.push_back(w.title);
  }
  return file_dialog_shown(titles);
}

LinuxFileDialogProbe::LinuxFileDialogProbe(std::unique_ptr<DesktopWindowSource> accessibility,
                                           std::unique_ptr<DesktopWindowSource> x11, uint32_t own_pid)
    : accessibility_(std::move(accessibility)), x11_(std::move(x11)), own_pid_(own_pid) {}

FileDialogShown LinuxFileDialogProbe::look() {
  if (accessibility_) {
    if (auto windows = accessibility_->windows()) return file_dialogs_among(*windows, own_pid_);
  }
  if (x11_) {
    if (auto windows = x11_->windows()) return file_dialogs_among(*windows, own_pid_);
  }
  return FileDialogShown::None;
}

FileDialogProbe& system_file_dialog_probe() {
  static LinuxFileDialogProbe probe(accessibility_bus_windows(static_cast<uint32_t>(::getpid())), x11_windows(),
                                    static_cast<uint32_t>(::getpid()));
  return probe;
}

}  // namespace brivanta::platform
