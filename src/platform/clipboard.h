// The desktop's clipboard. Linux: GTK's CLIPBOARD selection (linux/). User-interface thread only.
#pragma once
#include <optional>
#include <string>
#include <vector>

namespace brivanta::platform {

class Clipboard {
 public:
  virtual ~Clipboard() = default;
  // False when there is no clipboard to write.
  virtual bool write_text(const std::string& text) = 0;
  // The clipboard's text (empty when it holds none); none when there is no clipboard.
  virtual std::optional<std::string> read_text() = 0;
  // The local files a file manager copied or cut to the clipboard, in its order; none when the
  // clipboard holds no file list.
  virtual std::vector<std::string> file_paths() = 0;
};

}  // namespace brivanta::platform
