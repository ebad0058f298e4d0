#include "platform/linux/file_dialog_probe_linux.h"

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
                                           std::unique_ptr<DesktopWindowSource> x11, uint32_t own_pid,
                                           std::function<Clock::time_point()> now)
    : accessibility_(std::move(accessibility)), x11_(std::move(x11)), own_pid_(own_pid), now_(std::move(now)) {}

FileDialogShown LinuxFileDialogProbe::look() {
  // Only an answer of no dialog stands: a dialog thought open is asked about at every look.
  const auto now = now_();
  if (last_ == FileDialogShown::None && answered_ && now < next_full_look_ && !answered_->may_have_changed())
    return last_;
  next_full_look_ = now + FULL_LOOK_INTERVAL;
  return last_ = full_look();
}

FileDialogShown LinuxFileDialogProbe::full_look() {
  for (DesktopWindowSource* source : {accessibility_.get(), x11_.get()}) {
    if (!source) continue;
    if (auto windows = source->windows()) {
      answered_ = source;
      return file_dialogs_among(*windows, own_pid_);
    }
  }
  answered_ = nullptr;
  return FileDialogShown::None;
}

FileDialogProbe& system_file_dialog_probe() {
  static LinuxFileDialogProbe probe(accessibility_bus_windows(static_cast<uint32_t>(::getpid())), x11_windows(),
                                    static_cast<uint32_t>(::getpid()));
  return probe;
}

}  // namespace brivanta::platform
