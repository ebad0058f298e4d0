/*
 * Tests the blocking HTTP client against the shared fake services. The URL rules (origin_of,
 * url_allowed, resolve_url) are checked as plain functions; the rest sends real requests through
 * HttpClient to check bearer handling, redirects, time-outs, streamed bodies and the response size
 * cap. The fixture resets the shared fake before each test and builds a client that may reach the
 * fake's two origins; a test that needs other rules builds its own HttpClient from changed
 * options. Streamed request bodies come from body_source callbacks that fill a buffer and return a
 * byte count, zero at the end, or an error.
 */
#include "net/http_client.h"

#include <gtest/gtest.h>

#include <cstring>

#include <algorithm>
#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <tuple>

#include "fakes/fake_services.h"
#include "net/http_transfers.h"

namespace brivanta::net {
namespace {

using brivanta::fakes::FakeServices;

using fakes::DOCS_DRIVE;

// fake is declared before client, so options() can read its base URLs when client is built:
// members are initialized in declaration order.
struct HttpClientTest : ::testing::Test {
  FakeServices& fake = FakeServices::shared();
  HttpClient client{options()};

  HttpClientOptions options() {
    HttpClientOptions o;
    // Both origins are needed because the Graph content route redirects downloads to the alt host.
    o.http_allowed_origins = {fake.api_base(), fake.alt_base()};
    return o;
  }
  // The fake is one shared instance, so faults, logs and stored items from an earlier test would
  // otherwise leak into this one.
  void SetUp() override { fake.reset(); }
};

// origin_of lowercases scheme and host and drops the default port 443. It yields an empty optional
// for text that is not a URL.
TEST(UrlRules, OriginsAndAllowedAddresses) {
  EXPECT_EQ(origin_of("HTTPS://Graph.Microsoft.com:443/v1.0/me"), "https://graph.microsoft.com");
  EXPECT_EQ(origin_of("http://localhost:47801/x"), "http://localhost:47801");
  EXPECT_FALSE(origin_of("not a url"));
  const std::vector<std::string> allowed = {"http://localhost:47801"};
  struct Case {
    const char* url;
    bool ok;
  } cases[] = {
      {"https://graph.microsoft.com/v1.0/me", true},
      {"http://graph.microsoft.com/v1.0/me", false},
      {"http://localhost:47801/v1.0/me", true},
      {"http://localhost:47802/v1.0/me", false},
      {"file:///etc/passwd", false},
      {"ftp://graph.microsoft.com/", false},
      {"https://user:pw@graph.microsoft.com/", false},
      {"", false},
  };
  // In these cases https passes without being listed, http passes only for an exactly listed
  // origin (port 47802 fails), and other schemes, user info or an empty string are refused.
  for (const auto& c : cases) EXPECT_EQ(url_allowed(c.url, allowed), c.ok) << c.url;
}

// Hosts the URL library of this platform reads wrongly (it ends "10.0.0.1.example.com" after
// "10.0.0.1"), literals, case, trailing dots and user names: every rule reads the host that the
// connection goes to.
TEST(UrlRules, HostsAreReadAsTheConnectionReadsThem) {
  // Expected origin for URLs that must be rejected.
  const std::optional<std::string> none;
  // Examples: "[2001:DB8:0::1]" becomes "[2001:db8::1]", so differently spelled IPv6 addresses
  // compare equal. "%2E" is decoded to a dot, and user info before "@" is skipped in favour of the
  // real host. "047801" reads as port 47801, while a port over 65535 or followed by text yields no
  // origin.
  const std::vector<std::pair<std::string, std::optional<std::string>>> origins = {
      {"https://10.0.0.1.example.com/x", "https://10.0.0.1.example.com"},
      {"https://10.0.0.1.example.com:8443/x?y", "https://10.0.0.1.example.com:8443"},
      {"https://1.2.3.4.5/x", "https://1.2.3.4.5"},
      {"https://10.0.0.1/x", "https://10.0.0.1"},
      {"https://[2001:DB8:0::1]:8443/x", "https://[2001:db8::1]:8443"},
      {"http://[::1]:47801/", "http://[::1]:47801"},
      {"https://[::1]:443/", "https://[::1]"},
      {"https://Graph.Microsoft.COM./v1.0", "https://graph.microsoft.com."},
      {"https://good.example@evil.example/", "https://evil.example"},
      {"https://evil%2Eexample/", "https://evil.example"},
      {"http://localhost:047801/x", "http://localhost:47801"},
      {"http://localhost:47801.evil/x", none},
      {"https://h:99999/", none},
      {"https://[v1.x]/", none},
      {"https:/graph.microsoft.com/x", none},
  };
  // The origin comparison uses the optional, so a rejected URL must give none, not an empty
  // string.
  for (const auto& [url, origin] : origins) EXPECT_EQ(origin_of(url), origin) << url;

  // The bearer follows only to the first origin: hosts that merely begin alike are others.
  EXPECT_NE(origin_of("https://10.0.0.1.evil.example/"), origin_of("https://10.0.0.1/"));
  // A trailing dot makes a different origin, so a host with and without it never share a bearer.
  EXPECT_NE(origin_of("https://graph.microsoft.com./"), origin_of("https://graph.microsoft.com/"));
  // Letter case and an explicit default port normalize away, so these two spellings are one
  // origin.
  EXPECT_EQ(origin_of("HTTPS://GRAPH.microsoft.com/v1.0"), origin_of("https://graph.microsoft.com:443/"));

  // The IPv6 entry is listed in compressed form, so "[0:0::1]" below must normalize to match it.
  const std::vector<std::string> allowed = {"http://localhost:47801", "http://[::1]:47802", "http://10.0.0.1"};
  const std::vector<std::pair<std::string, bool>> cases = {
      {"http://LOCALHOST:47801/x", true},
      {"http://localhost.:47801/x", false},
      {"http://localhost:47801.evil/x", false},
      {"http://127.0.0.1.localhost:47801/", false},
      {"http://[0:0::1]:47802/", true},
      {"http://10.0.0.1/", true},
      {"http://10.0.0.1.evil.example/", false},
      {"https://10.0.0.1.example.com/x", true},
      {"https://good.example@evil.example/", false},
      {"https://@graph.microsoft.com/", false},
      {"http://good.example@localhost:47801/", false},
  };
  for (const auto& [url, ok] : cases) EXPECT_EQ(url_allowed(url, allowed), ok) << url;

  // resolve_url examples: "/x" replaces the whole path, "c?d" replaces the last segment, and
  // "//host" keeps the scheme but takes the new host. "../d" from "/a/b?c" climbs to "/d" and
  // drops the query, and a bare fragment keeps the path. A reference with a space yields none.
  const std::vector<std::tuple<std::string, std::string, std::optional<std::string>>> resolved = {
      {"https://10.0.0.1.example.com/a/b", "/x", "https://10.0.0.1.example.com/x"},
      {"https://10.0.0.1.example.com/a/b", "c?d", "https://10.0.0.1.example.com/a/c?d"},
      {"https://h/a", "//10.0.0.1.evil.example/z", "https://10.0.0.1.evil.example/z"},
      {"https://h/a", "https://10.0.0.1.evil.example:8443/z", "https://10.0.0.1.evil.example:8443/z"},
      {"https://h/a/b?c", "../d", "https://h/d"},
      {"https://h/a", "#f", "https://h/a#f"},
      {"https://h/a", "https://other.example/x?y", "https://other.example/x?y"},
      {"https://h/a", "x y", none},
  };
  for (const auto& [base, ref, out] : resolved) EXPECT_EQ(resolve_url(base, ref), out) << base << " + " << ref;
}

// A bearer is sent with a Graph request. A wrong one still gives a response, and an address
// outside the allowed origins is refused before any request is sent.
TEST_F(HttpClientTest, BearerJsonAndErrors) {
  HttpRequest r;
  r.url = fake.graph_root() + "/me?$select=mail,userPrincipalName";
  r.bearer = std::string(FakeServices::kAccessToken);
  auto ok = client.perform(r);
  ASSERT_TRUE(ok) << ok.error();
  EXPECT_EQ(ok->status, 200);
  EXPECT_EQ(nlohmann::json::parse(ok->body).at("mail"), "ana.souza@contoso.com");
  ASSERT_TRUE(ok->header("Content-Type"));

  r.bearer = "wrong";
  auto refused = client.perform(r);
  ASSERT_TRUE(refused);  // an HTTP status is a response, not a transport failure
  EXPECT_EQ(refused->status, 401);
  EXPECT_TRUE(nlohmann::json::parse(refused->body).contains("error"));

  HttpRequest blocked;
  // Plain http to an unlisted origin, so url_allowed refuses it and the client returns its own
  // error text.
  blocked.url = "http://127.0.0.1:1/";
  auto e = client.perform(blocked);
  ASSERT_FALSE(e);
  EXPECT_EQ(e.error(), "address not allowed");
}

// Graph answers the content request by redirecting to the alt host. Because on_body is set, the
// body goes to the callback and the response's own body stays empty.
TEST_F(HttpClientTest, RedirectToAnotherHostDropsTheBearer) {
  auto item = fake.item(DOCS_DRIVE, "notas.txt");
  HttpRequest r;
  r.url = fake.graph_root() + "/drives/" + DOCS_DRIVE + "/items/" + item.at("item").at("id").get<std::string>() +
          "/content";
  r.bearer = std::string(FakeServices::kAccessToken);
  std::string streamed;
  long seen_status = 0;
  r.on_headers = [&](long status, const Headers&) { seen_status = status; };
  r.on_body = [&](std::string_view chunk) {
    streamed.append(chunk);
    return true;
  };
  auto resp = client.perform(r);
  ASSERT_TRUE(resp) << resp.error();
  EXPECT_EQ(resp->status, 200);
  EXPECT_EQ(seen_status, 200);
  EXPECT_TRUE(resp->url.starts_with(fake.alt_base())) << resp->url;
  EXPECT_FALSE(streamed.empty());
  EXPECT_TRUE(resp->body.empty());
  // The fake records any rule it saw broken; the hop to the other host must leave that list empty.
  EXPECT_EQ(fake.violations().size(), 0u) << fake.violations().dump();

  // A redirect into an address the client may not reach is refused, not followed.
  HttpClientOptions strict;
  // Only the API origin is allowed here, so the redirect target on the alt host is checked and
  // refused before it is followed.
  strict.http_allowed_origins = {fake.api_base()};
  // The same request is reused; its callbacks still refer to locals that are alive.
  auto refused = HttpClient(strict).perform(r);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "redirect to an address that is not allowed");
}

TEST_F(HttpClientTest, RedirectsResolveAgainstTheRealHost) {
  // "127.0.0.1.localhost" reaches the loopback interface, and the URL library would take its
  // host for "127.0.0.1" (port lost). A relative redirect stays on the host that answered.
  const std::string port = fake.alt_base().substr(fake.alt_base().rfind(':') + 1);
  const std::string odd_host = "http://127.0.0.1.localhost:" + port;
  // Faults are keyed by server and path, so only the alt server's /hop1 and /hop2 answer this way.
  fake.set_fault({{"server", "alt"}, {"path", "/hop1"}, {"status", 302}, {"headers", {{"Location", "/hop2?x=1"}}}});
  fake.set_fault(
      {{"server", "alt"}, {"path", "/hop2"}, {"status", 200}, {"body", "arrived"}, {"contentType", "text/plain"}});
  HttpClientOptions o = options();
  // The odd host uses plain http, so it must be listed itself to be reachable at all.
  o.http_allowed_origins.push_back(odd_host);
  HttpRequest r;
  r.url = odd_host + "/hop1";
  auto resp = HttpClient(o).perform(r);
  ASSERT_TRUE(resp) << resp.error();
  EXPECT_EQ(resp->status, 200);
  EXPECT_EQ(resp->body, "arrived");
  EXPECT_EQ(resp->url, odd_host + "/hop2?x=1");
}

TEST_F(HttpClientTest, TheTimeOutCoversTheRedirectsToo) {
  // Two hops of 600 ms each: each alone fits in one second, the request does not. The time-out
  // is libcurl's own timer, so the test waits for the outcome: only that timer can fail a
  // request whose every hop answers within it. The bound only tells a hang from an end.
  fake.set_fault({{"path", "/slow1"}, {"delayMs", 600}, {"status", 302}, {"headers", {{"Location", "/slow2"}}}});
  fake.set_fault(
      {{"path", "/slow2"}, {"delayMs", 600}, {"status", 200}, {"body", "late"}, {"contentType", "text/plain"}});
  HttpClientOptions o = options();
  // 1000 ms against two 600 ms hops: about 1200 ms in all, so only a budget spanning both hops
  // runs out.
  o.total_timeout = std::chrono::milliseconds(1000);
  HttpRequest r;
  r.url = fake.api_base() + "/slow1";
  const auto started = std::chrono::steady_clock::now();
  auto resp = HttpClient(o).perform(r);
  ASSERT_FALSE(resp);
  // libcurl's own text for its time-out, passed through unchanged.
  EXPECT_EQ(resp.error(), "Timeout was reached");
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));

  // Room for a loaded machine: the request ends as soon as the second hop answers.
  o.total_timeout = std::chrono::seconds(30);
  auto in_time = HttpClient(o).perform(r);
  ASSERT_TRUE(in_time) << in_time.error();
  EXPECT_EQ(in_time->body, "late");
}

