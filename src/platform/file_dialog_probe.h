// Whether another program shows a file dialog: one look at the desktop answers an open dialog,
// a save dialog or none. Each platform finds the dialogs its own way (Linux: the accessibility
// bus, else X11, see linux/file_dialog_probe_linux.h; Windows: the system's window classes, see
// windows_model/); the rule that tells a save dialog by its title is shared here.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace brivanta::platform {

enum class FileDialogShown { None, Open, Save };

class FileDialogProbe {
 public:
  virtual ~FileDialogProbe() = default;
  // One look at the desktop. Blocks only as long as the look takes; never fails (what cannot be
  // seen counts as no dialog).
  virtual FileDialogShown look() = 0;
};

// This platform's probe. Looks are made one at a time (the file-picker watcher's thread).
FileDialogProbe& system_file_dialog_probe();

// Whether a dialog's title names a save dialog: it contains "salvar", "save" or "guardar" in any
// letter case. `title` is UTF-8 (ill-formed sequences allowed).
bool is_save_dialog_title(std::string_view title);

// What a desktop that shows file dialogs with these titles shows: an open dialog when any title
// is not a save title, else a save dialog when there is one, else none.
FileDialogShown file_dialog_shown(const std::vector<std::string>& titles);

}  // namespace brivanta::platform
