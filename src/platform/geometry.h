// Positions and sizes on the screen, shared by the windows and the pointer.
#pragma once
#include <cstdint>

namespace brivanta::platform {

struct Point {  // physical pixels, screen coordinates
  double x = 0;
  double y = 0;
};

struct Size {  // physical pixels
  uint32_t width = 0;
  uint32_t height = 0;
};

struct MonitorInfo {  // physical pixels
  int32_t x = 0;
  int32_t y = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  double scale_factor = 1.0;
};

}  // namespace brivanta::platform
