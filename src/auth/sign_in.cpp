#include "auth/sign_in.h"

#include <boost/asio/async_result.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>
#include <nlohmann/json.hpp>

#include <atomic>
#include <mutex>

#include "auth/auth_log.h"
#include "auth/entra_join.h"
#include "auth/login_page.h"
#include "auth/pending_logins.h"
#include "auth/pkce.h"
#include "auth/redirect_receiver.h"
#include "brivanta/build_config.h"
#include "net/form.h"
#include "platform/browser.h"
#include "platform/file_manager.h"
#include "platform/window_host.h"
#include "support/async_turn.h"
#include "support/runtime.h"
#include "support/text.h"

namespace brivanta::auth {
namespace {

// One refresh of the saved session at a time. Windows refresh on their own and the platform
// rotates the refresh token, so a refresh sent with a token another call is exchanging right
// then would be refused; a call waits here until the one before it has saved what it got.
AsyncTurns REFRESH_TURNS;

using Clock = std::chrono::steady_clock;

constexpr std::string_view SESSION_EXPIRED = "Sessão expirada. Faça login novamente.";

// Saves the rotated refresh token of a successful refresh of `lease`; false when the user signed
// out after the lease was taken (then nothing is saved, rotated token or not).
bool kept_after_refresh(const SessionStore& store, const SessionLease& lease, const TokenSuccessResponse& reply) {
  if (!reply.refresh_token) return !store.signed_out_since(lease);
  return store.save_for(lease, {lease.auth.username, *reply.refresh_token});
}

std::atomic<uint64_t> LOGIN_WINDOW_COUNTER{0};

constexpr std::string_view EDGE_PROGRAM = "microsoft-edge";

// Runs `work` on the user-interface thread and resumes the task with its result.
// Not a coroutine itself: the awaitable owns the work until it is awaited.
template <class R>
asio::awaitable<R> on_ui(platform::AppHandle& app, std::function<R()> work) {
  return asio::async_initiate<decltype(asio::use_awaitable), void(R)>(
      [&app, work = std::move(work)](auto handler) mutable {
        auto executor = asio::get_associated_executor(handler);
        auto shared = std::make_shared<decltype(handler)>(std::move(handler));
        app.post_ui([shared, executor, work = std::move(work)]() mutable {
          auto result = std::make_shared<R>(work());
          asio::post(executor, [shared, result]() mutable { std::move (*shared)(std::move(*result)); });
        });
      },
      asio::use_awaitable);
}

// The attempt's in-app sign-in window while it is open. Closing it is the program's own close:
// the attempt's entry forgets the window first, so the close handler cancels nothing.
class LoginWindow {
 public:
  LoginWindow(platform::AppHandle& app, PendingLogins& pending, std::string owner, CancelFlag flag)
      : app_(app), pending_(pending), owner_(std::move(owner)), flag_(std::move(flag)) {}
  ~LoginWindow() { close(); }
  LoginWindow(const LoginWindow&) = delete;
  LoginWindow& operator=(const LoginWindow&) = delete;

  void opened(std::string label) { label_ = std::move(label); }
  void close() {
    if (!label_) return;
    pending_.forget_login_window(owner_, flag_, *label_);
    platform::AppHandle* app = &app_;
    app_.post_ui([app, label = *label_] {
      if (auto* w = app->window_host().find_window(label)) w->close();
    });
    label_.reset();
  }

