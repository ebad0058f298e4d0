// The sign-in commands through the command table, against the fake identity platform and Graph.
// The user-interface thread is the test's own thread (posted work is queued and run while the
// test waits); a small "browser" follows the authorize address to the loopback receiver.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "auth/pending_logins.h"
#include "auth/redirect_receiver.h"
#include "auth/sign_in.h"
#include "fake_app.h"
#include "fakes/fake_services.h"
#include "invoke.h"
#include "net/form.h"
#include "platform/linux/data_protection_linux.h"
#include "shell/command_table.h"
#include "shell/window_events.h"
#include "support/files.h"
#include "support/manual_clock.h"
#include "testing/temp_dir.h"
#include "testing/wait.h"

namespace brivanta::shell {
namespace {

using brivanta::testing::read_text;

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;
using ojson = nlohmann::ordered_json;
using testing::Invocation;

// The error text of a failed call; empty when it succeeded.
std::string err(const CommandResult& r) {
  // Returns the error for a failed result and an empty string for a success, so one EXPECT_EQ
  // checks both the outcome and the message.
  return r ? std::string() : r.error();
}

// The client id sent in every sign-in and refresh. The form checks compare the client_id field
// against it.
const std::string CLIENT = "11111111-2222-3333-4444-555555555555";

// Returns the decoded value of the first query parameter called `name`, or an empty string when
// the address has no '?' or has no such parameter. The query is everything after the first '?'.
std::string query_value(const std::string& url, const std::string& name) {
  auto q = url.find('?');
  if (q == std::string::npos) return {};
  for (const auto& [k, v] : net::form_decode(url.substr(q + 1))) {
    if (k == name) return v;
  }
  return {};
}

// The browser: the authorize page redirects to the loopback receiver, whose page it returns.
fakes::HttpResponse browse(const std::string& authorize_url) {
  // Any reply from the authorize page other than a 302, such as an error page, is returned as the
  // result.
  auto authorize = fakes::http_request("GET", authorize_url);
  if (authorize.status != 302) return authorize;
  // Follows one redirect only, to the Location header, which points at the loopback receiver.
  return fakes::http_request("GET", authorize.header("location"));
}

// Each test gets a temporary data folder set as XDG_DATA_HOME, a session store encrypted with a
// key file under that folder, a fake app whose main window starts minimized, and auth services
// aimed at the fake identity platform. CountedCalls counts each dispatched command by name against
// its reply recorder.
class AuthCommands : public fakes::FakeServicesTest, protected testing::CountedCalls {
 protected:
  testing::TempDir data;
  // The log that log() reads lives under this folder, so each test starts with an empty log.
  testing::ScopedEnv xdg{"XDG_DATA_HOME", data.path().string()};
  // The key file and auth.json both live under the temporary folder, so each test starts with no
  // key and no saved session.
  std::unique_ptr<platform::DataProtection> protection =
      platform::key_file_data_protection([this] { return std::optional(data.path() / "Brivanta" / "keys" / "k.key"); });
  fs::path auth_file = data.path() / "Brivanta" / "auth.json";
  auth::SessionStore store{[this] { return std::optional(auth_file); }, *protection};
  // Lets a test change the join state while the test runs. It is atomic because the async commands
  // read it away from the test's thread.
  struct SettableJoin final : platform::EntraJoinProbe {
    std::atomic<platform::EntraJoin> answer{platform::EntraJoin::None};
    platform::EntraJoin join() const override { return answer; }
  } entra_join;
  testing::FakeApp app;
  testing::FakeWindow* main_window = nullptr;
  // The sign-in waits are measured on this clock: it moves only when a test moves it.
  testing::ManualClock clock;

  // Guards browser_urls. The openers append to it from the command's thread while test steps read
  // it.
  std::mutex browser_mutex;
  std::vector<std::string> browser_urls;  // addresses handed to the system browser
  // Switches for the two openers installed in use_services. Opening in Edge fails unless
  // edge_installed is set, and the default browser works unless cleared.
  bool edge_installed = false;
  bool default_browser_works = true;
  std::shared_ptr<CommandServices> services = testing::own_services();

  void SetUp() override {
    FakeServicesTest::SetUp();
    // Posted work is queued, not run at once. It runs only when run() or a step calls run_posted
    // on the test's thread.
    app.desktop_fake().queue_posts = true;
    main_window = &app.desktop_fake().add_window("main");
    // Starts minimized so that the sign-in's restore of it can be seen as unminimize, show, focus.
    main_window->minimized = true;
    use_services([](auth::AuthServices&) {});
  }

  void TearDown() override { app.runtime().stop(); }

  // Builds a fresh AuthServices aimed at the fake platform, with this fixture's store, clock and
  // join probe. `change` then adjusts it, and it is installed through with_auth_defaults. Each
  // call replaces the previous auth services completely, so earlier changes do not carry over.
  void use_services(const std::function<void(auth::AuthServices&)>& change) {
    auto s = std::make_shared<auth::AuthServices>();
    s->identity = {"http", fake().api_base().substr(std::string("http://").size())};
    s->graph_root = fake().graph_root();
    s->http.http_allowed_origins = {fake().api_base()};
    s->session = &store;
    s->now = clock.function();
    s->entra_join = &entra_join;
    auto record = [this](const std::string& url) {
      std::lock_guard lock(browser_mutex);
      browser_urls.push_back(url);
    };
    // Both openers record the address only when they succeed. A test step then follows the
    // recorded address the way a browser would.
    s->open_in_edge = [this, record](const std::string& url) -> std::expected<void, std::string> {
      if (!edge_installed) return std::unexpected(std::string("microsoft-edge is not installed"));
      record(url);
      return {};
    };
    s->open_in_default_browser = [this, record](const std::string& url) -> std::expected<void, std::string> {
      if (!default_browser_works) return std::unexpected(std::string("no default browser"));
      record(url);
      return {};
    };
    change(*s);
    services->auth = auth::with_auth_defaults(s);
  }

