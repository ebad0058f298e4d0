// In-memory request bodies and the asynchronous form of the client: the body curl sends must
// live until the transfer ends, and a request carrying callbacks must survive the hop to the
// blocking pool.
#include <gtest/gtest.h>

#include <boost/asio/use_future.hpp>

#include "fakes/fake_services.h"
#include "net/form.h"
#include "net/http_client.h"

namespace brivanta::net {
namespace {

using brivanta::fakes::FakeServices;

TEST(HttpClientBody, PostedFormArrivesWholeThroughBothForms) {
  FakeServices& fake = FakeServices::shared();
  fake.reset();
  HttpClientOptions o;
  o.http_allowed_origins = {fake.api_base()};
  const HttpClient client(o);
  Runtime runtime(1, 1);

  HttpRequest post;
  post.method = "POST";
  post.url = fake.api_base() + "/common/oauth2/v2.0/token";
  post.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
  post.body = form_encode({{"client_id", "a-client-id-longer-than-a-short-string"},
                           {"grant_type", "refresh_token"},
                           {"refresh_token", std::string(300, 'r')}});
  bool saw_headers = false;
  post.on_headers = [&](long, const Headers&) { saw_headers = true; };

  auto sync = client.perform(post);
  ASSERT_TRUE(sync) << sync.error();
  auto async = asio::co_spawn(runtime.executor(), client.async_perform(runtime, post), asio::use_future).get();
  ASSERT_TRUE(async) << async.error();
  EXPECT_TRUE(saw_headers);
  runtime.stop();

  int seen = 0;
  for (const auto& e : fake.request_log()) {
    if (e["path"] != "/common/oauth2/v2.0/token") continue;
    EXPECT_EQ(e.value("bodyText", std::string("(not text)")), post.body);
    ++seen;
  }
  EXPECT_EQ(seen, 2);
}

}  // namespace
}  // namespace brivanta::net
