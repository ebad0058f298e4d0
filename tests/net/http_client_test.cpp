#include "net/http_client.h"

#include <gtest/gtest.h>

#include "fakes/fake_services.h"

namespace brivanta::net {
namespace {

using brivanta::fakes::FakeServices;

const std::string DRIVE = "b!BCZxLHATl0Sh9UJlc_2oCsNEIi0aJepJk6g54cOgYP5v0t1kFq8wSbJ3XmN4aRyT";

struct HttpClientTest : ::testing::Test {
  FakeServices& fake = FakeServices::shared();
  HttpClient client{options()};

  HttpClientOptions options() {
    HttpClientOptions o;
    o.http_allowed_origins = {fake.api_base(), fake.alt_base()};
    return o;
  }
  void SetUp() override { fake.reset(); }
};

TEST(UrlRules, OriginsAndAllowedAddresses) {
  EXPECT_EQ(origin_of("HTTPS://Graph.Microsoft.com:443/v1.0/me"), "https://graph.microsoft.com");
  EXPECT_EQ(origin_of("http://localhost:47801/x"), "http://localhost:47801");
  EXPECT_FALSE(origin_of("not a url"));
  const std::vector<std::string> allowed = {"http://localhost:47801"};
  struct Case {
    const char* url;
    bool ok;
  } cases[] = {
      {"https://graph.microsoft.com/v1.0/me", true},   {"http://graph.microsoft.com/v1.0/me", false},
      {"http://localhost:47801/v1.0/me", true},        {"http://localhost:47802/v1.0/me", false},
      {"file:///etc/passwd", false},                   {"ftp://graph.microsoft.com/", false},
      {"https://user:pw@graph.microsoft.com/", false}, {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(url_allowed(c.url, allowed), c.ok) << c.url;
}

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
  blocked.url = "http://127.0.0.1:1/";
  auto e = client.perform(blocked);
  ASSERT_FALSE(e);
  EXPECT_EQ(e.error(), "address not allowed");
}

TEST_F(HttpClientTest, RedirectToAnotherHostDropsTheBearer) {
  auto item = fake.item(DRIVE, "notas.txt");
  HttpRequest r;
  r.url = fake.graph_root() + "/drives/" + DRIVE + "/items/" + item.at("item").at("id").get<std::string>() + "/content";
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
  EXPECT_EQ(fake.violations().size(), 0u) << fake.violations().dump();

  // A redirect into an address the client may not reach is refused, not followed.
  HttpClientOptions strict;
  strict.http_allowed_origins = {fake.api_base()};
  auto refused = HttpClient(strict).perform(r);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "redirect to an address that is not allowed");
}

TEST_F(HttpClientTest, StreamedBodyAndSizeCap) {
  HttpRequest up;
  up.method = "PUT";
  up.url = fake.graph_root() + "/drives/" + DRIVE + "/root:/novo.txt:/content";
  up.bearer = std::string(FakeServices::kAccessToken);
  std::string payload(100000, 'x');
  size_t offset = 0;
  up.body_size = payload.size();
  up.body_source = [&](char* buf, size_t cap) {
    size_t n = std::min(cap, payload.size() - offset);
    std::memcpy(buf, payload.data() + offset, n);
    offset += n;
    return n;
  };
  auto resp = client.perform(up);
  ASSERT_TRUE(resp) << resp.error();
  EXPECT_TRUE(resp->ok()) << resp->status << " " << resp->body;
  EXPECT_EQ(nlohmann::json::parse(resp->body).at("size"), 100000);

  HttpClientOptions small = options();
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
