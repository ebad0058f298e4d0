// The file manager on a Linux desktop: org.freedesktop.FileManager1 over the session bus for
// showing an item, the application registered for folders for opening a folder, and GIO's
// default-application lookup for files and addresses. Programs are started by GIO from their
// desktop entries, never through a shell.
#include <fcntl.h>
#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <memory>

#include "platform/file_manager.h"
#include "platform/linux/glib_ptr.h"
#include "support/fd_io.h"

namespace brivanta::platform {
namespace fs = std::filesystem;

namespace {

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

// Only the folder handler is asked, so whatever the path names, no other program starts.
std::expected<void, std::string> launch_folder_handler(const fs::path& folder) {
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return std::unexpected(std::string("not a folder"));
  std::unique_ptr<GAppInfo, GObjectFree> app(g_app_info_get_default_for_type("inode/directory", FALSE));
  if (!app) return std::unexpected(std::string("no application is registered for folders"));
  std::unique_ptr<GFile, GObjectFree> file(g_file_new_for_path(folder.c_str()));
  GList files{file.get(), nullptr, nullptr};
  GError* raw = nullptr;
  if (!g_app_info_launch(app.get(), &files, nullptr, &raw)) {
    ErrorPtr err(raw);
    return std::unexpected(std::string(err ? err->message : "unknown error"));
  }
  return {};
}

// Types that run code when their handler opens them, with every type derived from them.
constexpr std::array<const char*, 33> PROGRAM_FAMILIES = {
    // Executables.
    "application/x-sharedlib", "application/x-pie-executable", "application/x-ms-dos-executable",
    "application/x-msdownload", "application/vnd.microsoft.portable-executable", "application/x-pef-executable",
    "application/vnd.appimage", "application/x-iso9660-appimage",
    // Installers and packages.
    "application/vnd.debian.binary-package", "application/x-deb", "application/x-rpm", "application/vnd.flatpak",
    "application/vnd.flatpak.ref", "application/vnd.flatpak.repo", "application/vnd.snap", "application/x-msi",
    "application/x-java-archive", "application/x-java-jnlp-file", "application/x-xpinstall",
    // Scripts.
    "application/x-shellscript", "application/x-perl", "application/x-ruby", "text/x-python", "text/x-python3",
    "application/x-php", "text/x-lua", "application/x-awk", "text/tcl", "text/vbscript",
    "application/x-python-bytecode", "text/x-ms-regedit",
    // Desktop entries and shortcuts.
    "application/x-desktop", "application/x-ms-shortcut"};
// Types counted only as themselves: the shared database derives data formats such as JSON from them.
constexpr std::array<const char*, 5> PROGRAM_TYPES = {"application/x-executable", "application/javascript",
                                                      "text/javascript", "application/ecmascript", "text/ecmascript"};

bool is_program_type(const gchar* type) {
  if (!type) return false;
  for (const char* t : PROGRAM_TYPES) {
    if (g_content_type_equals(type, t)) return true;
  }
  for (const char* family : PROGRAM_FAMILIES) {
    if (g_content_type_is_a(type, family)) return true;
  }
  return false;
}

bool guessed_program(const char* name, const unsigned char* data, size_t size) {
  CharPtr type(g_content_type_guess(name, data, size, nullptr));
  return is_program_type(type.get());
}

// The first bytes of a regular file, read without following a link at the last step.
std::string first_bytes(const fs::path& file) {
  std::string out;
  const Fd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (fd.get() < 0) return out;
  struct stat st {};
  if (::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode)) {
    out.resize(4096);
    out.resize(read_up_to(fd.get(), out.data(), out.size()).value_or(0));
  }
  return out;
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
  if (auto opened = launch_folder_handler(containing_folder(*item)); !opened)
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
    return launch_folder_handler(folder);
  }

  std::expected<void, std::string> open_file(const fs::path& file) override {
    return launch_default_for_uri(file_uri(file));
  }

  std::expected<void, std::string> open_uri(const std::string& uri) override { return launch_default_for_uri(uri); }

  bool has_scheme_handler(std::string_view scheme) const override {
    const std::string name(scheme);
    std::unique_ptr<GAppInfo, GObjectFree> app(g_app_info_get_default_for_uri_scheme(name.c_str()));
    return app != nullptr;
  }

  bool blocks_extension(std::string_view lower_ext) const override {
    // Desktop entries and shell scripts run commands when their handler opens them.
    static constexpr std::array<std::string_view, 2> extra = {"desktop", "sh"};
    for (auto e : extra) {
      if (e == lower_ext) return true;
    }
    return false;
  }

  bool runs_as_program(const fs::path& file) const override {
    struct stat st {};
    const bool exists = ::stat(file.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) return false;  // folders and devices are not programs
    if (exists && (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0) return true;
    // By name and by content apart: a program renamed "report.pdf" is still one, and so is a
    // file without a name the database knows.
    const std::string name = file.filename().string();
    if (!name.empty() && guessed_program(name.c_str(), nullptr, 0)) return true;
    if (!exists) return false;
    const std::string head = first_bytes(file);
    return !head.empty() && guessed_program(nullptr, reinterpret_cast<const unsigned char*>(head.data()), head.size());
  }
};

}  // namespace

FileManager& system_file_manager() {
  static LinuxFileManager manager;
  return manager;
}

}  // namespace brivanta::platform
