#include "shell/updater_http.h"

#include <gtest/gtest.h>

#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>
#include <functional>
#include <map>
#include <thread>

namespace brivanta::shell {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

// A loopback server answering each request path with a canned raw HTTP response.
class CannedServer {
 public:
  explicit CannedServer(std::map<std::string, std::function<std::string(int port)>> routes)
      : routes_(std::move(routes)), acceptor_(io_, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)) {
    port_ = acceptor_.local_endpoint().port();
    thread_ = std::thread([this] { serve(); });
  }
  ~CannedServer() {
    stopping_ = true;
    boost::system::error_code ec;
    tcp::socket poke(io_);
    poke.connect(acceptor_.local_endpoint(), ec);  // wakes the blocking accept
    thread_.join();
  }
  int port() const { return port_; }
  std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
  int requests() const { return requests_; }

 private:
  void serve() {
    while (!stopping_) {
      tcp::socket socket(io_);
      boost::system::error_code ec;
      acceptor_.accept(socket, ec);
      if (ec || stopping_) return;
      asio::streambuf buffer;
      asio::read_until(socket, buffer, "\r\n\r\n", ec);
      if (ec) continue;
      ++requests_;
      std::string head(asio::buffers_begin(buffer.data()), asio::buffers_end(buffer.data()));
      std::string path = head.substr(head.find(' ') + 1);
      path = path.substr(0, path.find(' '));
      auto it = routes_.find(path);
      std::string response = it == routes_.end()
                                 ? "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"
                                 : it->second(port_);
      asio::write(socket, asio::buffer(response), ec);
      socket.shutdown(tcp::socket::shutdown_both, ec);
    }
  }

  std::map<std::string, std::function<std::string(int)>> routes_;
  asio::io_context io_;
  tcp::acceptor acceptor_;
  int port_ = 0;
  std::atomic<bool> stopping_ = false;
  std::atomic<int> requests_ = 0;
  std::thread thread_;
};

std::string ok(const std::string& body) {
  return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

std::string redirect(const std::string& to) {
  return "HTTP/1.1 302 Found\r\nLocation: " + to + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
}

TEST(UpdateUrls, HttpsOnlyExceptListedOrigins) {
  const std::vector<std::string> origins = {"http://localhost:17801", "http://127.0.0.1:17802"};
  const std::tuple<const char*, bool, bool> cases[] = {
      // url, allowed in a release build, allowed in a test build
      {"https://brivanta.com.br/latest.json", true, true},
      {"HTTPS://cdn.example.com:8443/p.tar.gz", true, true},
      {"http://brivanta.com.br/latest.json", false, false},
      {"http://localhost:17801/latest.json", false, true},
      {"http://LOCALHOST:17801/x", false, true},
      {"http://localhost:17802/latest.json", false, false},
      {"http://localhost/latest.json", false, false},
      {"http://127.0.0.1:17802/x", false, true},
      {"http://localhost:17801@evil.com/x", false, false},
      {"ftp://brivanta.com.br/latest.json", false, false},
      {"file:///etc/passwd", false, false},
      {"brivanta.com.br/latest.json", false, false},
      {"", false, false},
  };
  for (auto [url, release, test] : cases) {
    EXPECT_EQ(update_url_allowed(url, {}), release) << url;
    EXPECT_EQ(update_url_allowed(url, origins), test) << url;
  }
}

UpdateHttpOptions options_for(const CannedServer& server) {
  UpdateHttpOptions options;
  options.http_allowed_origins = {server.origin()};
  options.connect_timeout = std::chrono::seconds(5);
  options.feed_timeout = std::chrono::seconds(5);
  options.stall_timeout = std::chrono::seconds(5);
  return options;
}

TEST(CurlUpdateTransport, FetchesAndDownloads) {
  CannedServer server({
      {"/latest.json", [](int) { return ok(R"({"version":"2.0.80"})"); }},
      {"/moved", [](int port) { return redirect("http://127.0.0.1:" + std::to_string(port) + "/latest.json"); }},
      {"/missing.json",
       [](int) { return std::string("HTTP/1.1 404 Not Found\r\nContent-Length: 2\r\nConnection: close\r\n\r\nno"); }},
      {"/package",
       [](int) {
         return ok(
             std::string("\x7f"
                         "ELF\0\1\2",
                         7));
       }},
  });
  auto transport = make_curl_update_transport(options_for(server));

  auto feed = transport->fetch(server.origin() + "/latest.json");
  ASSERT_TRUE(feed) << feed.error();
  EXPECT_EQ(feed->status, 200);
  EXPECT_EQ(feed->body, R"({"version":"2.0.80"})");

  auto moved = transport->fetch(server.origin() + "/moved");
  ASSERT_TRUE(moved) << moved.error();
  EXPECT_EQ(moved->body, R"({"version":"2.0.80"})");

  auto missing = transport->fetch(server.origin() + "/missing.json");
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status, 404);

  auto package = transport->download(server.origin() + "/package");
  ASSERT_TRUE(package) << package.error();
  EXPECT_EQ(package->size(), 7u);
  EXPECT_EQ((*package)[4], 0);

  auto not_found = transport->download(server.origin() + "/nothing");
  ASSERT_FALSE(not_found);
  EXPECT_EQ(not_found.error(), "HTTP status 404");
}

TEST(CurlUpdateTransport, RefusesPlainHttpOutsideTheListedOrigins) {
  CannedServer server({{"/latest.json", [](int) { return ok("{}"); }}});
  CannedServer other({
      {"/latest.json", [](int) { return ok("{}"); }},
  });
  UpdateHttpOptions release = options_for(server);
  release.http_allowed_origins.clear();
  auto strict = make_curl_update_transport(release);
  auto r = strict->fetch(server.origin() + "/latest.json");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "the address " + server.origin() + "/latest.json is not allowed (https only)");
  EXPECT_EQ(server.requests(), 0);

  // A redirect is held to the same rule as the first address.
  CannedServer redirecting({{"/latest.json", [&](int) { return redirect(other.origin() + "/latest.json"); }}});
  auto transport = make_curl_update_transport(options_for(redirecting));
  r = transport->fetch(redirecting.origin() + "/latest.json");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "the address " + other.origin() + "/latest.json is not allowed (https only)");
  EXPECT_EQ(other.requests(), 0);
}

TEST(CurlUpdateTransport, CapsSizesAndRedirects) {
  const std::string big(4096, 'x');
  CannedServer server({
      {"/declared", [&](int) { return ok(big); }},
      // No length announced: the cap must hold while the body streams in.
      {"/undeclared", [&](int) { return "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + big; }},
      {"/loop", [](int port) { return redirect("http://127.0.0.1:" + std::to_string(port) + "/loop"); }},
  });
  UpdateHttpOptions options = options_for(server);
  options.max_package_bytes = 1000;
  options.max_feed_bytes = 1000;
  auto transport = make_curl_update_transport(options);
  for (const char* path : {"/declared", "/undeclared"}) {
    auto d = transport->download(server.origin() + path);
    ASSERT_FALSE(d) << path;
    EXPECT_EQ(d.error(), "the answer is larger than 1000 bytes") << path;
    auto f = transport->fetch(server.origin() + path);
    ASSERT_FALSE(f) << path;
    EXPECT_EQ(f.error(), "the answer is larger than 1000 bytes") << path;
  }
  auto loop = transport->fetch(server.origin() + "/loop");
  ASSERT_FALSE(loop);
  EXPECT_EQ(loop.error(), "too many redirects");
}

}  // namespace
}  // namespace brivanta::shell
