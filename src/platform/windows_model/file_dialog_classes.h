// How Windows shows that a file dialog is open: the first top-level window of the standard
// dialog class "#32770" that holds a "DirectUIHWND" or else a "ComboBoxEx32" child (the
// controls of the system's file dialogs) is a file dialog; its title tells a save dialog (an
// empty or unreadable title counts as an open one). Only the first such window is examined.
#pragma once
#include <cstddef>

#include "platform/file_dialog_probe.h"
#include "platform/windows_model/window_probe.h"

namespace brivanta::platform {

// The longest title read; a longer one arrives cut to one unit less.
inline constexpr std::size_t DIALOG_TITLE_UNITS = 256;

class WindowClassFileDialogProbe final : public FileDialogProbe {
 public:
  explicit WindowClassFileDialogProbe(WindowProbe& windows) : windows_(windows) {}
  FileDialogShown look() override;

 private:
  WindowProbe& windows_;
};

}  // namespace brivanta::platform
