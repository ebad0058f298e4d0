// The pointer position for the page: on the screen, or relative to the calling window.
#pragma once
#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string_view>

#include "platform/pointer.h"
#include "platform/window_host.h"

namespace brivanta::shell {

struct CursorPosition {
  double x = 0;
  double y = 0;
};

nlohmann::ordered_json to_json(const CursorPosition& p);

// Screen coordinates, physical pixels; none when the pointer cannot be read.
std::optional<CursorPosition> cursor_position(const platform::Pointer& pointer);

// Relative to the client area of the window labelled `window_label`, logical pixels; none when
// the pointer, the window or its position cannot be read.
std::optional<CursorPosition> cursor_position_client(const platform::Pointer& pointer, platform::WindowHost& windows,
                                                     std::string_view window_label);

}  // namespace brivanta::shell