 private:
  platform::AppHandle& app_;
  PendingLogins& pending_;
  std::string owner_;
  CancelFlag flag_;
  std::optional<std::string> label_;
};

struct GraphMe {
  std::optional<std::string> mail;
  std::optional<std::string> user_principal_name;
};

std::expected<GraphMe, std::string> read_graph_me(std::string_view body) {
  nlohmann::json j;
  try {
    j = nlohmann::json::parse(utf8_lossy(body));
  } catch (const nlohmann::json::parse_error& e) {
    return std::unexpected("the reply is not valid JSON (byte " + std::to_string(e.byte) + ")");
  } catch (const nlohmann::json::exception&) {
    return std::unexpected(std::string("the reply is not valid JSON"));
  }
  if (!j.is_object()) return std::unexpected(std::string("the reply is not a JSON object"));
  GraphMe me;
  for (auto [key, slot] : {std::pair{"mail", &me.mail}, std::pair{"userPrincipalName", &me.user_principal_name}}) {
    auto it = j.find(key);
    if (it == j.end() || it->is_null()) continue;
    if (!it->is_string()) return std::unexpected("invalid field `" + std::string(key) + "`");
    *slot = it->get<std::string>();
  }
  return me;
}

// Built outside the coroutine: g++ 12 cannot keep a braced list alive across a suspension.
net::HttpRequest code_exchange_request(const std::string& token_url, const std::string& client_id,
                                       const std::string& code, const std::string& redirect_uri,
                                       const std::string& verifier) {
  return form_post(token_url, {{"client_id", client_id},
                               {"grant_type", "authorization_code"},
                               {"code", code},
                               {"redirect_uri", redirect_uri},
                               {"code_verifier", verifier}});
}

}  // namespace

AuthServicesPtr with_auth_defaults(AuthServicesPtr given) {
  auto s = std::make_shared<AuthServices>(given ? *given : AuthServices{});
  if (s->graph_root.empty()) s->graph_root = std::string(build::GRAPH_V1_ROOT);
  if (!s->session) s->session = &system_session_store();
  if (!s->entra_join) s->entra_join = &platform::system_entra_join();
  if (!s->open_in_edge)
    s->open_in_edge = [](const std::string& url) { return platform::launch_browser_program(EDGE_PROGRAM, url); };
  if (!s->now) s->now = [] { return Clock::now(); };
  if (!s->open_in_default_browser)
    s->open_in_default_browser = [](const std::string& url) { return platform::system_file_manager().open_uri(url); };
  return s;
}

std::expected<std::string, std::string> authorize_address(const std::string& authorize_url, const LoginRequest& request,
                                                          const std::string& redirect_uri, const std::string& scope,
                                                          const std::string& state, const std::string& challenge) {
  auto parsed = boost::urls::parse_uri(authorize_url);
  if (!parsed) return std::unexpected("Falha ao montar URL de login: " + parsed.error().message());
  net::FormFields fields = {{"client_id", request.client_id},
                            {"response_type", "code"},
                            {"redirect_uri", redirect_uri},
                            {"response_mode", "query"},
                            {"scope", scope},
                            {"state", state},
                            {"code_challenge", challenge},
                            {"code_challenge_method", "S256"},
                            {"prompt", "select_account"}};
  if (request.login_hint) {
    auto hint = trim_white_space(*request.login_hint);
    if (!hint.empty()) fields.emplace_back("login_hint", std::string(hint));
  }
  boost::urls::url url(*parsed);
  std::string query = url.has_query() && !url.encoded_query().empty() ? std::string(url.encoded_query()) + "&" : "";
  query += net::form_encode(fields);
  url.set_encoded_query(query);
  return std::string(url.buffer());
}

std::string next_login_window_label(std::string_view owner_label) {
  return "microsoft-login-" + sanitize_window_label(owner_label) + "-" +
         std::to_string(LOGIN_WINDOW_COUNTER.fetch_add(1));
}

platform::WindowSettings login_window_settings(const std::string& label, const std::string& url) {
  platform::WindowSettings s;
  s.label = label;
  s.title = "Entrar com Microsoft";
  s.width = 520;
  s.height = 720;
  s.resizable = true;
  s.focused = true;
  s.url = url;
  s.own_page = false;  // an outside page: no bridge
  return s;
}

std::string report_browser_open_failure(const std::string& error) {
  auth_log("sso: nenhum navegador pode abrir (" + error + ")");
  return "Não foi possível abrir o navegador para o login SSO. Defina um navegador padrão (de preferência o "
         "Microsoft Edge) e tente novamente.";
}

std::expected<void, std::string> open_sso_browser(const AuthServices& services, const std::string& url) {
  if (services.open_in_edge(url)) {
    auth_log("sso: aberto no Microsoft Edge");
    return {};
  }
  auth_log("sso: Edge indisponivel; tentando o navegador padrao");
  auto fallback = services.open_in_default_browser(url);
  if (fallback) return {};
  return std::unexpected(report_browser_open_failure(fallback.error()));
}

asio::awaitable<std::expected<AuthResult, std::string>> perform_login(platform::AppHandle& app,
                                                                      AuthServicesPtr services, PendingLogins& pending,
                                                                      std::string owner, LoginRequest request) {
  Runtime& runtime = app.runtime();
  auto progress = [&](std::string_view stage) { emit_auth_progress(app, owner, stage); };

  // 1. Register the attempt under the calling window's label.
  auto cancelled = std::make_shared<std::atomic<bool>>(false);
  pending.register_login(owner, cancelled);
  PendingLoginGuard guard(pending, owner, cancelled);
  // Declared after the guard: on every way out the window closes before the entry goes.
  LoginWindow login_window(app, pending, owner, cancelled);

  auth_log("perform_login: start");
  progress("start");

  auto authority = check_authority(request.authority, services->identity);
  if (!authority) co_return std::unexpected(authority.error());
  auth_log("authority=" + authority->authority);

  const std::string scope = complete_scopes(request.scopes);
  auth_log("scopes=" + scope);

  const net::HttpClient client(services->http);

  // Saved-session shortcut.
  if (auto saved = services->session->lease()) {
    progress("refreshing_with_saved_session");
    auth_log("found stored session for username=" + saved->auth.username);
    auto refresh = refresh_access_token(runtime, client, authority->token_url, request.client_id,
                                        saved->auth.refresh_token, scope);
    auto refreshed = co_await std::move(refresh);
    if (refreshed && kept_after_refresh(*services->session, *saved, *refreshed)) {
      auth_log("refresh token ok");
      progress("refresh_ok");
      co_return AuthResult{refreshed->access_token, refreshed->expires_in, saved->auth.username};
    }
    // The user signed out while the refresh was out: the session it refreshed has ended, so the
    // sign-in goes on as one without a saved session.
    auth_log("refresh token failed: " +
             (refreshed ? std::string("the session was signed out meanwhile") : refreshed.error().message));
    progress("refresh_failed");
  }

  // Loopback listener.
  progress("starting_loopback");
  auto listener = open_redirect_listener(co_await asio::this_coro::executor);
  if (!listener) co_return std::unexpected(listener.error());
  const std::string redirect_uri = "http://localhost:" + std::to_string(listener->port);
  auth_log("loopback redirect_uri=" + redirect_uri);
  progress("loopback_ready");

  const std::string verifier = generate_pkce_verifier();
  const std::string challenge = pkce_challenge_s256(verifier);
  const std::string state = generate_oauth_state();

  auto address = authorize_address(authority->authorize_url, request, redirect_uri, scope, state, challenge);
  if (!address) co_return std::unexpected(address.error());

  const std::string window_label = next_login_window_label(owner);
  const bool system_browser = request.use_system_browser.value_or(false);

  // A sign-in page that cannot be loaded ends the wait at once; the system browser's load is
  // not the program's to see, so that path waits out its deadline.
  auto page_failure = std::make_shared<LoginPageFailure>();
  if (system_browser) {
    progress("opening_system_browser");
    auth_log("opening microsoft login in system browser (edge preferido)...");
    // Named before the co_await: g++ 12 mishandles temporaries that live across a suspension.
    std::function<std::expected<void, std::string>()> open = [services, url = *address] {
      return open_sso_browser(*services, url);
    };
    auto opened = co_await on_ui(app, std::move(open));
    if (!opened) co_return std::unexpected(opened.error());
  } else {
    progress("opening_login_window");
    auth_log("opening in-app microsoft login window...");
    std::function<std::expected<void, std::string>()> open = [&app, &pending, owner, window_label, url = *address,
                                                              page_failure,
                                                              cancelled]() -> std::expected<void, std::string> {
      auto settings = login_window_settings(window_label, url);
      settings.on_load_failed = [page_failure, cancelled](const platform::LoadFailure& failure) {
        if (page_failure->record(failure)) cancelled->store(true);
      };
      auto made = app.window_host().create_window(settings);
      if (!made) return std::unexpected(made.error());
      // On the same turn of the user-interface thread, so that closing the window at once
      // already cancels.
      pending.set_login_window_label(owner, window_label);
      return {};
    };
    auto opened = co_await on_ui(app, std::move(open));
    if (!opened) co_return std::unexpected("Falha ao abrir janela de login: " + opened.error());
    login_window.opened(window_label);
  }

  // Wait for the redirect; the deadline counts from the page being shown.
  progress("waiting_callback");
  WaitBounds bounds;
  bounds.deadline = services->now() + (system_browser ? services->system_browser_wait : services->in_app_wait);
  bounds.cancelled = cancelled.get();
  bounds.slice = services->wait_slice;
  bounds.now = services->now;
  auto wait = wait_for_redirect(std::move(*listener), state, bounds);
  auto code = co_await std::move(wait);
  if (!code) {
    auto failure = page_failure->get();
    if (!failure || code.error() != LOGIN_CANCELLED) co_return std::unexpected(code.error());
    const std::string name(login_page_failure_name(failure->kind));
    auth_log("login page failed: " + name + " (" + without_address_queries(failure->description) + ")");
    progress("login_page_failed:" + name);
    co_return std::unexpected(login_page_failure_text(failure->kind));
  }

  progress("callback_received");
  auth_log("oauth callback received");
  login_window.close();
  app.post_ui([&app, owner] {
    if (auto* w = app.window_host().find_window(owner)) {
      w->unminimize();
      w->show();
      w->focus();
    }
  });
  progress("exchanging_code_for_token");
  auth_log("exchanging authorization code for token...");

  net::HttpRequest exchange =
      code_exchange_request(authority->token_url, request.client_id, *code, redirect_uri, verifier);
  auto exchange_sent = send_request(runtime, client, std::move(exchange));
  SentRequest exchanged = co_await std::move(exchange_sent);
  if (!exchanged.response) {
    if (exchanged.body_failed)
      co_return std::unexpected("Falha ao ler resposta do token: " + *exchanged.transport_error);
    co_return std::unexpected("Falha ao trocar código por token: " + *exchanged.transport_error);
  }
  if (!exchanged.response->ok())
    co_return std::unexpected(token_error_text(TokenRequestForm::Exchange, read_token_error(exchanged.response->body)));
  std::string why;
  auto tokens = read_token_success(exchanged.response->body, &why);
  if (!tokens) co_return std::unexpected("Falha ao interpretar token Microsoft: " + why);

  progress("token_acquired");
  auth_log("token acquired");
  auth_log("fetching graph /me...");
  progress("fetching_graph_me");
  net::HttpRequest me_request;
  me_request.url = services->graph_root + "/me?$select=mail,userPrincipalName";
  me_request.bearer = tokens->access_token;
  auto profile_sent = send_request(runtime, client, std::move(me_request));
  SentRequest profile = co_await std::move(profile_sent);
  if (!profile.response) {
    if (profile.body_failed)
      co_return std::unexpected("Falha ao interpretar perfil do usuário (Graph /me): " + *profile.transport_error);
    co_return std::unexpected("Falha ao buscar perfil do usuário (Graph /me): " + *profile.transport_error);
  }
  if (profile.response->status >= 400)
    co_return std::unexpected("Falha ao buscar perfil do usuário (Graph /me): HTTP status " +
                              std::to_string(profile.response->status));
  auto me = read_graph_me(profile.response->body);
  if (!me) co_return std::unexpected("Falha ao interpretar perfil do usuário (Graph /me): " + me.error());
  const std::string username = me->mail ? *me->mail : me->user_principal_name ? *me->user_principal_name : "unknown";

  auth_log("login ok: username=" + username);
  progress("login_ok");
  if (tokens->refresh_token) services->session->save({username, *tokens->refresh_token});
  co_return AuthResult{tokens->access_token, tokens->expires_in, username};
}

asio::awaitable<std::expected<AuthResult, std::string>> auth_try_refresh(platform::AppHandle& app,
                                                                         AuthServicesPtr services,
                                                                         std::string client_id,
                                                                         std::string authority_text,
                                                                         std::vector<std::string> scopes) {
  auto authority = check_authority(authority_text, services->identity);
  if (!authority) co_return std::unexpected(authority.error());
  const std::string scope = complete_scopes(std::move(scopes));
  const net::HttpClient client(services->http);

  const auto turn = co_await REFRESH_TURNS.take();
  auto saved = services->session->lease();
  if (!saved) co_return std::unexpected(std::string(SESSION_EXPIRED));

  // Windows refresh on their own, so two calls can send the same refresh token; the platform
  // rotates it for the first and refuses it to the second. The one that lost that race tries
  // once more with the token the other has just saved instead of ending its window's session.
  for (bool retried = false;; retried = true) {
    auto refresh =
        refresh_access_token(app.runtime(), client, authority->token_url, client_id, saved->auth.refresh_token, scope);
    auto refreshed = co_await std::move(refresh);
    if (refreshed) {
      // A sign-out while the request was out stays done: nothing is saved, and this call's
      // session has ended as well.
      if (!kept_after_refresh(*services->session, *saved, *refreshed)) {
        auth_log("auth_try_refresh: the session was signed out meanwhile");
        co_return std::unexpected(std::string(SESSION_EXPIRED));
      }
      auth_log("auth_try_refresh: ok username=" + saved->auth.username);
      co_return AuthResult{refreshed->access_token, refreshed->expires_in, saved->auth.username};
    }

    // Only the token endpoint's own refusal may end the session; a transport failure or a reply
    // that cannot be read leaves it for a later try, whatever its text says.
    const std::string lower = ascii_lower(refreshed.error().message);
    const bool ends_session = lower.find("invalid_grant") != std::string::npos ||
                              lower.find("interaction_required") != std::string::npos ||
                              lower.find("consent_required") != std::string::npos;
    if (refreshed.error().kind != TokenFailure::Refused || !ends_session) {
      auth_log("auth_try_refresh: failed, the saved session is kept: " + refreshed.error().message);
      co_return std::unexpected(refreshed.error().message);
    }
    auto now = services->session->load();
    if (!now || now->refresh_token == saved->auth.refresh_token) {
      // What ends every window's session is worth a line of its own: the user only sees it end.
      auth_log("auth_try_refresh: the token endpoint refused the saved session, which is cleared: " +
               refreshed.error().message);
      services->session->clear();
      co_return std::unexpected(refreshed.error().message);
    }
    auth_log("auth_try_refresh: invalid_grant but refresh token already rotated; skipping clear");
    if (retried) co_return std::unexpected(refreshed.error().message);
    // A session saved after a sign-out is a new sign-in's: its token is not this call's to spend.
    if (services->session->signed_out_since(*saved)) co_return std::unexpected(std::string(SESSION_EXPIRED));
    saved->auth = std::move(*now);
  }
}

asio::awaitable<std::expected<nlohmann::ordered_json, std::string>> perform_login_command(platform::AppHandle& app,
                                                                                          AuthServicesPtr services,
                                                                                          PendingLogins& pending,
                                                                                          std::string owner_label,
                                                                                          LoginRequest request) {
  auto login = perform_login(app, std::move(services), pending, std::move(owner_label), std::move(request));
  auto r = co_await std::move(login);
  if (!r) co_return std::unexpected(std::move(r.error()));
  co_return to_json(*r);
}

asio::awaitable<std::expected<nlohmann::ordered_json, std::string>> auth_try_refresh_command(
    platform::AppHandle& app, AuthServicesPtr services, std::string client_id, std::string authority,
    std::vector<std::string> scopes) {
  auto refresh =
      auth_try_refresh(app, std::move(services), std::move(client_id), std::move(authority), std::move(scopes));
  auto r = co_await std::move(refresh);
  if (!r) co_return std::unexpected(std::move(r.error()));
  co_return to_json(*r);
}

void auth_cancel_login(PendingLogins& pending, const std::string& owner_label) {
  if (pending.cancel(owner_label)) auth_log("auth_cancel_login: tentativa da janela cancelada");
}

void cancel_sign_in_window(PendingLogins& pending, std::string_view window_label) {
  pending.cancel_for_window(window_label);
}

std::optional<std::string> auth_get_saved_username(const AuthServices& services) {
  auto saved = services.session->load();
  if (!saved) return std::nullopt;
  return std::move(saved->username);
}

void auth_clear_saved_session(const AuthServices& services) {
  services.session->sign_out();
}

bool login_sso_disponivel(const AuthServices& services) {
  return detect_entra_join(*services.entra_join);
}

}  // namespace brivanta::auth
