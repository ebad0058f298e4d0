// The file manager on a Linux desktop: org.freedesktop.FileManager1 over the session bus for
// showing an item, GIO's default-application lookup for opening folders, files and addresses.
// Programs are started by GIO from their desktop entries, never through a shell.
#include <gio/gio.h>
#include <sys/stat.h>

#include <array>
#include <cstdio>
#include <memory>

#include "platform/file_manager.h"

namespace brivanta::platform {
namespace fs = std::filesystem;

namespace {

struct GObjectFree {
  void operator()(gpointer p) const { g_object_unref(p); }
};
struct GErrorFree {
  void operator()(GError* e) const { g_error_free(e); }
};
struct GCharFree {
  void operator()(gchar* s) const { g_free(s); }
};
using ErrorPtr = std::unique_ptr<GError, GErrorFree>;
using CharPtr = std::unique_ptr<gchar, GCharFree>;

std::string file_uri(const fs::path& path) {
  std::unique_ptr<GFile, GObjectFree> file(g_file_new_for_path(path.c_str()));
  CharPtr uri(g_file_get_uri(file.get()));
  return uri ? std::string(uri.get()) : std::string();
}

std::expected<void, std::string> launch_default_for_uri(const std::string& uri) {
  GError* raw = nullptr;
  if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &raw)) {
    ErrorPtr err(raw);
    return std::unexpected(std::string(err ? err->message : "unknown error"));
  }
  return {};
}

fs::path containing_folder(const fs::path& item) {
  fs::path parent = item.parent_path();
  return parent.empty() ? fs::path(".") : parent;
}

// Completion of an asynchronous ShowItems call: when the file manager did not take it, the
// containing folder is opened instead.
void on_show_items_done(GObject* source, GAsyncResult* result, gpointer user_data) {
  std::unique_ptr<fs::path> item(static_cast<fs::path*>(user_data));
  GError* raw = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &raw);
  if (reply) {
    g_variant_unref(reply);
    return;
  }
  ErrorPtr err(raw);
  if (auto opened = launch_default_for_uri(file_uri(containing_folder(*item))); !opened)
    std::fprintf(stderr, "[shell] could not show %s: %s\n", item->c_str(), opened.error().c_str());
}

class LinuxFileManager final : public FileManager {
 public:
  std::expected<void, std::string> show_item(const fs::path& item) override {
    GError* raw = nullptr;
    std::unique_ptr<GDBusConnection, GObjectFree> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw));
    if (!bus) {
      ErrorPtr err(raw);
      return open_folder(containing_folder(item));
    }
    const std::string uri = file_uri(item);
    GVariantBuilder uris;
    g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
    g_variant_builder_add(&uris, "s", uri.c_str());
    // Asynchronous: the file manager may have to be started first, and nothing waits for it.
    g_dbus_connection_call(bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                           "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(ass)", &uris, ""), nullptr,
                           G_DBUS_CALL_FLAGS_NONE, 10'000, nullptr, on_show_items_done, new fs::path(item));
    return {};
  }

  std::expected<void, std::string> open_folder(const fs::path& folder) override {
    return launch_default_for_uri(file_uri(folder));
  }

  std::expected<void, std::string> open_file(const fs::path& file) override {
    return launch_default_for_uri(file_uri(file));
  }

  std::expected<void, std::string> open_uri(const std::string& uri) override { return launch_default_for_uri(uri); }

  bool blocks_extension(std::string_view lower_ext) const override {
    // Desktop entries and shell scripts run commands when their handler opens them.
    static constexpr std::array<std::string_view, 2> extra = {"desktop", "sh"};
    for (auto e : extra) {
      if (e == lower_ext) return true;
    }
    return false;
  }

  bool is_executable_file(const fs::path& file) const override {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) return false;
    return S_ISREG(st.st_mode) && (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0;
  }
};

}  // namespace

FileManager& system_file_manager() {
  static LinuxFileManager manager;
  return manager;
}

}  // namespace brivanta::platform
