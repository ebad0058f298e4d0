#include <glib.h>

#include <memory>

#include "platform/browser.h"

namespace brivanta::platform {

std::expected<void, std::string> launch_browser_program(std::string_view program, const std::string& url) {
  const std::string name(program);
  std::unique_ptr<gchar, decltype(&g_free)> found(g_find_program_in_path(name.c_str()), g_free);
  if (!found) return std::unexpected(name + " is not installed");
  gchar* argv[] = {found.get(), const_cast<gchar*>(url.c_str()), nullptr};
  GError* error = nullptr;
  // Without G_SPAWN_DO_NOT_REAP_CHILD GLib reaps the child itself; the browser outlives us freely.
  if (!g_spawn_async(nullptr, argv, nullptr,
                     static_cast<GSpawnFlags>(G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL), nullptr,
                     nullptr, nullptr, &error)) {
    std::string text = error ? error->message : "cannot start " + name;
    if (error) g_error_free(error);
    return std::unexpected(text);
  }
  return {};
}

}  // namespace brivanta::platform
