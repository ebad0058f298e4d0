// The desktop shell on GTK 3, WebKitGTK 4.1: its start-up (the display, the web context, the
// tray), the main loop and the user-interface thread. It makes the other capabilities
// (pointer_gtk.cpp, save_dialog_gtk.cpp, clipboard_gtk.cpp, tray_gtk.cpp); its windows are in
// window_host_gtk.cpp and the files named after it.
#include "platform/linux/desktop_host_gtk.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <fstream>
#include <string_view>
#include <thread>

#include "platform/desktop_host.h"
#include "platform/linux/glib_file_uris.h"
#include "platform/linux/glib_ptr.h"
#include "platform/linux/window_host_gtk_web_engine.h"
#include "support/fd_io.h"

namespace brivanta::platform {

GtkDesktop::GtkDesktop(DesktopOptions options, DesktopHooks hooks)
    : options_(std::move(options)), hooks_(std::move(hooks)), ui_thread_(std::this_thread::get_id()) {}

std::expected<void, std::string> GtkDesktop::init() {
  // Set in the environment before GTK starts threads of its own that may read it.
  choose_web_painting();
  if (!gtk_init_check(nullptr, nullptr)) return std::unexpected("cannot open the display");
  g_set_prgname(options_.app_id.c_str());
  g_set_application_name(options_.app_name.c_str());
  // Drops and pastes ask for this computer's names on this thread: they are learned off it.
  system_computer_names().learn();

  std::error_code ec;
  std::filesystem::create_directories(options_.profile_dir, ec);
  std::filesystem::permissions(options_.profile_dir, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::replace, ec);
  // The web view's cache holds copies of the tenant's pages and files: the user's alone.
  ensure_private_folder(options_.cache_dir);
  GObjectPtr<WebKitWebsiteDataManager> manager(
      webkit_website_data_manager_new("base-data-directory", options_.profile_dir.c_str(), "base-cache-directory",
                                      options_.cache_dir.c_str(), nullptr));
  context_.reset(new_web_context(manager.get()));
  if (!context_) return std::unexpected("cannot create the web context");
  webkit_web_context_set_cache_model(context_.get(), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  serve_own_scheme(*this, context_.get());
  if (options_.automation) allow_automation(*this, context_.get());

  if (!options_.icon_png.empty()) write_icon_file();
  tray_ = make_tray_gtk(options_, hooks_, icon_path_);
  return {};
}

int GtkDesktop::run() {
  gtk_main();
  return 0;
}

void GtkDesktop::post(std::function<void()> work) {
  using Work = std::function<void()>;
  auto owned = std::make_unique<Work>(std::move(work));
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<Work*>(data))();
        return G_SOURCE_REMOVE;
      },
      owned.release(), &destroy_owned<Work>);
}

bool GtkDesktop::on_ui_thread() const {
  return std::this_thread::get_id() == ui_thread_;
}

void GtkDesktop::emit_window_event(GtkWindowImpl& w, WindowEvent& e) {
  if (hooks_.on_window_event) hooks_.on_window_event(w, e);
}

bool GtkDesktop::is_own_page(const char* uri) const {
  if (!uri) return false;
  std::string prefix = options_.scheme + "://localhost/";
  return std::string_view(uri).substr(0, prefix.size()) == prefix;
}

void GtkDesktop::write_icon_file() {
  GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_data(
      options_.icon_png.data(), static_cast<gssize>(options_.icon_png.size()), nullptr));
  icon_.reset(gdk_pixbuf_new_from_stream(stream.get(), nullptr, nullptr));
  std::error_code ec;
  std::filesystem::path dir = options_.cache_dir / "icons";
  std::filesystem::create_directories(dir, ec);
  icon_path_ = dir / (options_.app_id + ".png");
  std::ofstream out(icon_path_, std::ios::binary | std::ios::trunc);
  out.write(options_.icon_png.data(), static_cast<std::streamsize>(options_.icon_png.size()));
}

std::expected<std::unique_ptr<DesktopHost>, std::string> create_desktop(DesktopOptions options, DesktopHooks hooks) {
  auto desktop = std::make_unique<GtkDesktop>(std::move(options), std::move(hooks));
  if (auto ok = desktop->init(); !ok) return std::unexpected(ok.error());
  return desktop;
}

}  // namespace brivanta::platform
