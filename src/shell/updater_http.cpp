#include "shell/updater_http.h"

#include <curl/curl.h>

#include <algorithm>
#include <mutex>
#include <optional>
#include <string>

#include "brivanta/build_config.h"
#include "shell/page_policy.h"

namespace brivanta::shell {

namespace {

struct Response {
  long status = 0;
  std::string body;
  std::string location;
};

struct Sink {
  std::string* body;
  std::size_t cap;
  bool too_large = false;
};

size_t write_body(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  size_t n = size * count;
  if (sink->body->size() + n > sink->cap) {
    sink->too_large = true;
    return 0;  // makes curl stop with a write error
  }
  sink->body->append(data, n);
  return n;
}

class CurlTransport final : public UpdateTransport {
 public:
  explicit CurlTransport(UpdateHttpOptions options) : options_(std::move(options)) {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  }

  std::expected<HttpReply, std::string> fetch(const std::string& url) override {
    auto r = get(url, options_.max_feed_bytes, true);
    if (!r) return std::unexpected(r.error());
    return HttpReply{r->status, std::move(r->body)};
  }

  std::expected<std::vector<unsigned char>, std::string> download(const std::string& url) override {
    auto r = get(url, options_.max_package_bytes, false);
    if (!r) return std::unexpected(r.error());
    if (r->status < 200 || r->status > 299) return std::unexpected("HTTP status " + std::to_string(r->status));
    return std::vector<unsigned char>(r->body.begin(), r->body.end());
  }

 private:
  // Follows redirects by hand so that every hop passes the same address rule.
  std::expected<Response, std::string> get(std::string url, std::size_t cap, bool bounded_time) {
    for (int hop = 0;; ++hop) {
      if (!update_url_allowed(url, options_.http_allowed_origins))
        return std::unexpected("the address " + url + " is not allowed (https only)");
      auto r = perform(url, cap, bounded_time);
      if (!r) return r;
      bool redirect = r->status == 301 || r->status == 302 || r->status == 303 || r->status == 307 || r->status == 308;
      if (!redirect || r->location.empty()) return r;
      if (hop >= options_.max_redirects) return std::unexpected("too many redirects");
      url = std::move(r->location);
    }
  }

  std::expected<Response, std::string> perform(const std::string& url, std::size_t cap, bool bounded_time) {
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) return std::unexpected("could not start an HTTP request");
    Response response;
    Sink sink{&response.body, cap};
    char error[CURL_ERROR_SIZE] = {};
    static const std::string user_agent = std::string(build::PRODUCT_NAME) + "/" + std::string(build::VERSION);
    CURL* h = curl.get();
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(h, CURLOPT_USERAGENT, user_agent.c_str());
    curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, static_cast<long>(options_.connect_timeout.count()));
    if (bounded_time) curl_easy_setopt(h, CURLOPT_TIMEOUT, static_cast<long>(options_.feed_timeout.count()));
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1024L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(options_.stall_timeout.count()));
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(cap));
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, write_body);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);

    CURLcode code = curl_easy_perform(h);
    if (sink.too_large || code == CURLE_FILESIZE_EXCEEDED)
      return std::unexpected("the answer is larger than " + std::to_string(cap) + " bytes");
    if (code != CURLE_OK) return std::unexpected(error[0] ? std::string(error) : curl_easy_strerror(code));
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &response.status);
    char* location = nullptr;
    if (curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location) response.location = location;
    return response;
  }

  UpdateHttpOptions options_;
};

}  // namespace

bool update_url_allowed(std::string_view url, const std::vector<std::string>& http_allowed_origins) {
  auto origin = url_origin(url);
  if (!origin) return false;
  if (origin->starts_with("https://")) return true;
  return std::ranges::any_of(http_allowed_origins,
                             [&](const std::string& allowed) { return url_origin(allowed) == origin; });
}

UpdateHttpOptions default_update_http_options() {
  UpdateHttpOptions options;
  std::string_view list = build::HTTP_ALLOWED_ORIGINS;
  while (!list.empty()) {
    size_t end = list.find(';');
    std::string_view item = list.substr(0, end);
    if (!item.empty()) options.http_allowed_origins.emplace_back(item);
    list = end == std::string_view::npos ? std::string_view{} : list.substr(end + 1);
  }
  return options;
}

std::unique_ptr<UpdateTransport> make_curl_update_transport(UpdateHttpOptions options) {
  return std::make_unique<CurlTransport>(std::move(options));
}

}  // namespace brivanta::shell
