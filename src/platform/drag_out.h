// Dragging local files out of the program's window onto the desktop, a file manager or any
// program that takes dropped files. Linux: a GTK drag offering `text/uri-list`, started from
// the program's window under the pointer (linux/drag_out_gtk.cpp).
#pragma once
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace brivanta::platform {

// Mouse buttons and keys held, as the drag reports them to the source.
inline constexpr uint32_t DRAG_KEY_LEFT_BUTTON = 0x0001;
inline constexpr uint32_t DRAG_KEY_RIGHT_BUTTON = 0x0002;
inline constexpr uint32_t DRAG_KEY_SHIFT = 0x0004;
inline constexpr uint32_t DRAG_KEY_CONTROL = 0x0008;
inline constexpr uint32_t DRAG_KEY_MIDDLE_BUTTON = 0x0010;
inline constexpr uint32_t DRAG_KEY_ALT = 0x0020;

enum class DragStep { Continue, Drop, Cancel };

struct FileDragSource {
  // The files a drop target gets (local paths); asked anew for every request of a target.
  // None: the target gets nothing.
  std::function<std::optional<std::vector<std::string>>()> files;
  // Whether the drag goes on, from the Escape key and the buttons and keys held.
  std::function<DragStep(bool escape_pressed, uint32_t key_state)> query_continue;
};

enum class DragOutEnd { Dropped, Cancelled };

struct DragOutError {
  enum class Kind {
    Unavailable,  // no display, or no window of the program to drag from
    Failed,       // the drag started but broke off (the pointer was taken away, …)
  };
  Kind kind;
  std::string description;
};

class DragOut {
 public:
  virtual ~DragOut() = default;
  // Runs one copy drag of the source's files and returns when it has ended (dropped or
  // cancelled); window events go on being handled meanwhile. User-interface thread only.
  virtual std::expected<DragOutEnd, DragOutError> run_copy_drag(const FileDragSource& source) = 0;
};

// This platform's drag.
DragOut& system_drag_out();

}  // namespace brivanta::platform
