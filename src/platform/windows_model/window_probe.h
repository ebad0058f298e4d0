// Looking at other programs' windows the way the Windows window search sees them: the first
// top-level window of a window class, a direct child of a class, a window's title. The classes
// are the system's own (the standard dialog class "#32770" and the controls inside its file
// dialogs). Only the Windows file-dialog model reads it; tests give it a fake desktop.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace brivanta::platform {

// A window as one look at the desktop names it; only meaningful until the look is over.
using WindowId = std::uintptr_t;

class WindowProbe {
 public:
  virtual ~WindowProbe() = default;
  // The first top-level window of class `class_name` that the system's search returns.
  virtual std::optional<WindowId> find_top_level_window(std::string_view class_name) = 0;
  // The first direct child window of `parent` of class `class_name`.
  virtual std::optional<WindowId> find_child_window(WindowId parent, std::string_view class_name) = 0;
  // The window's title in UTF-16 units, cut to `max_units` - 1 units; empty when the title is
  // empty or cannot be read.
  virtual std::u16string window_title(WindowId window, std::size_t max_units) = 0;
};

}  // namespace brivanta::platform
