// The program's icon and menu in the desktop's tray. Linux: an AppIndicator (linux/). The menu
// is given when the desktop is made (DesktopOptions); its entries are reported through
// DesktopHooks. User-interface thread only.
#pragma once
#include <string>

namespace brivanta::platform {

struct TrayMenuEntry {
  std::string id;  // empty for a separator
  std::string label;
};

class Tray {
 public:
  virtual ~Tray() = default;
  // Takes the icon off the tray.
  virtual void remove() = 0;
};

}  // namespace brivanta::platform