// Deadline::ExceptStreamedBodies: the total time-out counts the wait for the answer's head, but
// neither the sending of a streamed request body nor a streamed response body; the default
// counts everything.
TEST_F(HttpClientTest, TheTotalTimeOutCanLeaveOutTheStreamedBodies) {
  using Deadline = HttpRequest::Deadline;
  using std::chrono::milliseconds;
  HttpClientOptions o = options();
  o.total_timeout = milliseconds(1000);
  const HttpClient quick(o);
  // 20 KiB sent as 20 pieces of 1 KiB; at 100 ms a piece the upload takes about two seconds, twice
  // the one-second budget.
  static constexpr size_t UPLOAD = 20 * 1024;
  auto upload_request = [&](Deadline deadline, milliseconds per_kib) {
    HttpRequest up;
    up.method = "PUT";
    up.url = fake.graph_root() + "/drives/" + DOCS_DRIVE + "/root:/lento.txt:/content";
    up.bearer = std::string(FakeServices::kAccessToken);
    up.deadline = deadline;
    up.body_size = UPLOAD;
    up.body_source = [per_kib, at = size_t{0}](char* buffer, size_t room) mutable -> BodyPiece {
      // When every byte has been given, n is 0, so the source neither sleeps nor writes and
      // signals the end of the body.
      const size_t n = std::min<size_t>({room, 1024, UPLOAD - at});
      if (n > 0) std::this_thread::sleep_for(per_kib);
      std::memset(buffer, 'u', n);
      at += n;
      return n;
    };
    return up;
  };
  auto upload = [&](Deadline deadline, milliseconds per_kib) {
    return quick.perform(upload_request(deadline, per_kib));
  };
  auto download = [&](Deadline deadline, bool streamed) {
    HttpRequest r;
    r.url = fake.graph_root() + "/drives/" + DOCS_DRIVE + "/root:/Plano.docx:/content";
    r.bearer = std::string(FakeServices::kAccessToken);
    r.deadline = deadline;
    auto body = std::make_shared<std::string>();
    // The comma expression appends the piece and returns true so the transfer goes on; the pieces
    // are copied into response->body afterwards so both paths are checked the same way.
    if (streamed) r.on_body = [body](std::string_view piece) { return body->append(piece), true; };
    auto response = quick.perform(r);
    if (response && streamed) response->body = *body;
    return response;
  };
  const std::string timed_out = "Timeout was reached";

  // An upload sent over two seconds, by the blocking client and on the transfer lanes.
  auto sent = upload(Deadline::ExceptStreamedBodies, milliseconds(100));
  ASSERT_TRUE(sent) << sent.error();
  EXPECT_TRUE(sent->ok()) << sent->status;
  // The fake stored all 20,480 bytes, so the slow upload was not cut.
  EXPECT_EQ(fake.item(DOCS_DRIVE, "lento.txt").at("content").at("size"), UPLOAD);
  {
    // The same slow upload on a single transfer lane; the promise carries the on_done outcome back
    // to this thread.
    HttpTransfers lanes(o, 1);
    HttpRequest up = upload_request(Deadline::ExceptStreamedBodies, milliseconds(100));
    std::promise<std::expected<HttpResponse, std::string>> done;
    lanes.start(std::move(up), {.on_done = [&](auto outcome) { done.set_value(std::move(outcome)); }});
    auto on_lane = done.get_future().get();
    ASSERT_TRUE(on_lane) << on_lane.error();
    EXPECT_TRUE(on_lane->ok()) << on_lane->status;
  }
  // With Deadline::Whole the two-second upload counts against the one-second budget and fails.
  auto whole = upload(Deadline::Whole, milliseconds(100));
  ASSERT_FALSE(whole);
  EXPECT_EQ(whole.error(), timed_out);

  // A download's body over two seconds (49,152 bytes at 24,000 a second).
  fake.set_fault({{"server", "alt"}, {"bytesPerSecond", 24'000}});
  auto got = download(Deadline::ExceptStreamedBodies, true);
  ASSERT_TRUE(got) << got.error();
  EXPECT_EQ(got->body.size(), 49'152u);
  // The body is left out only when it is both streamed and under ExceptStreamedBodies; Whole, or a
  // buffered body, still fails.
  for (auto [deadline, streamed] :
       {std::pair{Deadline::Whole, true}, std::pair{Deadline::ExceptStreamedBodies, false}}) {
    auto cut = download(deadline, streamed);
    ASSERT_FALSE(cut) << "streamed " << streamed;
    EXPECT_EQ(cut.error(), timed_out) << "streamed " << streamed;
  }

  // The wait for the head counts, before a body and after one has been sent.
  fake.clear_faults();
  // A fault with no path delays every request by three seconds before its head.
  fake.set_fault({{"delayMs", 3000}});
  auto late = download(Deadline::ExceptStreamedBodies, true);
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error(), timed_out);
  // No per-piece delay, so the upload ends at once; the three-second wait for the head alone
  // passes the budget.
  auto late_after_upload = upload(Deadline::ExceptStreamedBodies, milliseconds(0));
  ASSERT_FALSE(late_after_upload);
  EXPECT_EQ(late_after_upload.error(), timed_out);
}

TEST_F(HttpClientTest, AStreamedBodyIsNeverSentTwice) {
  // The body source is read once: a hop that would send the body again fails at once instead
  // of waiting for a body that never comes; a hop that drops the body (POST after 302) goes on.
  fake.set_fault({{"path", "/moved-target"}, {"status", 200}, {"body", "there"}, {"contentType", "text/plain"}});
  const std::string payload(1000, 'b');
  auto streamed = [&](std::string method) {
    HttpRequest r;
    r.method = std::move(method);
    r.url = fake.api_base() + "/moved";
    r.body_size = payload.size();
    // The source keeps its offset in its own state and can run through the payload only once.
    r.body_source = [&, offset = std::size_t{0}](char* buffer, std::size_t room) mutable {
      const std::size_t n = std::min(room, payload.size() - offset);
      std::memcpy(buffer, payload.data() + offset, n);
      offset += n;
      return n;
    };
    return r;
  };
  // For a PUT each of these statuses would send the body again on the next hop, which the
  // single-pass source cannot do.
  for (int status : {301, 302, 307, 308}) {
    fake.set_fault({{"path", "/moved"}, {"status", status}, {"headers", {{"Location", "/moved-target"}}}});
    auto resp = HttpClient(options()).perform(streamed("PUT"));
    ASSERT_FALSE(resp) << status;
    EXPECT_EQ(resp.error(), "cannot repeat a streamed body after a redirect") << status;
  }
  fake.set_fault({{"path", "/moved"}, {"status", 302}, {"headers", {{"Location", "/moved-target"}}}});
  // A POST after 302 goes on without its body, so the next hop needs nothing from the source and
  // succeeds.
  auto resp = HttpClient(options()).perform(streamed("POST"));
  ASSERT_TRUE(resp) << resp.error();
  EXPECT_EQ(resp->body, "there");
}

// A streamed body that errs, ends short of its announced size or runs past it fails the request
// with the client's own text, and the upload stores nothing.
TEST_F(HttpClientTest, StreamedBodyFaultsFailTheRequest) {
  const std::string payload(5000, 'y');
  struct Case {
    const char* name;
    uint64_t announced;
    // next receives the bytes given so far and the buffer room, and returns the piece size or an
    // error.
    std::function<BodyPiece(size_t at, size_t room)> next;
    std::string error;
  };
  const Case cases[] = {
      {"source error", payload.size(),
       [](size_t at, size_t room) -> BodyPiece {
         // Fails once 1000 bytes have gone; the client prefixes the source's text with "request
         // body: ".
         if (at >= 1000) return std::unexpected(std::string("disk gone"));
         return std::min<size_t>(room, 1000 - at);
       },
       "request body: disk gone"},
      {"ends early", payload.size(),
       [](size_t at, size_t room) -> BodyPiece { return at >= 3000 ? 0 : std::min<size_t>(room, 3000 - at); },
       "request body ended after 3000 of 5000 bytes"},
      {"runs past", 100, [](size_t, size_t room) -> BodyPiece { return std::min<size_t>(room, 200); },
       "request body longer than its announced 100 bytes"},
  };
  for (const auto& c : cases) {
    HttpRequest up;
    up.method = "PUT";
    up.url = fake.graph_root() + "/drives/" + DOCS_DRIVE + "/root:/falha.txt:/content";
    up.bearer = std::string(FakeServices::kAccessToken);
    up.body_size = c.announced;
    up.body_source = [&, at = size_t{0}](char* buffer, size_t room) mutable -> BodyPiece {
      auto piece = c.next(at, room);
      if (piece) {
        // The bytes always come from the start of the payload; only the count matters, and nothing
        // is copied when the piece is an error.
        std::memcpy(buffer, payload.data(), *piece);
        at += *piece;
      }
      return piece;
    };
    auto resp = client.perform(up);
    ASSERT_FALSE(resp) << c.name;
    EXPECT_EQ(resp.error(), c.error) << c.name;
    // The lookup throws when the item does not exist, which shows the failed upload stored
    // nothing.
    EXPECT_THROW(fake.item(DOCS_DRIVE, "falha.txt"), std::exception) << c.name;
  }
}

TEST_F(HttpClientTest, StreamedBodyAndSizeCap) {
  HttpRequest up;
  up.method = "PUT";
  up.url = fake.graph_root() + "/drives/" + DOCS_DRIVE + "/root:/novo.txt:/content";
  up.bearer = std::string(FakeServices::kAccessToken);
  std::string payload(100000, 'x');
  size_t offset = 0;
  up.body_size = payload.size();
  // offset is captured by reference, so the source resumes where the previous call stopped.
  up.body_source = [&](char* buf, size_t cap) {
    size_t n = std::min(cap, payload.size() - offset);
    std::memcpy(buf, payload.data() + offset, n);
    offset += n;
    return n;
  };
  auto resp = client.perform(up);
  ASSERT_TRUE(resp) << resp.error();
  EXPECT_TRUE(resp->ok()) << resp->status << " " << resp->body;
  // The fake answers the upload with the stored item, whose size must be the full 100,000 bytes.
  EXPECT_EQ(nlohmann::json::parse(resp->body).at("size"), 100000);

  HttpClientOptions small = options();
  // A 10-byte cap is smaller than the /me JSON, so the response is refused with the client's own
  // error instead of being cut short.
  small.max_body_bytes = 10;
  HttpRequest r;
  r.url = fake.graph_root() + "/me";
  r.bearer = std::string(FakeServices::kAccessToken);
  auto big = HttpClient(small).perform(r);
  ASSERT_FALSE(big);
  EXPECT_EQ(big.error(), "response body too large");
}

}  // namespace
}  // namespace brivanta::net