  // A step for `run`: moves the clock by `by` each time the wait has looked at it since the last
  // move, so that a wait ends within a step or two of its deadline on the clock, however slowly
  // the machine runs.
  std::function<void()> clock_steps(std::chrono::seconds by) {
    // `seen` starts at the read count from when the step was made, so the clock moves once for
    // each pass in which the wait has read it again, and never twice between two reads. For
    // example, with by = 20s and a deadline 100s away, five passes that read the clock reach the
    // deadline, however long each pass takes.
    return [this, by, seen = clock.reads()]() mutable {
      if (clock.reads() == seen) return;
      seen = clock.reads();
      clock.advance(by);
    };
  }

  std::string authority() const { return fake().authority("common"); }

  // The authority gets a trailing slash here. The authorize address in the first test has no
  // double slash, so the code drops it.
  json login_args(bool system_browser = false) const {
    return {{"clientId", CLIENT},
            {"authority", authority() + "/"},
            {"scopes", {"User.Read"}},
            {"useSystemBrowser", system_browser},
            {"loginHint", nullptr}};
  }

  // Dispatches a call and runs the user-interface thread until it replies; `step` runs on every
  // pass (it may browse, cancel, close windows).
  Invocation run(const std::string& name, const json& args, const std::function<void()>& step = {},
                 const std::string& window = "main") {
    testing::ReplyRecorder recorder;
    count(name, recorder);
    CommandCall call{name, args, window, recorder.reply()};
    dispatch_command(app, services, std::move(call));
    // Each pass stops once a reply is recorded; otherwise it runs queued UI work and then the
    // step. The wait gives up after 30 seconds of wall time, and the snapshot below shows whatever
    // was recorded by then.
    testing::wait_until(
        [&] {
          if (recorder.replies() > 0) return true;
          app.desktop_fake().run_posted();
          if (step) step();
          return false;
        },
        30s);
    app.desktop_fake().run_posted();  // the closes and focus that came with the reply
    return recorder.snapshot();
  }

  // A step that browses the sign-in window's address once it exists.
  std::function<void()> browse_window(fakes::HttpResponse* page = nullptr, size_t index = 0) {
    // The flag is shared, so the step still browses exactly once after being copied into a
    // std::function. `index` picks which created window to follow: a test that has already opened
    // windows passes their count to reach the new one.
    auto done = std::make_shared<bool>(false);
    return [this, done, page, index] {
      if (*done || app.desktop_fake().created.size() <= index) return;
      *done = true;
      auto r = browse(app.desktop_fake().created[index].url);
      if (page) *page = r;
    };
  }

  // Collects the payloads of all auth-progress events, in order. Other events are skipped.
  std::vector<std::string> stages() const {
    std::vector<std::string> out;
    for (const auto& e : app.emitted()) {
      if (e.event == "brivanta://auth-progress") out.push_back(e.payload.get<std::string>());
    }
    return out;
  }

  // Reads the whole log file on every call. Tests note its size first and search only the part
  // added after.
  std::string log() const { return read_text(data.path() / "Brivanta" / "logs" / "brivanta.log"); }

  // Empty when no session is saved.
  std::string saved_refresh_token() {
    auto s = store.load();
    return s ? s->refresh_token : std::string();
  }

  // A refresh token the fake platform accepts, saved for `user`.
  std::string save_valid_session(const std::string& user = "ana.souza@contoso.com") {
    // Gets a token pair straight from the fake platform, without the sign-in commands, so a test
    // can start from a saved session the platform accepts.
    auto minted = fake().mint_token({{"client_id", CLIENT}, {"scope", "User.Read openid profile offline_access"}});
    std::string rt = minted.at("refresh_token").get<std::string>();
    store.save({user, rt});
    return rt;
  }

