// The Linux file-dialog probe. Other programs' file dialogs are found on the accessibility bus
// (AT-SPI: an application's top-level child of role "file chooser" that is showing; works on
// Wayland too) when that bus answers, and otherwise among the X11 top-level windows (a mapped
// window whose WM_WINDOW_ROLE is "GtkFileChooserDialog"). The dialogs of this process itself
// do not count.
#pragma once
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_dialog_probe.h"

namespace brivanta::platform {

// A top-level window as a desktop source reports it.
struct DesktopWindow {
  bool file_chooser = false;
  std::string title;  // UTF-8
  uint32_t pid = 0;   // the process that shows it; 0 when unknown
};

// After a source did not answer, its next look tries to reach it again only this much later.
inline constexpr auto RECONNECT_PAUSE = std::chrono::seconds(5);

class DesktopWindowSource {
 public:
  virtual ~DesktopWindowSource() = default;
  // The top-level windows that may be file dialogs, or nullopt when the source does not answer
  // (no accessibility bus, no X display). A source keeps its connection between looks.
  virtual std::optional<std::vector<DesktopWindow>> windows() = 0;
};

// The accessibility bus: the address in AT_SPI_BUS_ADDRESS, else the one the session bus's
// accessibility service gives. `own_pid`'s application is not asked.
std::unique_ptr<DesktopWindowSource> accessibility_bus_windows(uint32_t own_pid);
// The X display named by DISPLAY.
std::unique_ptr<DesktopWindowSource> x11_windows();

// What these windows show, leaving out those of process `own_pid`.
FileDialogShown file_dialogs_among(const std::vector<DesktopWindow>& windows, uint32_t own_pid);

class LinuxFileDialogProbe final : public FileDialogProbe {
 public:
  LinuxFileDialogProbe(std::unique_ptr<DesktopWindowSource> accessibility, std::unique_ptr<DesktopWindowSource> x11,
                       uint32_t own_pid);
  // The accessibility bus's windows when it answers, else the X display's; none when neither does.
  FileDialogShown look() override;

 private:
  std::unique_ptr<DesktopWindowSource> accessibility_;
  std::unique_ptr<DesktopWindowSource> x11_;
  uint32_t own_pid_;
};

}  // namespace brivanta::platform
