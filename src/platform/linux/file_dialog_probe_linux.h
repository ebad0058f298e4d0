// The Linux file-dialog probe. Other programs' file dialogs are found on the accessibility bus
// (AT-SPI: an application's top-level child of role "file chooser" that is showing; works on
// Wayland too) when that bus answers, and otherwise among the X11 top-level windows (a mapped
// window whose WM_WINDOW_ROLE is "GtkFileChooserDialog"). The dialogs of this process itself
// do not count.
//
// A look costs nothing when the source has heard that no window came or went since its last
// answer of none (the bus's window events, the X display's structure events): the answer
// stands. While a dialog is thought to show, every look asks in full, so a close the source
// did not hear of is seen at the next look; and a full look runs every FULL_LOOK_INTERVAL
// whatever the source heard, so an opening it did not hear of is seen within that time.
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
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
// The longest time a look takes the last answer of no dialog from a source without asking it.
inline constexpr auto FULL_LOOK_INTERVAL = std::chrono::seconds(5);

class DesktopWindowSource {
 public:
  virtual ~DesktopWindowSource() = default;
  // The top-level windows that may be file dialogs, or nullopt when the source does not answer
  // (no accessibility bus, no X display). A source keeps its connection between looks.
  virtual std::optional<std::vector<DesktopWindow>> windows() = 0;
  // False only when the source has heard from the desktop that no window came, went or changed
  // its state since its last answer of windows() (a source that hears nothing: always true).
  virtual bool may_have_changed() { return true; }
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
  using Clock = std::chrono::steady_clock;
  LinuxFileDialogProbe(std::unique_ptr<DesktopWindowSource> accessibility, std::unique_ptr<DesktopWindowSource> x11,
                       uint32_t own_pid, std::function<Clock::time_point()> now = Clock::now);
  // The accessibility bus's windows when it answers, else the X display's; none when neither does.
  FileDialogShown look() override;

 private:
  FileDialogShown full_look();

  std::unique_ptr<DesktopWindowSource> accessibility_;
  std::unique_ptr<DesktopWindowSource> x11_;
  uint32_t own_pid_;
  std::function<Clock::time_point()> now_;
  FileDialogShown last_ = FileDialogShown::None;
  DesktopWindowSource* answered_ = nullptr;  // the source of the last answer; null: none answered
  Clock::time_point next_full_look_{};
};

}  // namespace brivanta::platform
