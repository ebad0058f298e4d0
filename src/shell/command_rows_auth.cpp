#include "auth/sign_in.h"
#include "shell/command_rows.h"
#include "shell/command_services.h"

namespace brivanta::shell {
namespace {

using nlohmann::json;
using Ctx = CommandContext;
using Login = auth::LoginRequest;

}  // namespace

std::vector<CommandRow> auth_command_rows() {
  return {
      // Microsoft sign-in and saved session.
      async_command(
          "perform_login",
          into<Login>(arg::field<&Login::client_id>("clientId"), arg::field<&Login::authority>("authority"),
                      arg::field<&Login::scopes>("scopes"), arg::field<&Login::use_system_browser>("useSystemBrowser"),
                      arg::field<&Login::login_hint>("loginHint")),
          [](Ctx& c, Login request) {
            return auth::perform_login_command(c.app, c.services->auth, c.services->state->pending_logins,
                                               c.window_label, std::move(request));
          }),
      async_command("auth_try_refresh", args(arg::text("clientId"), arg::text("authority"), arg::text_list("scopes")),
                    [](Ctx& c, std::string client_id, std::string authority, std::vector<std::string> scopes) {
                      return auth::auth_try_refresh_command(c.app, c.services->auth, std::move(client_id),
                                                            std::move(authority), std::move(scopes));
                    }),
      async_command("auth_cancel_login",
                    [](Ctx& c) { auth::auth_cancel_login(c.services->state->pending_logins, c.window_label); }),
      async_command("auth_get_saved_username",
                    [](Ctx& c) {
                      auto name = auth::auth_get_saved_username(*c.services->auth);
                      return name ? json(*name) : json(nullptr);
                    }),
      async_command("auth_clear_saved_session", [](Ctx& c) { auth::auth_clear_saved_session(*c.services->auth); }),
      async_command("login_sso_disponivel", [](Ctx& c) { return auth::login_sso_disponivel(*c.services->auth); }),
  };
}

}  // namespace brivanta::shell
