/*
 * Reports where the pointer is and which monitor lies under a point, from GDK's default display,
 * in physical pixels. GDK gives the position in its logical units; it is multiplied by the scale
 * factor of the monitor under it. monitor_at compares the point with each monitor's monitor_info
 * and falls back to the primary monitor, then the first one.
 */
#include <gtk/gtk.h>

#include "platform/linux/desktop_host_gtk.h"
#include "platform/linux/window_host_gtk.h"

namespace brivanta::platform {
namespace {

// The pointer and the monitors, from GDK's default display.
class PointerGtk final : public Pointer {
 public:
  std::optional<Point> cursor_position() const override {
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return std::nullopt;
    GdkSeat* seat = gdk_display_get_default_seat(display);
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (!pointer) return std::nullopt;
    GdkScreen* screen = nullptr;
    int x = 0, y = 0;
    gdk_device_get_position(pointer, &screen, &x, &y);
    GdkMonitor* m = gdk_display_get_monitor_at_point(display, x, y);
    int scale = m ? gdk_monitor_get_scale_factor(m) : 1;
    // Example: logical (100, 50) on a monitor of scale 2 gives (200, 100); with no monitor there
    // the scale is 1.
    return Point{static_cast<double>(x) * scale, static_cast<double>(y) * scale};
  }

  std::optional<MonitorInfo> monitor_at(Point physical) const override {
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return std::nullopt;
    int n = gdk_display_get_n_monitors(display);
    for (int i = 0; i < n; ++i) {
      MonitorInfo info = monitor_info(gdk_display_get_monitor(display, i));
      // Right and bottom edges are exclusive, so a point on a shared edge belongs to the next
      // monitor.
      if (physical.x >= info.x && physical.y >= info.y && physical.x < info.x + static_cast<double>(info.width) &&
          physical.y < info.y + static_cast<double>(info.height))
        return info;
    }
    GdkMonitor* m = gdk_display_get_primary_monitor(display);
    if (!m && n > 0) m = gdk_display_get_monitor(display, 0);
    if (!m) return std::nullopt;
    return monitor_info(m);
  }
};

}  // namespace

std::unique_ptr<Pointer> make_pointer_gtk() {
  return std::make_unique<PointerGtk>();
}

}  // namespace brivanta::platform
