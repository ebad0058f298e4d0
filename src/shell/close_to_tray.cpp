#include "shell/close_to_tray.h"

#include <atomic>

namespace brivanta::shell {
namespace {
// Written and read on the user-interface thread; atomic so that no other reader can tear it.
std::atomic<bool> CLOSE_TO_TRAY{true};
}  // namespace

bool close_to_tray() {
  return CLOSE_TO_TRAY.load(std::memory_order_relaxed);
}
void set_close_to_tray(bool enabled) {
  CLOSE_TO_TRAY.store(enabled, std::memory_order_relaxed);
}

}  // namespace brivanta::shell
