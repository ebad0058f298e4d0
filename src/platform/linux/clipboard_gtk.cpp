#include <gtk/gtk.h>

#include "platform/linux/desktop_host_gtk.h"
#include "platform/linux/glib_file_uris.h"

namespace brivanta::platform {
namespace {

// The CLIPBOARD selection; reads wait for its owner's answer while the main loop goes on.
class ClipboardGtk final : public Clipboard {
 public:
  bool write_text(const std::string& text) override {
    GtkClipboard* cb = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    if (!cb) return false;
    gtk_clipboard_set_text(cb, text.c_str(), static_cast<gint>(text.size()));
    gtk_clipboard_store(cb);
    return true;
  }

  std::optional<std::string> read_text() override {
    GtkClipboard* cb = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    if (!cb) return std::nullopt;
    gchar* text = gtk_clipboard_wait_for_text(cb);
    if (!text) return std::string();
    std::string out(text);
    g_free(text);
    return out;
  }

  std::vector<std::string> file_paths() override {
    GtkClipboard* cb = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    if (!cb) return {};
    auto read = [cb](const char* target) -> std::optional<std::string> {
      GtkSelectionData* data = gtk_clipboard_wait_for_contents(cb, gdk_atom_intern_static_string(target));
      if (!data) return std::nullopt;
      const gint length = gtk_selection_data_get_length(data);
      const guchar* bytes = gtk_selection_data_get_data(data);
      std::optional<std::string> text;
      if (length > 0 && bytes) text.emplace(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
      gtk_selection_data_free(data);
      return text;
    };
    // GNOME's and most other file managers' own list first; then the plain list of addresses.
    if (auto copied = read("x-special/gnome-copied-files")) {
      auto paths = local_paths_of_copied_files(*copied);
      if (!paths.empty()) return paths;
    }
    if (auto list = read("text/uri-list")) return local_paths_of_uri_list(*list);
    return {};
  }
};

}  // namespace

std::unique_ptr<Clipboard> make_clipboard_gtk() {
  return std::make_unique<ClipboardGtk>();
}

}  // namespace brivanta::platform
