#include "shell/command_table.h"

#include <vector>

#include "auth/sign_in.h"
#include "office/office_addin.h"
#include "office/office_save.h"
#include "platform/file_manager.h"
#include "shell/close_to_tray.h"
#include "shell/cursor_position.h"
#include "shell/log.h"
#include "shell/reveal_open.h"
#include "shell/stub_commands.h"
#include "transfers/folder_tree.h"
#include "transfers/transfer_commands.h"
#include "transfers/upload.h"
#include "webdav/mount.h"
#include "webdav/state.h"

namespace brivanta::shell {
namespace {

using nlohmann::json;
using Ctx = CommandContext;

template <class T>
json json_or_null(const std::optional<T>& v) {
  return v ? json(to_json(*v)) : json(nullptr);
}

std::vector<CommandRow> build_table() {
  return {
      // Log file and debug commands.
      sync_command("debug_log", args(arg::text("message")), [](Ctx&, std::string m) { return debug_log(m); }),
      sync_command("debug_get_log", [](Ctx&) { return debug_get_log(); }),
      sync_command("debug_open_log", [](Ctx&) { return debug_open_log(platform::system_file_manager()); }),
      // Small commands.
      sync_command("set_close_to_tray", args(arg::boolean("enabled")), [](Ctx&, bool on) { set_close_to_tray(on); }),
      sync_command("get_cursor_position", [](Ctx& c) { return json_or_null(cursor_position(c.app.desktop())); }),
      sync_command("get_cursor_position_client",
                   [](Ctx& c) { return json_or_null(cursor_position_client(c.app.desktop(), c.window_label)); }),
      sync_command("webdav_get_port", [](Ctx&) { return json(webdav::WEBDAV_STATE.port.load()); }),
      // Reveal and open.
      sync_command("reveal_in_file_manager", args(arg::text("path")),
                   [](Ctx&, std::string p) { return reveal_in_file_manager(platform::system_file_manager(), p); }),
      sync_command("open_path_in_default_app", args(arg::text("path")),
                   [](Ctx&, std::string p) { return open_path_in_default_app(platform::system_file_manager(), p); }),
      // Favourites and listings that the host only answers.
      async_command("list_favorites", [](Ctx&) { return list_favorites(); }),
      async_command("upsert_favorite", args(arg::record<FavoriteInput>("favorite", read_favorite_input)),
                    [](Ctx&, FavoriteInput f) { upsert_favorite(f); }),
      async_command("delete_favorite", args(arg::text("id")), [](Ctx&, std::string id) { delete_favorite(id); }),
      async_command("list_libraries", [](Ctx&) { return list_libraries(); }),
      async_command("list_items", args(arg::text("libraryId"), arg::optional_text("folderId")),
                    [](Ctx&, std::string lib, std::optional<std::string> folder) { return list_items(lib, folder); }),
      // WebDAV drive: what the interface pushes into the shared state.
      async_command("webdav_set_token", args(arg::text("token")),
                    [](Ctx&, std::string token) { webdav::webdav_set_token(webdav::WEBDAV_STATE, std::move(token)); }),
      async_command("webdav_set_drives",
                    args(arg::record<std::vector<webdav::WebDavDrive>>(
                        "drives", arg::list_of<webdav::WebDavDrive>(webdav::read_webdav_drive))),
                    [](Ctx&, std::vector<webdav::WebDavDrive> drives) {
                      webdav::webdav_set_drives(webdav::WEBDAV_STATE, std::move(drives));
                    }),
      // WebDAV drive: mount, unmount and the auto-mount switch.
      sync_command("webdav_mount",
                   [](Ctx&) { return webdav::webdav_mount(webdav::WEBDAV_STATE, *webdav::drive_services()); }),
      sync_command("webdav_unmount",
                   [](Ctx&) { webdav::webdav_unmount(webdav::WEBDAV_STATE, *webdav::drive_services()); }),
      sync_command("webdav_set_enabled", args(arg::boolean("enabled")),
                   [](Ctx&, bool enabled) {
                     webdav::webdav_set_enabled(webdav::WEBDAV_STATE, enabled, *webdav::drive_services());
                   }),
      // Microsoft sign-in and saved session.
      async_command("perform_login",
                    args(arg::text("clientId"), arg::text("authority"), arg::text_list("scopes"),
                         arg::optional_boolean("useSystemBrowser"), arg::optional_text("loginHint")),
                    [](Ctx& c, std::string client_id, std::string authority, std::vector<std::string> scopes,
                       std::optional<bool> system_browser, std::optional<std::string> hint) {
                      return auth::perform_login_command(c.app, c.window_label,
                                                         {std::move(client_id), std::move(authority), std::move(scopes),
                                                          system_browser, std::move(hint)});
                    }),
      async_command("auth_try_refresh", args(arg::text("clientId"), arg::text("authority"), arg::text_list("scopes")),
                    [](Ctx& c, std::string client_id, std::string authority, std::vector<std::string> scopes) {
                      return auth::auth_try_refresh_command(c.app, std::move(client_id), std::move(authority),
                                                            std::move(scopes));
                    }),
      async_command("auth_cancel_login", [](Ctx& c) { auth::auth_cancel_login(c.window_label); }),
      async_command("auth_get_saved_username",
                    [](Ctx&) {
                      auto name = auth::auth_get_saved_username();
                      return name ? json(*name) : json(nullptr);
                    }),
      async_command("auth_clear_saved_session", [](Ctx&) { auth::auth_clear_saved_session(); }),
      async_command("login_sso_disponivel", [](Ctx&) { return auth::login_sso_disponivel(); }),
      // Uploads and the local folder tree.
      async_command("upload_file_to_sharepoint",
                    args(arg::text("token"), arg::text("filePath"), arg::text("driveId"), arg::text("parentId"),
                         arg::optional_text("batchId"), arg::optional_u32("totalFiles"), arg::optional_u32("fileIndex"),
                         arg::optional_text("conflictBehavior")),
                    [](Ctx& c, std::string token, std::string file_path, std::string drive_id, std::string parent_id,
                       std::optional<std::string> batch_id, std::optional<uint32_t> total_files,
                       std::optional<uint32_t> file_index, std::optional<std::string> conflict) {
                      auto emit = [&app = c.app, label = c.window_label](std::string_view event,
                                                                         const nlohmann::ordered_json& payload) {
                        app.emit(event, label, payload);
                      };
                      return transfers::upload_file_command(
                          c.app.runtime(), emit,
                          {std::move(token), std::move(file_path), std::move(drive_id), std::move(parent_id),
                           std::move(batch_id), total_files, file_index, std::move(conflict)});
                    }),
      async_command("list_local_folder_tree", args(arg::text("folderPath")),
                    [](Ctx& c, std::string path) {
                      return transfers::list_local_folder_tree_command(c.app.runtime(), std::move(path));
                    }),
      async_command("upload_file_stub", [](Ctx&) { return transfers::upload_file_stub(); }),
      // Drag cache, drag-out, export, zip upload and download to a path.
      async_command("prepare_drag_cache_file",
                    args(arg::text("token"), arg::text("driveId"), arg::text("itemId"), arg::text("fileName"),
                         arg::optional_u64("ttlSeconds")),
                    [](Ctx& c, std::string token, std::string drive_id, std::string item_id, std::string file_name,
                       std::optional<uint64_t> ttl) {
                      return transfers::prepare_drag_cache_file_command(
                          c.app.runtime(),
                          {std::move(token), std::move(drive_id), std::move(item_id), std::move(file_name), ttl});
                    }),
      async_command("cleanup_drag_cache",
                    [](Ctx& c) { return transfers::cleanup_drag_cache_command(c.app.runtime()); }),
      sync_command(
          "start_native_drag", args(arg::text_list("paths")),
          [](Ctx&, std::vector<std::string> paths) { return transfers::start_native_drag_command(std::move(paths)); }),
      async_command(
          "prepare_external_upload",
          args(arg::text("token"),
               arg::record<std::vector<transfers::ExternalUploadItem>>(
                   "items", arg::list_of<transfers::ExternalUploadItem>(transfers::read_external_upload_item)),
               arg::record<transfers::ExternalUploadMode>(
                   "mode",
                   [](const json& v) -> ValueResult<transfers::ExternalUploadMode> {
                     if (!v.is_string()) return std::unexpected(invalid_type_reason(v, "variant identifier"));
                     if (auto mode = transfers::parse_external_upload_mode(v.get<std::string>())) return *mode;
                     return std::unexpected("unknown variant `" + v.get<std::string>() +
                                            "`, expected `separate` or `zip`");
                   })),
          [](Ctx& c, std::string token, std::vector<transfers::ExternalUploadItem> items,
             transfers::ExternalUploadMode mode) {
            return transfers::prepare_external_upload_command(c.app.runtime(), std::move(token), std::move(items),
                                                              mode);
          }),
      async_command("cleanup_exports", [](Ctx& c) { return transfers::cleanup_exports_command(c.app.runtime()); }),
      async_command("clear_exports_now", [](Ctx& c) { return transfers::clear_exports_now_command(c.app.runtime()); }),
      async_command("zip_and_upload_to_sharepoint",
                    args(arg::text("token"),
                         arg::record<std::vector<transfers::ZipUploadItem>>(
                             "items", arg::list_of<transfers::ZipUploadItem>(transfers::read_zip_upload_item)),
                         arg::text("driveId"), arg::text("parentId"), arg::text("zipName")),
                    [](Ctx& c, std::string token, std::vector<transfers::ZipUploadItem> items, std::string drive_id,
                       std::string parent_id, std::string zip_name) {
                      return transfers::zip_and_upload_command(c.app.runtime(),
                                                               {std::move(token), std::move(items), std::move(drive_id),
                                                                std::move(parent_id), std::move(zip_name)});
                    }),
      async_command("download_url_to_path", args(arg::text("url"), arg::text("filePath")),
                    [](Ctx& c, std::string url, std::string file_path) {
                      return transfers::download_url_to_path_command(c.app.runtime(), std::move(url),
                                                                     std::move(file_path));
                    }),
      // Office integration: the save dialog's answer, the add-in's configuration and registration.
      async_command("office_save_result",
                    args(arg::u64("id"), arg::text("action"), arg::optional_text("slug"), arg::optional_text("folder"),
                         arg::optional_text("fileName")),
                    [](Ctx& c, uint64_t id, std::string action, std::optional<std::string> slug,
                       std::optional<std::string> folder, std::optional<std::string> file_name) {
                      return office::office_save_result(
                          c.app, id,
                          {std::move(action), slug.value_or(""), folder.value_or(""), file_name.value_or("")});
                    }),
      sync_command("set_office_config",
                   args(arg::boolean("addButton"), arg::boolean("interceptSave"), arg::boolean("lockdown")),
                   [](Ctx&, bool add_button, bool intercept_save, bool lockdown) {
                     return office::set_office_config({add_button, intercept_save, lockdown});
                   }),
      sync_command("office_set_registration", args(arg::boolean("active")),
                   [](Ctx&, bool active) {
                     return office::office_set_registration(active, office::default_addin_environment());
                   }),
      // Probes.
      async_command("health_check", [](Ctx&) { return health_check(); }),
  };
}

}  // namespace

std::span<const CommandRow> command_table() {
  static const std::vector<CommandRow> table = build_table();
  return table;
}

void dispatch_command(AppHandle& app, CommandCall call) {
  dispatch_from_table(command_table(), app, std::move(call));
}

}  // namespace brivanta::shell
