/*
 * Tests the local HTTP endpoint that publishes its port and a fresh token in a JSON file under
 * XDG_DATA_HOME and answers requests from the add-in. The fixture points XDG_DATA_HOME at a temp
 * folder and runs start_ipc_server to completion on the FakeApp runtime. It then reads the port
 * and token back from the published file, as a client would. Requests go out over HTTP/1.1 and
 * HTTP/2 through LoopbackClient, or through raw sockets. A "/save-target" call blocks until it
 * emits an event on the app and office_save_result resolves its entry in OfficeSaves, or until the
 * wait ends.
 */
#include "office/ipc_endpoint.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <nlohmann/json.hpp>

#include <cctype>
#include <fstream>
#include <future>
#include <mutex>
#include <regex>
#include <set>
#include <sstream>

#include "net/h2_test_client.h"
#include "net/loopback_client.h"
#include "office/office_test_support.h"
#include "shell/fake_app.h"
#include "support/files.h"
#include "testing/log_lines.h"
#include "testing/temp_dir.h"
#include "testing/wait.h"

namespace brivanta::office {
namespace {

using brivanta::testing::read_text;

namespace fs = std::filesystem;
using brivanta::testing::FakeApp;
using brivanta::testing::LoopbackClient;
using brivanta::testing::Protocol;
using brivanta::testing::RawConnection;
using brivanta::testing::wait_until;
using testing::run_task;
using namespace std::chrono_literals;

// Answers all permission bits of p, including the setuid, setgid and sticky bits kept by the 07777
// mask. When stat fails it answers 0, so a missing file never matches an expected mode such as
// 0600.
unsigned mode_of(const fs::path& p) {
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

class IpcEndpointTest : public ::testing::Test {
 protected:
  // The data folder is set before the run time's threads start.
  brivanta::testing::TempDir data;
  // Holds XDG_DATA_HOME at the temp folder for the fixture's lifetime. ipc_file() relies on the
  // server writing below that folder.
  brivanta::testing::ScopedEnv xdg{"XDG_DATA_HOME", data.path().string()};
  webdav::WebDavState webdav_state;  // these two outlive the run time's tasks
  // The same OfficeSaves that office_save_result is given in the tests. Waiting requests are seen
  // through its PENDING_OFFICE_SAVES table.
  OfficeSaves saves;
  FakeApp app;
  // The log_line lambda in settings() captures this shared_ptr by value, so every copy of the
  // settings keeps the sink alive.
  std::shared_ptr<brivanta::testing::LogLines> log = std::make_shared<brivanta::testing::LogLines>();
  std::shared_ptr<net::LoopbackServer> server;
  uint16_t port = 0;
  std::string token;

  fs::path ipc_file() const { return data.path() / "Brivanta" / "ipc.json"; }

  // Starts from the defaults bound to the fixture's state and sends every log line into log. Tests
  // and TearDown can then inspect them.
  IpcSettings settings() {
    IpcSettings s = default_ipc_settings(webdav_state, saves);
    s.log_line = [l = log](const std::string& line) { l->add(line); };
    return s;
  }

  // Stops a running server first, so a second call replaces it. ASSERT_TRUE in this void helper
  // only leaves start, not the calling test. The port and token come from the file, not from the
  // server, so the published text is what gets exercised.
  void start(IpcSettings s) {
    if (server) {
      EXPECT_TRUE(brivanta::testing::stops(*server));
    }
    server = run_task(app.runtime(), start_ipc_server(app, std::move(s)));
    ASSERT_TRUE(server);
    const auto info = nlohmann::json::parse(read_text(ipc_file()));
    port = info.at("port").get<uint16_t>();
    token = info.at("token").get<std::string>();
  }
  void start() { start(settings()); }

  std::string url(const std::string& target) const { return "http://127.0.0.1:" + std::to_string(port) + target; }
  std::string token_header() const { return "X-Brivanta-Token: " + token; }

  // The server is stopped before the log is scanned, so lines written while it shuts down are
  // checked too. The empty-token guard matters because find("") returns 0 and would fail for every
  // line.
  void TearDown() override {
    if (server) {
      EXPECT_TRUE(brivanta::testing::stops(*server));
    }
    server.reset();
    for (const auto& line : log->all()) {
      if (!token.empty()) {
        EXPECT_EQ(line.find(token), std::string::npos) << "the token in a log line";
      }
    }
  }
};

// The regex pins the exact bytes: no spaces, port first, then a 32-character URL-safe token.
TEST_F(IpcEndpointTest, PublishesPortAndTokenInASecretFile) {
  start();
  const std::string text = read_text(ipc_file());
  std::smatch m;
  ASSERT_TRUE(std::regex_match(text, m, std::regex(R"re(\{"port":([0-9]+),"token":"([A-Za-z0-9_-]{32})"\})re")))
      << text;
  EXPECT_EQ(port, server->port());
  EXPECT_NE(port, 0);
  // The file is readable by the user only, and its folder is closed to others.
  EXPECT_EQ(mode_of(ipc_file()), 0600u);
  EXPECT_EQ(mode_of(ipc_file().parent_path()), 0700u);
  // Nothing else is left in the folder (no temporary file).
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(ipc_file().parent_path())) names.push_back(e.path().filename().string());
  EXPECT_EQ(names, (std::vector<std::string>{"ipc.json"}));
  // A clean start writes no log line at all.
  EXPECT_TRUE(log->all().empty());
}

// An earlier file at 0644 in a folder at 0755 must both be tightened. A second start must issue a
// new token and refuse the old one.
TEST_F(IpcEndpointTest, ANewStartReplacesTheFileAndRefusesTheOldToken) {
  // An earlier run's file, readable by others, and a too open folder of this user.
  fs::create_directories(ipc_file().parent_path());
  ::chmod(ipc_file().parent_path().c_str(), 0755);
  { std::ofstream(ipc_file()) << R"({"port":1,"token":"an-older-and-much-longer-token-of-a-dead-run"})"; }
  ::chmod(ipc_file().c_str(), 0644);

  start();
  const std::string first = token;
  EXPECT_EQ(mode_of(ipc_file()), 0600u);
  EXPECT_EQ(mode_of(ipc_file().parent_path()), 0700u);
  const uint16_t first_port = port;

  // start() stops the first server before it launches the second, so only the second token and
  // port are live.
  start();
  EXPECT_NE(token, first);
  LoopbackClient client(Protocol::Http1);
  auto old = client.request("POST", url("/office-upload"), "{}", {"X-Brivanta-Token: " + first});
  EXPECT_EQ(old.status, 401);
  auto fresh = client.request("POST", url("/office-upload"), "{}", {token_header()});
  EXPECT_EQ(fresh.status, 200);
  // The earlier server is gone with its port.
  auto dead = client.request("POST", "http://127.0.0.1:" + std::to_string(first_port) + "/office-upload", "{}",
                             {"X-Brivanta-Token: " + first});
  // Only 200 is ruled out; any other outcome of a request to the stopped port passes.
  EXPECT_NE(dead.status, 200);
}

TEST_F(IpcEndpointTest, RoutesAndTheTokenCheckOverBothProtocols) {
  start();
  std::string upper = token;
  // Differs from the token only in letter case, so the 401 it gets shows the value is compared
  // case-sensitively.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const std::string not_found = R"({"error":"not_found"})";
  const std::string unauthorized = R"({"error":"unauthorized"})";
  // With an empty tempPath the upload route still answers 200, with an error text in the body.
  const std::string no_temp = R"({"webUrl":"","error":"temp: No such file or directory"})";
  struct Case {
    std::string method;
    std::string target;
    std::vector<std::string> headers;
    long status;
    std::string body;
  };
  // Routes match the method and path exactly, ignoring a query string. The OPTIONS preflight gets
  // 404 without a token. The header name matches in any case, but its value must match exactly,
  // and a bearer token is not accepted.
  const std::vector<Case> cases = {
      {"OPTIONS",
       "/save-target",
       {"Origin: http://evil.example", "Access-Control-Request-Method: POST",
        "Access-Control-Request-Headers: x-brivanta-token"},
       404,
       not_found},
      {"GET", "/office-upload", {token_header()}, 404, not_found},
      {"PUT", "/office-upload", {token_header()}, 404, not_found},
      {"POST", "/office-upload/", {token_header()}, 404, not_found},
      {"POST", "/Save-Target", {token_header()}, 404, not_found},
      {"POST", "/", {token_header()}, 404, not_found},
      {"POST", "/save-target", {}, 401, unauthorized},
      {"POST", "/save-target", {"X-Brivanta-Token: " + upper}, 401, unauthorized},
      {"POST", "/office-upload", {"X-Brivanta-Token: " + token + "x"}, 401, unauthorized},
      {"POST", "/office-upload", {"X-Brivanta-Token: " + token.substr(1)}, 401, unauthorized},
      {"POST", "/office-upload", {"X-Brivanta-Token: "}, 401, unauthorized},
      {"POST", "/office-upload", {"Authorization: Bearer " + token}, 401, unauthorized},
      {"POST", "/office-upload", {"x-brivanta-token: " + token}, 200, no_temp},
      {"POST", "/office-upload?x=1", {token_header()}, 200, no_temp},
  };
  for (auto protocol : {Protocol::Http1, Protocol::Http2}) {
    LoopbackClient client(protocol);
    for (const auto& c : cases) {
      // Every case sends the same body, so only method, target and headers decide the answer.
      auto r = client.request(c.method, url(c.target), R"({"tempPath":""})", c.headers);
      const std::string what = std::string(protocol_name(protocol)) + " " + c.method + " " + c.target;
      EXPECT_EQ(r.rc, CURLE_OK) << what;
      EXPECT_EQ(r.status, c.status) << what;
      EXPECT_EQ(r.body, c.body) << what;
      // Errors are JSON as well, so each answer must carry this content type.
      EXPECT_EQ(r.header("content-type") ? *r.header("content-type") : "", "application/json") << what;
    }
  }
  // None of these requests reached the save dialog.
  EXPECT_TRUE(app.emitted().empty());
}

// Written by hand so that both headers go out in the given order on one HTTP/1.1 connection.
TEST_F(IpcEndpointTest, OnlyTheFirstTokenHeaderCounts) {
  start();
  auto send = [&](const std::string& first, const std::string& second) {
    RawConnection c(port);
    EXPECT_TRUE(c.connected());
    c.send("POST /office-upload HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Brivanta-Token: " + first +
           "\r\nX-Brivanta-Token: " + second + "\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}");
    return c.read_all();
  };
  EXPECT_TRUE(send("wrong", token).starts_with("HTTP/1.1 401")) << "the right token second";
  EXPECT_TRUE(send(token, "wrong").starts_with("HTTP/1.1 200"));
}

TEST_F(IpcEndpointTest, BodiesAreReadOnlyBehindTheTokenAndCapped) {
  start();
  // At least one byte over the limit, so the first request is refused as too large.
  const std::string big(IPC_BODY_LIMIT + 1, 'x');
  for (auto protocol : {Protocol::Http1, Protocol::Http2}) {
    LoopbackClient client(protocol);
    auto refused = client.request("POST", url("/save-target"), R"({"source":"button"})" + big, {token_header()});
    EXPECT_EQ(refused.status, 413) << protocol_name(protocol);
    EXPECT_EQ(refused.body, R"({"error":"payload_too_large"})") << protocol_name(protocol);
    EXPECT_EQ(refused.header("content-type") ? *refused.header("content-type") : "", "application/json");
    // Without a token the answer is 401 even for an oversized body, so the token is checked before
    // the body is read.
    auto unread = client.request("POST", url("/save-target"), big, {});
    EXPECT_EQ(unread.status, 401) << protocol_name(protocol);
  }
  EXPECT_TRUE(app.emitted().empty()) << "no request reached the dialog";
  // The refused requests left no waiting save behind.
  EXPECT_EQ(saves.PENDING_OFFICE_SAVES.size(), 0u);
}

TEST_F(IpcEndpointTest, ABurstOfStreamsGrantingNoWindowLocksNoAddInOut) {
  start();
  // As many connections as the endpoint keeps open, each with as many streams as it may open,
  // POSTs without a token whose answers can never go out; those past the streams answered at
  // once on a connection wait for their turn.
  const net::ServerOptions limits = ipc_server_limits();
  // Opens max_connections HTTP/2 connections that grant the server no flow-control window, each
  // opening h2_max_streams token-less POSTs.
  auto burst = brivanta::testing::no_window_burst(port, static_cast<int>(limits.max_connections),
                                                  [&](brivanta::testing::H2TestClient& c) {
                                                    for (uint32_t i = 0; i < limits.h2_max_streams; ++i)
                                                      c.request("POST", "/save-target");
                                                  });
  // Waits until every connection slot is taken, so the add-in requests below arrive with the
  // endpoint at its limit.
  ASSERT_TRUE(wait_until([&] { return server->stats().connections == limits.max_connections; }));

  // The add-in is answered all the same, over either protocol, each time in place of a burst
  // connection.
  for (auto protocol : {Protocol::Http1, Protocol::Http2}) {
    LoopbackClient client(protocol);
    auto r = client.request("POST", url("/office-upload"), R"({"tempPath":""})", {token_header()});
    EXPECT_EQ(r.rc, CURLE_OK) << protocol_name(protocol) << ": " << curl_easy_strerror(r.rc);
    EXPECT_EQ(r.status, 200) << protocol_name(protocol);
  }
  // Every burst connection still open has had the heads of as many answers as it may have at once.
  for (auto& c : burst) {
    // Each burst connection must end up either closed by the server or holding exactly
    // h2_max_answering 401 heads.
    EXPECT_TRUE(c->run_until(
        [&] {
          size_t answered = 0;
          for (const auto& [id, s] : c->streams) answered += s.status == 401 ? 1 : 0;
          return c->closed_by_peer || answered == limits.h2_max_answering;
        },
        brivanta::testing::DEFAULT_WAIT));
  }
  EXPECT_TRUE(app.emitted().empty());
}

TEST_F(IpcEndpointTest, SaveTargetRoundTripOverBothProtocols) {
  // The fake window starts hidden so the test can see the request show it and the answer hide it
  // again.
  auto& window = app.desktop_fake().add_window(std::string(OFFICE_SAVE_WINDOW));
  window.visible = false;
  start();
  for (auto protocol : {Protocol::Http1, Protocol::Http2}) {
    // The event count before the request lets each protocol's pass find its own event at index
    // before.
    const std::size_t before = app.emitted().size();
    // The request blocks until the save is answered, so it runs on another thread while this
    // thread plays the dialog.
    auto reply = std::async(std::launch::async, [&, protocol] {
      LoopbackClient client(protocol);
      return client.request(
          "POST", url("/save-target"),
          R"({"source":"button","fileName":"Plano.docx","fullName":"C:\\x\\Plano.docx","app":"word"})",
          {token_header(), "Content-Type: application/json"});
    });
    ASSERT_TRUE(wait_until([&] { return app.emitted().size() > before; })) << protocol_name(protocol);
    EXPECT_TRUE(window.visible);
    const auto event = app.emitted()[before];
    EXPECT_EQ(event.event, "office://save-request");
    EXPECT_EQ(event.payload.at("fileName"), "Plano.docx");
    const uint64_t id = event.payload.at("id").get<uint64_t>();
    // The four fields come back as action, slug, folder and fileName in the reply body checked
    // below.
    run_task(app.runtime(), office_save_result(app, saves, id, {"saveas", "b!drive", "Projetos/2024", "Plano.docx"}));
    auto r = reply.get();
    EXPECT_EQ(r.status, 200) << protocol_name(protocol);
    EXPECT_EQ(r.body, R"({"action":"saveas","slug":"b!drive","folder":"Projetos/2024","fileName":"Plano.docx"})");
    EXPECT_FALSE(window.visible);
  }

  // An intercepted save of a SharePoint document is answered at once.
  LoopbackClient client(Protocol::Http2);
  // A fullName naming a SharePoint address is answered with passthrough at once, without waiting
  // on the dialog.
  auto pass = client.request("POST", url("/save-target"), R"({"fullName":"https://contoso.sharepoint.com/a.docx"})",
                             {token_header()});
  EXPECT_EQ(pass.body, R"({"action":"passthrough"})");
}

// A "/save-target" request over HTTP/2 that gives up after `patience`, as an add-in closed while
// the dialog is open; answers the transfer's outcome.
CURLcode give_up_on_save(uint16_t port, const std::string& token, long patience_ms) {
  CURL* c = curl_easy_init();
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/save-target";
  const std::string body = R"({"source":"button","fileName":"h2.docx"})";
  curl_slist* headers = curl_slist_append(nullptr, ("X-Brivanta-Token: " + token).c_str());
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  // Keeps libcurl's timeout from relying on signals while other test threads run.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  // Proxy environment variables cannot divert a loopback request.
  curl_easy_setopt(c, CURLOPT_NOPROXY, "*");
  // Speaks cleartext HTTP/2 from the first byte, with no upgrade from HTTP/1.1.
  curl_easy_setopt(c, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_2_PRIOR_KNOWLEDGE);
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.c_str());
  // When the time runs out the transfer ends with CURLE_OPERATION_TIMEDOUT and the stream is
  // abandoned.
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, patience_ms);
  const CURLcode rc = curl_easy_perform(c);
  curl_slist_free_all(headers);
  curl_easy_cleanup(c);
  return rc;
}

