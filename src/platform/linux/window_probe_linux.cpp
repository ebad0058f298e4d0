// Other programs' file dialogs on Linux are windows of their own toolkits, never of the system
// dialog classes the probe is asked about, so every search finds nothing: no file-open dialog
// is ever seen showing here.
#include "platform/window_probe.h"

namespace brivanta::platform {
namespace {

class LinuxWindowProbe final : public WindowProbe {
 public:
  std::optional<WindowId> find_top_level_window(std::string_view) override { return std::nullopt; }
  std::optional<WindowId> find_child_window(WindowId, std::string_view) override { return std::nullopt; }
  std::u16string window_title(WindowId, std::size_t) override { return {}; }
};

}  // namespace

WindowProbe& system_window_probe() {
  static LinuxWindowProbe probe;
  return probe;
}

}  // namespace brivanta::platform
