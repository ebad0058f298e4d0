#include "shell/cursor_position.h"

#include <nlohmann/json.hpp>

#include "shell/window_events.h"

namespace brivanta::shell {

nlohmann::ordered_json to_json(const CursorPosition& p) {
  nlohmann::ordered_json out;
  out["x"] = p.x;
  out["y"] = p.y;
  return out;
}

std::optional<CursorPosition> cursor_position(const platform::Pointer& pointer) {
  auto cursor = pointer.cursor_position();
  if (!cursor) return std::nullopt;
  return CursorPosition{cursor->x, cursor->y};
}

std::optional<CursorPosition> cursor_position_client(const platform::Pointer& pointer, platform::WindowHost& windows,
                                                     std::string_view window_label) {
  auto cursor = pointer.cursor_position();
  if (!cursor) return std::nullopt;
  const platform::Window* window = windows.find_window(window_label);
  if (!window) return std::nullopt;
  // The same computation as the drop position of file drops.
  auto pos = drop_position(cursor, window->inner_position(), window->scale_factor());
  if (!pos) return std::nullopt;
  return CursorPosition{pos->x, pos->y};
}

}  // namespace brivanta::shell
