#include "shell/updater_http.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <string>

#include "brivanta/build_config.h"
#include "net/http_client.h"

namespace brivanta::shell {

namespace {

// The update feed and packages over the program's one HTTP client.
class ClientTransport final : public UpdateTransport {
 public:
  explicit ClientTransport(const UpdateHttpOptions& options)
      : feed_client_(client_options(options, options.max_feed_bytes, options.feed_timeout)),
        package_client_(client_options(options, options.max_package_bytes, std::chrono::seconds{0})) {}

  std::expected<HttpReply, std::string> fetch(const std::string& url) override {
    auto r = get(feed_client_, url);
    if (!r) return std::unexpected(r.error());
    return HttpReply{r->status, std::move(r->body)};
  }

  std::expected<std::vector<unsigned char>, std::string> download(const std::string& url) override {
    auto r = get(package_client_, url);
    if (!r) return std::unexpected(r.error());
    if (!r->ok()) return std::unexpected("HTTP status " + std::to_string(r->status));
    return std::vector<unsigned char>(r->body.begin(), r->body.end());
  }

 private:
  static net::HttpClientOptions client_options(const UpdateHttpOptions& o, std::size_t cap,
                                               std::chrono::seconds total) {
    net::HttpClientOptions c;
    c.http_allowed_origins = o.http_allowed_origins;
    c.max_body_bytes = cap;
    c.connect_timeout = o.connect_timeout;
    c.total_timeout = total;
    c.stall_timeout = o.stall_timeout;
    c.max_redirects = o.max_redirects;
    c.user_agent = std::string(build::PRODUCT_NAME) + "/" + std::string(build::VERSION);
    return c;
  }

  // Redirects are followed here so that each hop is named when it is refused.
  static std::expected<net::HttpResponse, std::string> get(const net::HttpClient& client, std::string url) {
    for (int hop = 0;; ++hop) {
      if (!update_url_allowed(url, client.options().http_allowed_origins))
        return std::unexpected("the address " + url + " is not allowed (https only)");
      net::HttpRequest request;
      request.url = url;
      request.follow_redirects = false;
      auto r = client.perform(request);
      if (!r && r.error() == "response body too large")
        return std::unexpected("the answer is larger than " + std::to_string(client.options().max_body_bytes) +
                               " bytes");
      if (!r) return r;
      bool redirect = r->status == 301 || r->status == 302 || r->status == 303 || r->status == 307 || r->status == 308;
      auto location = r->header("location");
      if (!redirect || !location) return r;
      if (hop >= client.options().max_redirects) return std::unexpected(std::string("too many redirects"));
      auto next = net::resolve_url(url, *location);
      if (!next) return std::unexpected(std::string("invalid redirect address"));
      url = std::move(*next);
    }
  }

  net::HttpClient feed_client_;
  net::HttpClient package_client_;
};

}  // namespace

bool update_url_allowed(std::string_view url, const std::vector<std::string>& http_allowed_origins) {
  return net::url_allowed(url, http_allowed_origins);
}

UpdateHttpOptions default_update_http_options() {
  UpdateHttpOptions options;
  options.http_allowed_origins = net::build_http_allowed_origins();
  return options;
}

std::unique_ptr<UpdateTransport> make_curl_update_transport(UpdateHttpOptions options) {
  return std::make_unique<ClientTransport>(options);
}

}  // namespace brivanta::shell
