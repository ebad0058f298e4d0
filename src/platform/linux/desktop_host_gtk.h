// What the files of the GTK desktop share: the makers of the capabilities the desktop hands out
// besides its windows.
#pragma once
#include <filesystem>
#include <memory>

#include "platform/desktop_host.h"

namespace brivanta::platform {

std::unique_ptr<Pointer> make_pointer_gtk();
std::unique_ptr<SaveDialog> make_save_dialog_gtk();
std::unique_ptr<Clipboard> make_clipboard_gtk();
// The tray icon with `options.tray_menu`, shown at once; its entries go to `hooks.on_tray_menu`.
// It keeps references to the three arguments, which must outlive it.
std::unique_ptr<Tray> make_tray_gtk(const DesktopOptions& options, const DesktopHooks& hooks,
                                    const std::filesystem::path& icon_path);

}  // namespace brivanta::platform
