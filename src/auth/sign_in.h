// The sign-in commands: the interactive sign-in (authorization code with PKCE through a loopback
// redirect, in an in-app window or the system browser), the silent refresh from the saved
// session, cancellation, and the small session commands.
#pragma once
#include <nlohmann/json_fwd.hpp>

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "auth/pending_logins.h"
#include "auth/saved_session.h"
#include "auth/token_endpoint.h"
#include "net/http_client.h"
#include "platform/app_handle.h"
#include "platform/entra_join.h"
#include "platform/window_host.h"

namespace brivanta::auth {

// What the sign-in commands reach outside themselves. The program uses the defaults; tests put
// in their own endpoints, stores and browser.
struct AuthServices {
  IdentityOrigin identity = build_identity_origin();
  std::string graph_root;  // the build's Graph v1.0 root unless set
  net::HttpClientOptions http = sign_in_http_options();
  SessionStore* session = nullptr;                       // the system store unless set
  const platform::EntraJoinProbe* entra_join = nullptr;  // the system's probe unless set
  // The system-browser path; both run on the user-interface thread.
  std::function<std::expected<void, std::string>(const std::string& url)> open_in_edge;
  std::function<std::expected<void, std::string>(const std::string& url)> open_in_default_browser;
  std::chrono::milliseconds in_app_wait{180'000};
  std::chrono::milliseconds system_browser_wait{600'000};
  std::chrono::milliseconds wait_slice{400};
  // The clock the waits are measured on: the steady clock unless set.
  std::function<std::chrono::steady_clock::time_point()> now;
};

using AuthServicesPtr = std::shared_ptr<const AuthServices>;
// `given` with every empty member set to the program's own (all of them for null).
AuthServicesPtr with_auth_defaults(AuthServicesPtr given = nullptr);

struct LoginRequest {
  std::string client_id;
  std::string authority;
  std::vector<std::string> scopes;
  std::optional<bool> use_system_browser;
  std::optional<std::string> login_hint;
};

// The authorize address: the authorize URL with client_id, response_type, redirect_uri,
// response_mode, scope, state, code_challenge, code_challenge_method, prompt and (when the
// trimmed hint is not empty) login_hint, form-encoded in this order.
std::expected<std::string, std::string> authorize_address(const std::string& authorize_url, const LoginRequest& request,
                                                          const std::string& redirect_uri, const std::string& scope,
                                                          const std::string& state, const std::string& challenge);

// "microsoft-login-{sanitised owner}-{counter}"; each call takes the next counter value.
std::string next_login_window_label(std::string_view owner_label);

// The in-app sign-in window's settings for a label and address.
platform::WindowSettings login_window_settings(const std::string& label, const std::string& url);

// Opens the address in Edge, else in the default browser (logging which); the user message
// when neither works.
std::expected<void, std::string> open_sso_browser(const AuthServices& services, const std::string& url);
std::string report_browser_open_failure(const std::string& error);

// `pending`: the process's running attempts (it outlives the attempt), here and below.
asio::awaitable<std::expected<AuthResult, std::string>> perform_login(platform::AppHandle& app,
                                                                      AuthServicesPtr services, PendingLogins& pending,
                                                                      std::string owner_label, LoginRequest request);
asio::awaitable<std::expected<AuthResult, std::string>> auth_try_refresh(platform::AppHandle& app,
                                                                         AuthServicesPtr services,
                                                                         std::string client_id, std::string authority,
                                                                         std::vector<std::string> scopes);

// The two token commands with their result as the command's JSON value.
asio::awaitable<std::expected<nlohmann::ordered_json, std::string>> perform_login_command(platform::AppHandle& app,
                                                                                          AuthServicesPtr services,
                                                                                          PendingLogins& pending,
                                                                                          std::string owner_label,
                                                                                          LoginRequest request);
asio::awaitable<std::expected<nlohmann::ordered_json, std::string>> auth_try_refresh_command(
    platform::AppHandle& app, AuthServicesPtr services, std::string client_id, std::string authority,
    std::vector<std::string> scopes);

// Cancels the attempt started from the calling window (logged when there was one).
void auth_cancel_login(PendingLogins& pending, const std::string& owner_label);
// The window-close cancel for a closing window whose label begins with "microsoft-login".
void cancel_sign_in_window(PendingLogins& pending, std::string_view window_label);

std::optional<std::string> auth_get_saved_username(const AuthServices& services);
void auth_clear_saved_session(const AuthServices& services);
bool login_sso_disponivel(const AuthServices& services);

}  // namespace brivanta::auth
