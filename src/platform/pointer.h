// The pointer and the monitors it moves over. Linux: GDK's seat and monitor queries (linux/).
// User-interface thread only.
#pragma once
#include <optional>

#include "platform/geometry.h"

namespace brivanta::platform {

class Pointer {
 public:
  virtual ~Pointer() = default;
  // The pointer position on the screen, physical pixels.
  virtual std::optional<Point> cursor_position() const = 0;
  virtual std::optional<MonitorInfo> monitor_at(Point physical) const = 0;
};

}  // namespace brivanta::platform