  // Keeps only the token-endpoint calls from the fake's request log, in the order they were made.
  json token_requests() {
    json out = json::array();
    for (const auto& e : fake().request_log()) {
      if (e["path"].get<std::string>().ends_with("/oauth2/v2.0/token")) out.push_back(e);
    }
    return out;
  }
};

// The progress stages of a successful in-app sign-in with no saved session, in order. Other tests
// edit this list: index 3 becomes the browser stage, or "start" is dropped after a refresh
// attempt.
const std::vector<std::string> INTERACTIVE_IN_APP = {"start",
                                                     "starting_loopback",
                                                     "loopback_ready",
                                                     "opening_login_window",
                                                     "waiting_callback",
                                                     "callback_received",
                                                     "exchanging_code_for_token",
                                                     "token_acquired",
                                                     "fetching_graph_me",
                                                     "login_ok"};

TEST_F(AuthCommands, SignsInThroughTheInAppWindowThenTakesTheSavedSession) {
  fakes::HttpResponse page;
  // browse_window does what the user's browser would: it opens the sign-in window's address once
  // the window exists.
  auto r = run("perform_login", login_args(), browse_window(&page));
  ASSERT_TRUE(r.result) << r.result.error();
  const json& result = *r.result;
  // The result has exactly three keys, with access_token first.
  ASSERT_EQ(result.size(), 3u);
  EXPECT_EQ(result.begin().key(), "access_token");
  EXPECT_EQ(result["expires_in"], 3599);
  EXPECT_EQ(result["username"], "ana.souza@contoso.com");
  EXPECT_EQ(stages(), INTERACTIVE_IN_APP);
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(page.body, auth::COMPLETED_PAGE);

  // The window: its settings, its address, and the program's own close of it.
  ASSERT_EQ(app.desktop_fake().created.size(), 1u);
  const auto& w = app.desktop_fake().created[0];
  EXPECT_TRUE(w.label.starts_with("microsoft-login-main-"));
  EXPECT_EQ(w.title, "Entrar com Microsoft");
  EXPECT_EQ(w.width, 520u);
  EXPECT_EQ(w.height, 720u);
  EXPECT_TRUE(w.resizable);
  EXPECT_TRUE(w.focused);
  EXPECT_FALSE(w.own_page);
  const std::string prefix = authority() + "/oauth2/v2.0/authorize?client_id=" + CLIENT +
                             "&response_type=code&redirect_uri=http%3A%2F%2Flocalhost%3A";
  EXPECT_TRUE(w.url.starts_with(prefix)) << w.url;
  const std::string redirect_uri = query_value(w.url, "redirect_uri");
  EXPECT_NE(w.url.find("&response_mode=query&scope=User.Read+openid+profile+offline_access&state="), std::string::npos);
  EXPECT_TRUE(w.url.ends_with("&code_challenge_method=S256&prompt=select_account")) << w.url;
  // The state is 22 characters. The challenge is 43, the length of an unpadded base64url SHA-256
  // digest, as S256 uses.
  EXPECT_EQ(query_value(w.url, "state").size(), 22u);
  EXPECT_EQ(query_value(w.url, "code_challenge").size(), 43u);
  // The program closes the sign-in window itself, and nothing else is called on that window.
  EXPECT_EQ(app.desktop_fake().fake_window(w.label)->calls(), std::vector<std::string>{"close"});
  // Once the sign-in ends, the minimized main window is restored, shown and focused, in that
  // order.
  EXPECT_EQ(main_window->calls(), (std::vector<std::string>{"unminimize", "show", "focus"}));

  // The exchange: the form fields in their order, the redirect URI of the listener.
  auto tokens = token_requests();
  ASSERT_EQ(tokens.size(), 1u);
  auto form = net::form_decode(tokens[0]["bodyText"].get<std::string>());
  // Exactly five fields, in this order. The code and verifier change on every run, so only their
  // names, and the verifier's 43-character length, are checked.
  ASSERT_EQ(form.size(), 5u);
  EXPECT_EQ(form[0], (std::pair<std::string, std::string>{"client_id", CLIENT}));
  EXPECT_EQ(form[1], (std::pair<std::string, std::string>{"grant_type", "authorization_code"}));
  EXPECT_EQ(form[2].first, "code");
  // The redirect_uri sent in the exchange must equal the one in the authorize address, as OAuth
  // code exchange requires.
  EXPECT_EQ(form[3], (std::pair<std::string, std::string>{"redirect_uri", redirect_uri}));
  EXPECT_EQ(form[4].first, "code_verifier");
  EXPECT_EQ(form[4].second.size(), 43u);
  bool asked_me = false;
  for (const auto& e : fake().request_log()) {
    if (e["target"] == "/v1.0/me?$select=mail,userPrincipalName") asked_me = true;
  }
  EXPECT_TRUE(asked_me);

  // The saved session, and no secret in the log.
  auto saved = store.load();
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->username, "ana.souza@contoso.com");
  const std::string text = log();
  EXPECT_NE(text.find("[auth-backend] perform_login: start\n"), std::string::npos);
  EXPECT_NE(text.find("[auth-backend] loopback redirect_uri=" + redirect_uri + "\n"), std::string::npos);
  EXPECT_NE(text.find("[auth-backend] login ok: username=ana.souza@contoso.com\n"), std::string::npos);
  // The code, the verifier, the refresh token, the access token and the state must never appear in
  // the log.
  for (const std::string& secret : {form[2].second, form[4].second, saved->refresh_token,
                                    result["access_token"].get<std::string>(), query_value(w.url, "state")}) {
    EXPECT_EQ(text.find(secret), std::string::npos);
  }
  // A finished attempt leaves no pending entry for the main window.
  EXPECT_FALSE(services->state->pending_logins.has_entry("main"));

