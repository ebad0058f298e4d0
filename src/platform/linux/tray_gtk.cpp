/*
 * Puts a status-area indicator up with a menu built from the options' tray entries, and sends the
 * id of each chosen entry to the tray hook. make_tray_gtk builds a TrayGtk and calls create_tray
 * once. Each menu item carries a copy of its entry's id as object data, and on_tray_item reads
 * that id back when the item is activated. TrayGtk holds references to the options, hooks and icon
 * path it was given, so they must outlive it.
 */
#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include "platform/linux/desktop_host_gtk.h"

namespace brivanta::platform {
namespace {

// The tray icon (an AppIndicator) with the program's menu; its entries go to the tray hook.
class TrayGtk final : public Tray {
 public:
  TrayGtk(const DesktopOptions& options, const DesktopHooks& hooks, const std::filesystem::path& icon_path)
      : options_(options), hooks_(hooks), icon_path_(icon_path) {}

  void create_tray() {
    // Without an icon path the indicator gets a themed icon name rather than a file path.
    std::string icon = icon_path_.empty() ? std::string("application-x-executable") : icon_path_.string();
    indicator_ = app_indicator_new(options_.app_id.c_str(), icon.c_str(), APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
    GtkWidget* menu = gtk_menu_new();
    for (const auto& entry : options_.tray_menu) {
      // An entry with an empty id becomes a separator, with no label, no stored id and no activate
      // handler.
      GtkWidget* item =
          entry.id.empty() ? gtk_separator_menu_item_new() : gtk_menu_item_new_with_label(entry.label.c_str());
      if (!entry.id.empty()) {
        // The id is copied with g_strdup and freed with g_free when the item is destroyed, so the
        // item does not depend on the options' strings.
        g_object_set_data_full(G_OBJECT(item), "brivanta-id", g_strdup(entry.id.c_str()), g_free);
        // Each item's handler gets the raw this pointer, so the TrayGtk must outlive the menu.
        g_signal_connect(item, "activate", G_CALLBACK(&TrayGtk::on_tray_item), this);
      }
      gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
    }
    // Menu items start hidden, so the whole menu is shown before the indicator takes it.
    gtk_widget_show_all(menu);
    app_indicator_set_menu(indicator_, GTK_MENU(menu));
    app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_ACTIVE);
  }

  void remove() override {
    // Removing only makes the indicator passive, which hides it; the indicator and its menu are
    // kept, and nothing happens if create_tray never ran.
    if (indicator_) app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_PASSIVE);
  }

 private:
  static void on_tray_item(GtkMenuItem* item, gpointer self) {
    auto* tray = static_cast<TrayGtk*>(self);
    const char* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), "brivanta-id"));
    // Nothing happens when no id is stored or the hook is unset.
    if (id && tray->hooks_.on_tray_menu) tray->hooks_.on_tray_menu(id);
  }

  const DesktopOptions& options_;
  const DesktopHooks& hooks_;
  const std::filesystem::path& icon_path_;
  AppIndicator* indicator_ = nullptr;
};

}  // namespace

std::unique_ptr<Tray> make_tray_gtk(const DesktopOptions& options, const DesktopHooks& hooks,
                                    const std::filesystem::path& icon_path) {
  auto tray = std::make_unique<TrayGtk>(options, hooks, icon_path);
  tray->create_tray();
  return tray;
}

}  // namespace brivanta::platform
