/*
 * Shows GTK's native chooser in save mode, modal over the caller's window, and returns the chosen
 * file name, or nothing when cancelled. Start folder and suggested name come from the page's
 * default path, else the downloads or home folder. Each filter turns its extensions into "*.ext"
 * patterns, and overwriting an existing file is confirmed first.
 */
#include <gtk/gtk.h>

#include "platform/linux/desktop_host_gtk.h"
#include "platform/linux/window_host_gtk.h"

namespace brivanta::platform {
namespace {

// Where a save dialog opens when the page names no folder: the user's downloads folder (XDG),
// else the home folder, never the program's working folder.
std::string save_dialog_start_folder() {
  std::error_code ec;
  // The downloads folder counts only when it exists as a folder; otherwise the home folder is
  // used.
  if (const char* downloads = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
      downloads && std::filesystem::is_directory(downloads, ec))
    return downloads;
  return g_get_home_dir();
}

// GTK's native file chooser in its save mode, run modally over the caller's window.
class SaveDialogGtk final : public SaveDialog {
 public:
  std::optional<std::string> show(Window* parent, const std::string& default_path,
                                  const std::vector<SaveDialogFilter>& filters) override {
    GtkWindow* parent_window = nullptr;
    // Only a GtkWindowImpl with a live GTK window becomes the parent; otherwise the dialog has
    // none.
    if (auto* w = dynamic_cast<GtkWindowImpl*>(parent); w && w->gtk_window())
      parent_window = GTK_WINDOW(w->gtk_window());
    GtkFileChooserNative* dialog =
        gtk_file_chooser_native_new(nullptr, parent_window, GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    if (!default_path.empty()) {
      std::filesystem::path p(default_path);
      // Example: "/home/u/report.pdf" opens in /home/u with "report.pdf"; "report.pdf" or a
      // relative "docs/report.pdf" opens in the start folder with the whole text as the name.
      if (p.has_parent_path() && p.is_absolute()) {
        gtk_file_chooser_set_current_folder(chooser, p.parent_path().c_str());
        gtk_file_chooser_set_current_name(chooser, p.filename().c_str());
      } else {
        gtk_file_chooser_set_current_folder(chooser, save_dialog_start_folder().c_str());
        gtk_file_chooser_set_current_name(chooser, default_path.c_str());
      }
    } else {
      gtk_file_chooser_set_current_folder(chooser, save_dialog_start_folder().c_str());
    }
    for (const auto& f : filters) {
      GtkFileFilter* filter = gtk_file_filter_new();
      gtk_file_filter_set_name(filter, f.name.c_str());
      // Example: extensions {"pdf", "PDF"} give "*.pdf" and "*.PDF".
      for (const auto& ext : f.extensions) gtk_file_filter_add_pattern(filter, ("*." + ext).c_str());
      gtk_file_chooser_add_filter(chooser, filter);
    }
    std::optional<std::string> result;
    if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
      if (char* name = gtk_file_chooser_get_filename(chooser)) {
        result = name;
        g_free(name);
      }
    }
    // The name was already copied into result, so releasing the dialog here loses nothing.
    g_object_unref(dialog);
    return result;
  }
};

}  // namespace

std::unique_ptr<SaveDialog> make_save_dialog_gtk() {
  return std::make_unique<SaveDialogGtk>();
}

}  // namespace brivanta::platform
