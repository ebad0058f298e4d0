/*
 * Asks WebKit's Skia backend for CPU rendering when the device directory lists no GPU render node.
 */
#include "platform/linux/web_engine_gtk.h"

#include <glib.h>

#include <string>
#include <system_error>

namespace brivanta::platform {

bool has_gpu_render_node(const std::filesystem::path& devices) {
  std::error_code ec;
  // A missing or unreadable directory sets ec, which ends the loop and counts as having no render
  // node.
  for (std::filesystem::directory_iterator it(devices, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().filename().string().starts_with("renderD")) return true;
  }
  return false;
}

void choose_web_painting() {
  // Passing FALSE keeps any value the user already set in the environment.
  if (!has_gpu_render_node("/dev/dri")) g_setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1", FALSE);
}

}  // namespace brivanta::platform
