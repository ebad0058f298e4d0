// The dialog in which the user picks where a file is saved. Linux: GTK's native file chooser
// (linux/). User-interface thread only.
#pragma once
#include <optional>
#include <string>
#include <vector>

namespace brivanta::platform {

class Window;

struct SaveDialogFilter {
  std::string name;
  std::vector<std::string> extensions;
};

class SaveDialog {
 public:
  virtual ~SaveDialog() = default;
  // Shows the dialog over `parent` (none: on its own) and waits for it: the path chosen, or none
  // when the user cancelled.
  virtual std::optional<std::string> show(Window* parent, const std::string& default_path,
                                          const std::vector<SaveDialogFilter>& filters) = 0;
};

}  // namespace brivanta::platform