  // Second call: the saved session answers; nothing is shown, the refresh token rotates.
  const std::string before = saved->refresh_token;
  const size_t events_before = app.emitted().size();
  // No browse step is given, so only the saved session can answer this call.
  auto again = run("perform_login", login_args());
  ASSERT_TRUE(again.result) << again.result.error();
  EXPECT_EQ((*again.result)["username"], "ana.souza@contoso.com");
  auto emitted = app.emitted();
  std::vector<std::string> second;
  for (size_t i = events_before; i < emitted.size(); ++i) second.push_back(emitted[i].payload.get<std::string>());
  EXPECT_EQ(second, (std::vector<std::string>{"start", "refreshing_with_saved_session", "refresh_ok"}));
  EXPECT_EQ(app.desktop_fake().created.size(), 1u);
  // The refresh saves the rotated token in place of the old one.
  EXPECT_NE(saved_refresh_token(), before);
  EXPECT_FALSE(saved_refresh_token().empty());
}

TEST_F(AuthCommands, AFailedSavedSessionGoesOnToTheInteractiveSignIn) {
  const std::string old = save_valid_session("old@contoso.com");
  // The fault fails only one token call, so the refresh of the saved session fails and the later
  // code exchange goes through.
  fake().set_fault({{"method", "POST"},
                    {"path", "/common/oauth2/v2.0/token"},
                    {"times", 1},
                    {"status", 400},
                    {"body", {{"error", "invalid_grant"}, {"error_description", "AADSTS50173: revoked"}}}});
  std::string during;  // the saved token while the window shows
  auto browse_step = browse_window();
  auto r = run("perform_login", login_args(), [&] {
    // Takes the saved token on the first pass after the window appears, which comes after the
    // refresh has failed.
    if (during.empty() && !app.desktop_fake().created.empty()) during = saved_refresh_token();
    browse_step();
  });
  ASSERT_TRUE(r.result) << r.result.error();
  EXPECT_EQ(during, old);  // a failed refresh of perform_login never clears the session
  std::vector<std::string> expected = {"start", "refreshing_with_saved_session", "refresh_failed"};
  // The interactive stages follow without their own "start", because the call has already sent
  // one.
  expected.insert(expected.end(), INTERACTIVE_IN_APP.begin() + 1, INTERACTIVE_IN_APP.end());
  EXPECT_EQ(stages(), expected);
  EXPECT_NE(
      log().find("[auth-backend] refresh token failed: Falha ao renovar token (invalid_grant). AADSTS50173: revoked\n"),
      std::string::npos);
  // The account signed in through the window replaces the old saved account.
  EXPECT_EQ(store.load()->username, "ana.souza@contoso.com");
}

TEST_F(AuthCommands, SystemBrowserPath) {
  fakes::HttpResponse page;
  // Follows the first recorded address once. page.status of 0 means nothing has been browsed yet.
  // The mutex is taken because the openers append from another thread.
  auto step = [&] {
    std::lock_guard lock(browser_mutex);
    if (!browser_urls.empty() && page.status == 0) page = browse(browser_urls[0]);
  };
  auto r = run("perform_login", login_args(true), step);
  ASSERT_TRUE(r.result) << r.result.error();
  EXPECT_EQ(page.body, auth::COMPLETED_PAGE);
  EXPECT_TRUE(app.desktop_fake().created.empty());
  std::vector<std::string> expected = INTERACTIVE_IN_APP;
  // Only the fourth stage differs from the in-app path.
  expected[3] = "opening_system_browser";
  EXPECT_EQ(stages(), expected);
  const std::string text = log();
  EXPECT_NE(text.find("opening microsoft login in system browser (edge preferido)...\n[auth-backend] sso: Edge "
                      "indisponivel; tentando o navegador padrao\n"),
            std::string::npos);

  // Edge first when it is there.
  store.clear();
  edge_installed = true;
  browser_urls.clear();
  page = {};
  ASSERT_TRUE(run("perform_login", login_args(true), step).result);
  EXPECT_NE(log().find("[auth-backend] sso: aberto no Microsoft Edge\n"), std::string::npos);

  // Neither: the user message.
  store.clear();
  edge_installed = false;
  default_browser_works = false;
  // Both openers fail and no address is recorded, so the call ends with the user message and needs
  // no step.
  auto none = run("perform_login", login_args(true));
  ASSERT_FALSE(none.result);
  EXPECT_EQ(none.result.error(),
            "Não foi possível abrir o navegador para o login SSO. Defina um navegador padrão (de preferência o "
            "Microsoft Edge) e tente novamente.");
  // size() counts UTF-8 bytes, so this also fixes the encoding of the accented letters.
  EXPECT_EQ(none.result.error().size(), 136u);
  EXPECT_NE(log().find("[auth-backend] sso: nenhum navegador pode abrir (no default browser)\n"), std::string::npos);
}

TEST_F(AuthCommands, CancelByCommandByClosingTheWindowAndByANewAttempt) {
  // By command from the calling window (a cancel from another window does not touch it).
  bool asked = false;
  auto r = run("perform_login", login_args(), [&] {
    if (asked || app.desktop_fake().created.empty()) return;
    asked = true;
    // The cancel from office-save replies null and leaves main's attempt running. The next cancel,
    // which names no window, ends it.
    EXPECT_EQ(testing::invoke(app, services, "auth_cancel_login", json::object(), "office-save").result,
              ojson(nullptr));
    EXPECT_EQ(testing::invoke(app, services, "auth_cancel_login").result, ojson(nullptr));
  });
  ASSERT_FALSE(r.result);
  EXPECT_EQ(r.result.error(), "login_cancelado");
  // Cancelling also closes the sign-in window, with no other call on it.
  EXPECT_EQ(app.desktop_fake().fake_window(app.desktop_fake().created[0].label)->calls(),
            std::vector<std::string>{"close"});
  EXPECT_NE(log().find("[auth-backend] auth_cancel_login: tentativa da janela cancelada\n"), std::string::npos);
  EXPECT_EQ(testing::invoke(app, services, "auth_cancel_login").result, ojson(nullptr));  // nothing pending any more

  // By closing the sign-in window: the window-event handler's close request.
  WindowEventServices window_services;
  window_services.cancel_sign_in_window = [this](std::string_view label) {
    auth::cancel_sign_in_window(services->state->pending_logins, label);
  };
  // The clock does not move: only the close can end the wait.
  bool closed_window = false;
  auto closed = run("perform_login", login_args(), [&] {
    if (closed_window || app.desktop_fake().created.size() < 2) return;
    auto* w = app.desktop_fake().fake_window(app.desktop_fake().created[1].label);
    platform::WindowEvent e = platform::CloseRequested{};
    handle_window_event(app, *w, e, window_services);
    // A close request on the sign-in window cancels the attempt but does not stop the window from
    // closing.
    EXPECT_FALSE(std::get<platform::CloseRequested>(e).prevent);
    closed_window = true;
  });
  EXPECT_EQ(err(closed.result), "login_cancelado");
  EXPECT_NE(log().find("[auth-backend] janela de login fechada pelo usuario: tentativa cancelada\n"),
            std::string::npos);

  // A second attempt from the same window ends the first; the second goes on to sign in.
  testing::ReplyRecorder first;
  count("perform_login", first);
  dispatch_command(app, services, CommandCall{"perform_login", login_args(), "main", first.reply()});
  ASSERT_TRUE(testing::wait_until([&] {
    app.desktop_fake().run_posted();
    return app.desktop_fake().created.size() >= 3;
  }));
  // Index 3 is the fourth window, the one the second attempt opens.
  auto second = run("perform_login", login_args(), browse_window(nullptr, 3));
  ASSERT_TRUE(first.wait(5s));
  EXPECT_EQ(err(first.snapshot().result), "login_cancelado");
  ASSERT_TRUE(second.result) << second.result.error();
  EXPECT_NE(log().find("[auth-backend] perform_login: tentativa anterior da mesma janela cancelada\n"),
            std::string::npos);
  EXPECT_FALSE(services->state->pending_logins.has_entry("main"));
}

TEST_F(AuthCommands, TheWaitEndsAtItsDeadline) {
  const auth::AuthServices defaults;
  // A 10 ms slice makes the wait read the clock often, and each read lets the step move the clock
  // forward 20 s.
  use_services([](auth::AuthServices& s) { s.wait_slice = 10ms; });
  auto started = clock.now();
  auto r = run("perform_login", login_args(), clock_steps(20s));
  EXPECT_EQ(err(r.result), "Timeout aguardando retorno do login. Tente novamente.");
  // The attempt ends no earlier than the deadline and less than two 20 s steps past it.
  EXPECT_GE(clock.now() - started, defaults.in_app_wait);
  EXPECT_LT(clock.now() - started, defaults.in_app_wait + 40s);
  ASSERT_EQ(app.desktop_fake().created.size(), 1u);
  EXPECT_EQ(app.desktop_fake().fake_window(app.desktop_fake().created[0].label)->calls(),
            std::vector<std::string>{"close"});
  auto s = stages();
  // The last stage is waiting_callback, so a timeout sends no stage of its own.
  EXPECT_EQ(s.back(), "waiting_callback");

  // The system browser has its own, longer wait.
  started = clock.now();
  // 60 s steps against the longer deadline. The bound below allows less than two steps past it.
  auto browser = run("perform_login", login_args(true), clock_steps(60s));
  EXPECT_EQ(err(browser.result), "Timeout aguardando retorno do login. Tente novamente.");
  EXPECT_GE(clock.now() - started, defaults.system_browser_wait);
  EXPECT_LT(clock.now() - started, defaults.system_browser_wait + 120s);
  EXPECT_FALSE(services->state->pending_logins.has_entry("main"));
}

TEST_F(AuthCommands, ASignInPageThatCannotLoadEndsTheAttemptAtOnce) {
  // The clock does not move: only the failed load can end the wait.
  bool failed = false;
  auto r = run("perform_login", login_args(), [&] {
    if (failed || app.desktop_fake().created.empty()) return;
    const auto& settings = app.desktop_fake().created[0];
    // The window settings carry a load-failure callback. The test calls it the way the web view
    // would.
    ASSERT_TRUE(settings.on_load_failed);
    settings.on_load_failed({platform::LoadFailureKind::ConnectionRefused,
                             "Could not connect to localhost: Connection refused (" + settings.url + ")"});
    // A later failure of the same page changes nothing.
    settings.on_load_failed({platform::LoadFailureKind::UntrustedCertificate, "TLS certificate: expired"});
    failed = true;
  });
  EXPECT_EQ(err(r.result),
            "Não foi possível abrir a página de login da Microsoft: sem conexão com a internet ou com o servidor de "
            "login. Verifique sua conexão e tente novamente.");
  EXPECT_EQ(app.desktop_fake().fake_window(app.desktop_fake().created[0].label)->calls(),
            std::vector<std::string>{"close"});
  // The stage gives the failure kind, in snake case, after login_page_failed.
  EXPECT_EQ(stages().back(), "login_page_failed:connection_refused");
  // The log names the failure without the address's query (state, challenge, hint).
  const std::string text = log();
  EXPECT_NE(text.find("[auth-backend] login page failed: connection_refused (Could not connect to localhost: "
                      "Connection refused (" +
                      authority() + "/oauth2/v2.0/authorize)\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("state="), std::string::npos);
  EXPECT_EQ(text.find("code_challenge"), std::string::npos);
  // The failure is not logged as a cancellation.
  EXPECT_EQ(text.find("cancel"), std::string::npos);
  EXPECT_FALSE(services->state->pending_logins.has_entry("main"));

  // Trying again works once the page loads.
  auto again = run("perform_login", login_args(), browse_window(nullptr, 1));
  ASSERT_TRUE(again.result) << again.result.error();

  // The system browser's load is not the program's to see: it offers no such report.
  edge_installed = true;
  // use_services builds new services, so the short slice is set here for the browser attempt's
  // clock steps.
  use_services([](auth::AuthServices& s) { s.wait_slice = 10ms; });
  store.clear();
  const size_t windows = app.desktop_fake().created.size();
  auto browser = run("perform_login", login_args(true), clock_steps(60s));
  EXPECT_EQ(err(browser.result), "Timeout aguardando retorno do login. Tente novamente.");
  // The browser attempt creates no window.
  EXPECT_EQ(app.desktop_fake().created.size(), windows);
}

TEST_F(AuthCommands, FailuresOfTheInteractiveFlow) {
  struct Case {
    const char* name;
    std::function<void()> setup;
    std::string error;  // prefix
    std::string last_stage;
  };
  const json spa_refusal = {
      {"error", "invalid_request"}, {"error_description", "AADSTS9002327: spa"}, {"error_codes", {9002327}}};
  const std::vector<Case> cases = {
      {"authority", [this] { use_services([](auth::AuthServices& s) { s.identity.host = "login.example"; }); },
       "Authority inválida: apenas login.example.", "start"},
      {"window", [this] { app.desktop_fake().create_window_fails = true; },
       "Falha ao abrir janela de login: create_window failed", "opening_login_window"},
      {"denied",
       [this] {
         fake().set_settings(
             {{"authorizeOutcome", {{"error", "access_denied"}, {"error_description", " User cancelled "}}}});
       },
       "Login cancelado/negado (access_denied). User cancelled", "waiting_callback"},
      {"spa client",
       [&] {
         fake().set_fault(
             {{"method", "POST"}, {"path", "/common/oauth2/v2.0/token"}, {"status", 400}, {"body", spa_refusal}});
       },
       "Login Microsoft falhou (AADSTS9002327)", "exchanging_code_for_token"},
      {"exchange refused",
       [this] {
         fake().set_fault({{"method", "POST"},
                           {"path", "/common/oauth2/v2.0/token"},
                           {"status", 400},
                           {"body", {{"error", "invalid_grant"}, {"error_codes", {54005}}}}});
       },
       "Falha no login Microsoft (invalid_grant). (codes=[54005])", "exchanging_code_for_token"},
      {"exchange reset",
       [this] {
         fake().set_fault({{"method", "POST"}, {"path", "/common/oauth2/v2.0/token"}, {"reset", true}});
       },
       "Falha ao trocar código por token: ", "exchanging_code_for_token"},
      {"exchange cut",
       [this] {
         fake().set_fault({{"method", "POST"}, {"path", "/common/oauth2/v2.0/token"}, {"cutAfter", 20}});
       },
       "Falha ao ler resposta do token: ", "exchanging_code_for_token"},
      {"token reply",
       [this] {
         fake().set_fault({{"method", "POST"},
                           {"path", "/common/oauth2/v2.0/token"},
                           {"status", 200},
                           {"body", {{"access_token", "x"}}}});
       },
       "Falha ao interpretar token Microsoft: ", "exchanging_code_for_token"},
      {"profile refused",
       [this] {
         fake().set_fault({{"path", "/v1.0/me"}, {"status", 401}});
       },
       "Falha ao buscar perfil do usuário (Graph /me): HTTP status 401", "fetching_graph_me"},
      {"profile reply",
       [this] {
         fake().set_fault({{"path", "/v1.0/me"}, {"nonJson", true}});
       },
       "Falha ao interpretar perfil do usuário (Graph /me): ", "fetching_graph_me"},
  };
  // Each case resets the fake, the saved session, the window-failure switch and the services
  // before its own setup, so a case's fault cannot reach the next case.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fake().reset();
    store.clear();
    app.desktop_fake().create_window_fails = false;
    use_services([](auth::AuthServices&) {});
    c.setup();
    const size_t before = app.emitted().size();
    // The browse index is the number of windows created so far, so the step follows the window
    // this case opens.
    auto r = run("perform_login", login_args(), browse_window(nullptr, app.desktop_fake().created.size()));
    ASSERT_FALSE(r.result);
    EXPECT_TRUE(r.result.error().starts_with(c.error)) << r.result.error();
    // The last progress event shows how far the flow got before it failed.
    EXPECT_EQ(app.emitted().back().payload, c.last_stage);
    EXPECT_GT(app.emitted().size(), before);
    // No failing case leaves a saved session.
    EXPECT_FALSE(store.load());
    // Every window other than main must be closed, including windows left from earlier cases.
    for (auto* w : app.desktop_fake().windows()) {
      if (w->label() != "main") {
        EXPECT_TRUE(app.desktop_fake().fake_window(w->label())->closed()) << w->label();
      }
    }
  }
}

TEST_F(AuthCommands, TheUserNameComesFromMailThenPrincipalName) {
  struct Case {
    json me;
    std::string username;
  };
  // mail is used whenever it is a string, even an empty one. A null mail falls back to
  // userPrincipalName, and with neither field the name is "unknown".
  const std::vector<Case> cases = {
      {{{"mail", "m@x"}, {"userPrincipalName", "u@x"}}, "m@x"},
      {{{"mail", nullptr}, {"userPrincipalName", "u@x"}}, "u@x"},
      {{{"mail", ""}, {"userPrincipalName", "u@x"}}, ""},
      {{{"displayName", "Ana"}}, "unknown"},
  };
  for (const auto& c : cases) {
    fake().reset();
    store.clear();
    fake().set_fault({{"path", "/v1.0/me"}, {"status", 200}, {"body", c.me}});
    auto r = run("perform_login", login_args(), browse_window(nullptr, app.desktop_fake().created.size()));
    ASSERT_TRUE(r.result) << r.result.error();
    EXPECT_EQ((*r.result)["username"], c.username);
    // The saved session keeps the same username as the reply.
    EXPECT_EQ(testing::invoke(app, services, "auth_get_saved_username").result, ojson(c.username));
  }
  // A code exchange whose reply has no refresh token keeps the saved session as it was.
  fake().reset();
  store.save({"kept", "old-token"});  // refused by the platform: the interactive flow follows
  // skip 1 leaves the first token call, the refresh of old-token, to the platform, which refuses
  // it. The fault then answers the code exchange once, with an access token and no refresh token.
  fake().set_fault({{"method", "POST"},
                    {"path", "/common/oauth2/v2.0/token"},
                    {"skip", 1},
                    {"times", 1},
                    {"status", 200},
                    {"body", {{"access_token", fakes::FakeServices::kAccessToken}, {"expires_in", 60}}}});
  auto r = run("perform_login", login_args(), browse_window(nullptr, app.desktop_fake().created.size()));
  ASSERT_TRUE(r.result) << r.result.error();
  // expires_in comes from the faulted reply, which shows that reply was the one used.
  EXPECT_EQ((*r.result)["expires_in"], 60);
  ASSERT_TRUE(store.load());
  EXPECT_EQ(store.load()->username, "kept");
  EXPECT_EQ(saved_refresh_token(), "old-token");
}

TEST_F(AuthCommands, RefreshAndItsClearRules) {
  struct Case {
    const char* name;
    json fault;         // null: none
    std::string error;  // empty: success; else a prefix
    bool cleared;
  };
  // Builds a token-endpoint fault with the given body and status (400 unless given).
  auto refusal = [](json body, int status = 400) {
    return json{{"method", "POST"}, {"path", "/common/oauth2/v2.0/token"}, {"status", status}, {"body", body}};
  };
  // cleared is true only where the reply names invalid_grant or interaction_required, or mentions
  // consent in its description. A non-JSON body, a server error, a broken connection and a
  // malformed successful reply all keep the session.
  const std::vector<Case> cases = {
      {"rotates", nullptr, "", false},
      {"invalid_grant",
       refusal({{"error", "invalid_grant"}, {"error_description", "d"}, {"error_codes", {70008, 50173}}}),
       "Falha ao renovar token (invalid_grant). d (codes=[70008, 50173])", true},
      {"interaction_required", refusal({{"error", "interaction_required"}}),
       "Falha ao renovar token (interaction_required).", true},
      {"consent in the description", refusal({{"error", "x"}, {"error_description", "CONSENT_REQUIRED"}}),
       "Falha ao renovar token (x).", true},
      {"not JSON", refusal("<html/>"), "Falha ao renovar token (unknown_error).", false},
      {"server error", refusal({{"error", "temporarily_unavailable"}}, 503),
       "Falha ao renovar token (temporarily_unavailable).", false},
      {"reset",
       {{"method", "POST"}, {"path", "/common/oauth2/v2.0/token"}, {"reset", true}},
       "Falha ao renovar token (refresh_token): ",
       false},
      {"cut body",
       {{"method", "POST"}, {"path", "/common/oauth2/v2.0/token"}, {"cutAfter", 10}},
       "Falha ao ler resposta do refresh token: ",
       false},
      {"reply names the marker", refusal("invalid_grant", 200),
       "Falha ao interpretar refresh token Microsoft: ", false},
      {"reply lacks a field", refusal({{"access_token", "a"}}, 200),
       "Falha ao interpretar refresh token Microsoft: ", false},
  };
  const json args = {{"clientId", CLIENT}, {"authority", authority()}, {"scopes", {"User.Read"}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fake().reset();
    const std::string rt = save_valid_session();
    if (!c.fault.is_null()) fake().set_fault(c.fault);
    // Only the log lines this call writes are checked.
    const size_t logged = log().size();
    auto r = testing::invoke(app, services, "auth_try_refresh", args);
    // The log says how each refresh ended, with no token in it.
    const std::string lines = log().substr(logged);
    EXPECT_EQ(lines.find(rt), std::string::npos);
    if (c.error.empty()) {
      ASSERT_TRUE(r.result) << r.result.error();
      EXPECT_EQ((*r.result)["username"], "ana.souza@contoso.com");
      EXPECT_NE(saved_refresh_token(), rt);
      EXPECT_NE(lines.find("[auth-backend] auth_try_refresh: ok username=ana.souza@contoso.com\n"), std::string::npos)
          << lines;
    } else {
      ASSERT_FALSE(r.result);
      EXPECT_TRUE(r.result.error().starts_with(c.error)) << r.result.error();
      // A cleared case leaves no saved session. Any other failure keeps the session and its token
      // unchanged.
      EXPECT_EQ(store.load().has_value(), !c.cleared);
      if (!c.cleared) {
        EXPECT_EQ(saved_refresh_token(), rt);
      }
      // The logged outcome line depends on whether the session was cleared, and ends with the
      // error text.
      const std::string outcome = c.cleared ? "the token endpoint refused the saved session, which is cleared: "
                                            : "failed, the saved session is kept: ";
      EXPECT_NE(lines.find("[auth-backend] auth_try_refresh: " + outcome + c.error), std::string::npos) << lines;
    }
  }
  // The scope is sent with the three added ones; no progress events, no window.
  auto form = net::form_decode(token_requests().back()["bodyText"].get<std::string>());
  ASSERT_EQ(form.size(), 4u);
  EXPECT_EQ(form[1].second, "refresh_token");
  EXPECT_EQ(form[3], (std::pair<std::string, std::string>{"scope", "User.Read openid profile offline_access"}));
  // Refresh sends no progress events.
  EXPECT_TRUE(stages().empty());

  // A reply without a refresh token keeps the saved one.
  fake().reset();
  const std::string rt = save_valid_session();
  // With refreshTokenMode omit the reply carries no refresh token, so the saved one stays.
  fake().set_settings({{"refreshTokenMode", "omit"}});
  ASSERT_TRUE(testing::invoke(app, services, "auth_try_refresh", args).result);
  EXPECT_EQ(saved_refresh_token(), rt);

  // With no saved session the refresh fails with the expired-session message.
  store.clear();
  EXPECT_EQ(err(testing::invoke(app, services, "auth_try_refresh", args).result),
            "Sessão expirada. Faça login novamente.");
  EXPECT_EQ(err(testing::invoke(app, services, "auth_try_refresh",
                                {{"clientId", CLIENT}, {"authority", "https://evil/common"}, {"scopes", json::array()}})
                    .result),
            "Authority inválida: apenas " + fake().api_base().substr(7) + ".");
}

TEST_F(AuthCommands, TwoWindowsRefreshingAtOnceBothKeepTheSession) {
  save_valid_session();
  // The first call's request waits at the platform while a second window asks for a refresh too.
  fake().set_fault({{"method", "POST"}, {"path", "/common/oauth2/v2.0/token"}, {"times", 1}, {"delayMs", 2000}});
  const json args = {{"clientId", CLIENT}, {"authority", authority()}, {"scopes", {"User.Read"}}};
  testing::ReplyRecorder slow;
  count("auth_try_refresh", slow);
  dispatch_command(app, services, CommandCall{"auth_try_refresh", args, "main", slow.reply()});
  // Waits until the first request has reached the platform before the second window asks.
  ASSERT_TRUE(testing::wait_until([&] { return !token_requests().empty(); }, 30s));
  ASSERT_EQ(token_requests().size(), 1u);
  auto second = testing::invoke(app, services, "auth_try_refresh", args, "office-save");
  ASSERT_TRUE(second.result) << second.result.error();
  ASSERT_TRUE(slow.wait(30s));
  auto first = slow.snapshot();
  ASSERT_TRUE(first.result) << first.result.error();

  // The second refresh went out after the first had saved its rotated token, and sent that one.
  const auto tokens = token_requests();
  ASSERT_EQ(tokens.size(), 2u);
  // Field 2 is the refresh token. The two requests sent different tokens, so the second waited for
  // the first to save its rotated one.
  EXPECT_NE(net::form_decode(tokens[0]["bodyText"].get<std::string>())[2],
            net::form_decode(tokens[1]["bodyText"].get<std::string>())[2]);
  const std::string saved = saved_refresh_token();
  // The stored token is still one the platform accepts: one more refresh succeeds and rotates it
  // again.
  ASSERT_TRUE(testing::invoke(app, services, "auth_try_refresh", args).result);
  EXPECT_NE(saved_refresh_token(), saved);
}

TEST_F(AuthCommands, ASignOutStaysDoneWhenARefreshSentBeforeItEnds) {
  const json args = {{"clientId", CLIENT}, {"authority", authority()}, {"scopes", {"User.Read"}}};
  const json slow_platform = {
      {"method", "POST"}, {"path", "/common/oauth2/v2.0/token"}, {"times", 1}, {"delayMs", 2000}};

  // The office-save window refreshes on its own; the user signs out while its request is out.
  save_valid_session();
  fake().set_fault(slow_platform);
  testing::ReplyRecorder refresh;
  count("auth_try_refresh", refresh);
  dispatch_command(app, services, CommandCall{"auth_try_refresh", args, "office-save", refresh.reply()});
  ASSERT_TRUE(testing::wait_until([&] { return token_requests().size() == 1; }, 30s));
  // The sign-out happens while the refresh is held at the platform.
  EXPECT_EQ(testing::invoke(app, services, "auth_clear_saved_session").result, ojson(nullptr));
  ASSERT_TRUE(refresh.wait(30s));
  // The refresh that was out during the sign-out reports an expired session and does not save its
  // new token.
  EXPECT_EQ(err(refresh.snapshot().result), "Sessão expirada. Faça login novamente.");
  // auth.json stays deleted.
  EXPECT_FALSE(fs::exists(auth_file));
  EXPECT_EQ(testing::invoke(app, services, "auth_get_saved_username").result, ojson(nullptr));

  // A sign-in the user completes afterwards saves its session, and refreshes go on from it.
  auto signed_in = run("perform_login", login_args(), browse_window());
  ASSERT_TRUE(signed_in.result) << signed_in.result.error();
  EXPECT_EQ(testing::invoke(app, services, "auth_get_saved_username").result, ojson("ana.souza@contoso.com"));
  auto refreshed = testing::invoke(app, services, "auth_try_refresh", args);
  ASSERT_TRUE(refreshed.result) << refreshed.result.error();

  // A sign-in whose saved-session shortcut is out when the user signs out goes on to the window;
  // the session it saves is the one the user signs in to there.
  fake().set_fault(slow_platform);
  const size_t sent = token_requests().size();
  const size_t windows = app.desktop_fake().created.size();
  const size_t events = app.emitted().size();
  bool signed_out = false;
  auto browse_step = browse_window(nullptr, windows);
  auto again = run("perform_login", login_args(), [&] {
    // Signs out once, as soon as the saved-session refresh has reached the platform. The browse
    // step keeps running and follows the window that opens next.
    if (!signed_out && token_requests().size() > sent) {
      signed_out = true;
      EXPECT_EQ(testing::invoke(app, services, "auth_clear_saved_session").result, ojson(nullptr));
    }
    browse_step();
  });
  ASSERT_TRUE(again.result) << again.result.error();
  EXPECT_EQ(app.desktop_fake().created.size(), windows + 1);
  std::vector<std::string> after;
  const auto emitted = app.emitted();
  for (size_t i = events; i < emitted.size(); ++i) after.push_back(emitted[i].payload.get<std::string>());
  std::vector<std::string> expected = {"start", "refreshing_with_saved_session", "refresh_failed"};
  expected.insert(expected.end(), INTERACTIVE_IN_APP.begin() + 1, INTERACTIVE_IN_APP.end());
  EXPECT_EQ(after, expected);
  const auto tokens = token_requests();
  // Two more token requests: the refresh that was signed out, then the code exchange.
  ASSERT_EQ(tokens.size(), sent + 2);
  EXPECT_EQ(net::form_decode(tokens.back()["bodyText"].get<std::string>())[1].second, "authorization_code");
  EXPECT_EQ(testing::invoke(app, services, "auth_get_saved_username").result, ojson("ana.souza@contoso.com"));
  EXPECT_NE(log().find("[auth-backend] refresh token failed: the session was signed out meanwhile\n"),
            std::string::npos);
}

TEST(AuthCommandRows, AllRunOnTheRunTime) {
  std::map<std::string_view, int> rows;
  for (const CommandRow& row : command_table()) {
    // The filter takes every auth_ row plus the two other names, so any new auth_ row also makes
    // the map comparison below fail.
    if (row.name.starts_with("auth_") || row.name == "perform_login" || row.name == "login_sso_disponivel") {
      ++rows[row.name];
      EXPECT_EQ(row.kind, CommandKind::Async) << row.name;
    }
  }
  EXPECT_EQ(rows, (std::map<std::string_view, int>{{"auth_cancel_login", 1},
                                                   {"auth_clear_saved_session", 1},
                                                   {"auth_get_saved_username", 1},
                                                   {"auth_try_refresh", 1},
                                                   {"login_sso_disponivel", 1},
                                                   {"perform_login", 1}}));
}

TEST_F(AuthCommands, SmallSessionCommands) {
  EXPECT_EQ(testing::invoke(app, services, "auth_get_saved_username").result, ojson(nullptr));
  // A saved username of "unknown" is returned as it is.
  store.save({"unknown", "rt"});
  EXPECT_EQ(testing::invoke(app, services, "auth_get_saved_username").result, ojson("unknown"));
  EXPECT_EQ(testing::invoke(app, services, "auth_clear_saved_session").result, ojson(nullptr));
  EXPECT_FALSE(fs::exists(auth_file));
  EXPECT_EQ(testing::invoke(app, services, "auth_get_saved_username").result, ojson(nullptr));
  // Clearing when nothing is saved still succeeds.
  EXPECT_EQ(testing::invoke(app, services, "auth_clear_saved_session").result, ojson(nullptr));

  // SSO is not available when the probe reports no join, and is available when it reports
  // Workplace.
  EXPECT_EQ(testing::invoke(app, services, "login_sso_disponivel").result, ojson(false));
  entra_join.answer = platform::EntraJoin::Workplace;
  EXPECT_EQ(testing::invoke(app, services, "login_sso_disponivel").result, ojson(true));
  EXPECT_NE(log().find("[auth-backend] sso: usuario com Workplace Join\n"), std::string::npos);

  // A scopes string instead of an array fails the argument check, and the message names both the
  // argument and the command.
  auto bad = testing::invoke(app, services, "perform_login",
                             {{"clientId", CLIENT}, {"authority", authority()}, {"scopes", "User.Read"}});
  ASSERT_FALSE(bad.result);
  EXPECT_TRUE(bad.result.error().starts_with("invalid args `scopes` for command `perform_login`: "))
      << bad.result.error();
}

}  // namespace
}  // namespace brivanta::shell