TEST_F(IpcEndpointTest, ASaveRequestWhoseAddInWentAwayLeavesTheTable) {
  auto& window = app.desktop_fake().add_window(std::string(OFFICE_SAVE_WINDOW));
  window.visible = false;
  auto s = settings();
  s.save_wait = 60s;  // the wait alone never ends it here
  start(std::move(s));

  // Answers 0 when no new event arrives in time; callers assert a nonzero id.
  auto request_id = [&](std::size_t before) -> uint64_t {
    if (!wait_until([&] { return app.emitted().size() > before; })) return 0;
    return app.emitted()[before].payload.at("id").get<uint64_t>();
  };
  std::vector<uint64_t> ids;
  {
    // HTTP/1.1: the connection closes while the request waits.
    const std::size_t before = app.emitted().size();
    // No Connection: close is sent. Leaving the block destroys c and closes the socket while the
    // request still waits.
    RawConnection c(port);
    ASSERT_TRUE(c.connected());
    const std::string body = R"({"source":"button","fileName":"h1.docx"})";
    c.send("POST /save-target HTTP/1.1\r\nHost: 127.0.0.1\r\n" + token_header() +
           "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
    ids.push_back(request_id(before));
    ASSERT_NE(ids.back(), 0u);
    EXPECT_TRUE(saves.PENDING_OFFICE_SAVES.contains(ids.back()));
  }
  // The server must notice the closed connection and drop the entry without any answer from the
  // dialog.
  EXPECT_TRUE(wait_until([&] { return !saves.PENDING_OFFICE_SAVES.contains(ids.back()); })) << "HTTP/1.1";
  {
    // HTTP/2: the client gives up on its stream.
    const std::size_t before = app.emitted().size();
    // 1500 ms leaves time for the event to be seen before the client gives up.
    auto gave_up = std::async(std::launch::async, [&] { return give_up_on_save(port, token, 1500); });
    ids.push_back(request_id(before));
    ASSERT_NE(ids.back(), 0u);
    EXPECT_EQ(gave_up.get(), CURLE_OPERATION_TIMEDOUT);
  }
  EXPECT_TRUE(wait_until([&] { return !saves.PENDING_OFFICE_SAVES.contains(ids.back()); })) << "HTTP/2";

  // A late answer finds no request and only hides the window.
  for (uint64_t id : ids) {
    // The window is shown before each late answer, so hiding it is the only visible effect left to
    // check.
    window.visible = true;
    run_task(app.runtime(), office_save_result(app, saves, id, {"saveas", "b!drive", "", "late.docx"}));
    EXPECT_FALSE(window.visible);
  }
  EXPECT_EQ(saves.PENDING_OFFICE_SAVES.size(), 0u);

  // A client that stays gets its answer as before.
  LoopbackClient client(Protocol::Http1);
  const std::size_t before = app.emitted().size();
  auto reply = std::async(std::launch::async, [&] {
    return client.request("POST", url("/save-target"), R"({"source":"button"})", {token_header()});
  });
  const uint64_t id = request_id(before);
  EXPECT_TRUE(saves.PENDING_OFFICE_SAVES.contains(id));
  // A cancel answer carries only the action, as the reply body shows.
  run_task(app.runtime(), office_save_result(app, saves, id, {"cancel", "", "", ""}));
  EXPECT_EQ(reply.get().body, R"({"action":"cancel"})");
}

// No answer is ever given, so after 80 ms the blocked request returns cancel. The one emitted
// event and the empty table show the entry was both created and removed.
TEST_F(IpcEndpointTest, TheWaitEndsWithCancelAfterTheConfiguredTime) {
  auto s = settings();
  s.save_wait = 80ms;
  start(std::move(s));
  LoopbackClient client(Protocol::Http1);
  auto r = client.request("POST", url("/save-target"), R"({"source":"button"})", {token_header()});
  EXPECT_EQ(r.body, R"({"action":"cancel"})");
  EXPECT_EQ(app.emitted().size(), 1u);
  EXPECT_EQ(saves.PENDING_OFFICE_SAVES.size(), 0u);
}

TEST_F(IpcEndpointTest, TheServersOwnFaultsAreLoggedOnceAMinuteWithoutTheTokens) {
  const std::string graph_token = "the-users-graph-token";
  webdav_state.set_token(graph_token);
  // The endpoint's own handler behind one that fails with both tokens in its text.
  auto s = settings();
  // Wraps the real bind so the endpoint's own handler sits behind one that throws for "/fail". The
  // thrown text holds both the sent token and the graph token.
  s.bind = [bind = s.bind, graph_token](std::vector<boost::asio::any_io_executor> ex, net::LoopbackHandler handler,
                                        net::ServerOptions options) {
    auto failing = [handler, graph_token](net::LoopbackRequest r) -> boost::asio::awaitable<net::LoopbackResponse> {
      if (r.target != "/fail") co_return co_await handler(std::move(r));
      const std::string* sent = r.header("x-brivanta-token");
      throw std::runtime_error("neither " + (sent ? *sent : "") + " nor " + graph_token + " would do");
    };
    return bind(std::move(ex), failing, std::move(options));
  };
  start(std::move(s));
  for (auto protocol : {Protocol::Http1, Protocol::Http2}) {
    LoopbackClient client(protocol);
    // Two failures over the two protocols still give the single log line expected below. Both
    // token texts in it appear as "[hidden]".
    EXPECT_EQ(client.request("POST", url("/fail"), "{}", {token_header()}).status, 500) << protocol_name(protocol);
    EXPECT_EQ(client.request("POST", url("/office-upload"), R"({"tempPath":""})", {token_header()}).status, 200);
  }
  EXPECT_EQ(log->all(),
            std::vector<std::string>{"[ipc] request handler failed: neither [hidden] nor [hidden] would do"});
}

TEST_F(IpcEndpointTest, ABindFailureWritesOneLineAndLeavesAnEarlierFile) {
  fs::create_directories(ipc_file().parent_path());
  { std::ofstream(ipc_file()) << "earlier"; }
  auto s = settings();
  // A bind that always fails, standing for a port that cannot be taken.
  s.bind = [](std::vector<boost::asio::any_io_executor>, net::LoopbackHandler,
              net::ServerOptions) -> std::expected<std::shared_ptr<net::LoopbackServer>, std::string> {
    return std::unexpected(std::string("Address already in use"));
  };
  auto none = run_task(app.runtime(), start_ipc_server(app, std::move(s)));
  EXPECT_FALSE(none);
  EXPECT_EQ(log->all(), (std::vector<std::string>{
                            "[ipc] server start failed (non-fatal): IPC: falha ao bindar: Address already in use"}));
  // A failed start leaves the earlier file's text as it was.
  EXPECT_EQ(read_text(ipc_file()), "earlier");
}

TEST_F(IpcEndpointTest, WithoutALocalDataFolderTheEndpointStillAnswers) {
  auto s = settings();
  // With no endpoint file path, nothing is written and no folder is made. The port has to come
  // from the server object.
  s.endpoint_file = [] { return std::optional<fs::path>(); };
  server = run_task(app.runtime(), start_ipc_server(app, std::move(s)));
  ASSERT_TRUE(server);
  EXPECT_FALSE(fs::exists(data.path() / "Brivanta"));
  port = server->port();
  LoopbackClient client(Protocol::Http1);
  EXPECT_EQ(client.request("POST", url("/save-target"), "{}").status, 401);
}

TEST_F(IpcEndpointTest, RemoveIpcJsonDeletesTheFileAndIgnoresWhatIsMissing) {
  start();
  ASSERT_TRUE(fs::exists(ipc_file()));
  // Deletes the file but keeps its folder. Neither a missing file nor a missing folder raises an
  // error.
  remove_ipc_json();
  EXPECT_FALSE(fs::exists(ipc_file()));
  EXPECT_TRUE(fs::exists(ipc_file().parent_path()));
  remove_ipc_json();  // no file
  fs::remove_all(data.path() / "Brivanta");
  remove_ipc_json();  // no folder
  // The server itself goes on.
  LoopbackClient client(Protocol::Http1);
  EXPECT_EQ(client.request("POST", url("/office-upload"), "{}", {token_header()}).status, 200);
}

// Fifty draws must all match the pattern and all differ.
TEST(IpcToken, ThirtyTwoUrlSafeCharactersEveryTimeDifferent) {
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    auto t = make_ipc_token();
    ASSERT_TRUE(t);
    EXPECT_TRUE(std::regex_match(*t, std::regex("[A-Za-z0-9_-]{32}"))) << *t;
    seen.insert(*t);
  }
  EXPECT_EQ(seen.size(), 50u);
  // The published text has no spaces and gives port before token.
  EXPECT_EQ(ipc_endpoint_info_text(53211, "abc"), R"({"port":53211,"token":"abc"})");
}

}  // namespace
}  // namespace brivanta::office
