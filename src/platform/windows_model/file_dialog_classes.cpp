/*
 * Tells whether a system file dialog is shown, and of which kind, from the window tree. The
 * dialog-class window found must hold a file-view or file-name child. Its title, read as UTF-16
 * and turned into UTF-8 by the helpers below, then picks save or open through
 * is_save_dialog_title.
 */
#include "platform/windows_model/file_dialog_classes.h"

#include <string>
#include <string_view>

namespace brivanta::platform {
namespace {

constexpr std::string_view DIALOG_CLASS = "#32770";
constexpr std::string_view FILE_VIEW_CLASS = "DirectUIHWND";
constexpr std::string_view FILE_NAME_BOX_CLASS = "ComboBoxEx32";

// Picks one to four bytes by the code point's range. Callers pass only values up to 0x10FFFF, with
// lone surrogates already replaced.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// UTF-16 as the system gives it, with every unpaired surrogate as U+FFFD.
std::string utf16_to_utf8(std::u16string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char16_t u = s[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      // A high unit followed by a low unit joins into one code point. For example, D83D DE00 gives
      // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and the low unit is skipped.
      append_utf8(out, 0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(s[i + 1]) - 0xDC00));
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      append_utf8(out, 0xFFFD);
    } else {
      append_utf8(out, u);
    }
  }
  return out;
}

}  // namespace

FileDialogShown WindowClassFileDialogProbe::look() {
  const auto dialog = windows_.find_top_level_window(DIALOG_CLASS);
  if (!dialog) return FileDialogShown::None;
  // Either child class is enough; a dialog-class window with neither is reported as no file dialog
  // at all.
  if (!windows_.find_child_window(*dialog, FILE_VIEW_CLASS) &&
      !windows_.find_child_window(*dialog, FILE_NAME_BOX_CLASS))
    return FileDialogShown::None;
  const std::string title = utf16_to_utf8(windows_.window_title(*dialog, DIALOG_TITLE_UNITS));
  return is_save_dialog_title(title) ? FileDialogShown::Save : FileDialogShown::Open;
}

}  // namespace brivanta::platform
