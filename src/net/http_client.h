// Every outgoing HTTP request of the host goes through this client (libcurl): Graph, the
// identity platform, download addresses. Redirects are followed up to a cap, each hop checked;
// the bearer token and the caller's other headers never follow a redirect to another origin;
// only https is allowed, plus http for the origins a test build lists.
#pragma once
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/runtime.h"

namespace brivanta::net {

using Headers = std::vector<std::pair<std::string, std::string>>;

// A piece of a streamed request body: how many bytes were written into the buffer (0 only at
// the end, after exactly the announced size), or why the body cannot go on; the request then
// fails with that text.
using BodyPiece = std::expected<size_t, std::string>;
using BodySource = std::function<BodyPiece(char* buffer, size_t capacity)>;

// Streams the `size` bytes at `data`, which must outlive the request.
BodySource memory_body(const char* data, size_t size);

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  Headers headers;                    // extra request headers
  std::optional<std::string> bearer;  // sent as "Authorization: Bearer …" to the first origin only
  std::string body;                   // request body held in memory
  // A streamed request body instead of `body`; `body_size` is then required and sent as
  // Content-Length. A source that ends before that size, or goes past it, fails the request.
  BodySource body_source;
  std::optional<uint64_t> body_size;
  bool follow_redirects = true;
  // Streams the response body instead of collecting it; answer false to stop the transfer.
  // Called for the final response only (not for redirect bodies).
  std::function<bool(std::string_view chunk)> on_body;
  // Called once the final response's status and headers are known, before its body.
  std::function<void(long status, const Headers& headers)> on_headers;
  // What the client's `total_timeout` covers. `Whole`: the request from its start to the end of
  // the response body. `ExceptStreamedBodies`: all of it but the time a `body_source` takes to
  // be sent and a streamed response body (`on_body`, the transfer engine's) once its status and
  // headers are in; those bodies, of any size, are bounded by `stall_timeout` alone.
  enum class Deadline { Whole, ExceptStreamedBodies };
  Deadline deadline = Deadline::Whole;
};

struct HttpResponse {
  long status = 0;
  Headers headers;   // names in lower case
  std::string body;  // empty when the request streamed it
  std::string url;   // the address that answered, after redirects
  std::optional<std::string> header(std::string_view name) const;
  bool ok() const { return status >= 200 && status <= 299; }
};

struct HttpClientOptions {
  std::chrono::milliseconds connect_timeout{30'000};
  std::chrono::milliseconds total_timeout{0};  // 0: no limit on the whole transfer (see HttpRequest::deadline)
  // A transfer slower than 1 byte/s for this long is given up (0: never).
  std::chrono::milliseconds stall_timeout{120'000};
  int max_redirects = 10;
  size_t max_body_bytes = 256 * 1024 * 1024;  // for bodies collected in memory
  // Origins ("http://localhost:47801") reachable over plain http; empty in release builds.
  std::vector<std::string> http_allowed_origins;
  std::string user_agent = "Brivanta";
  // A further rule every address (each redirect hop included) must pass, e.g. a host list.
  std::function<bool(std::string_view url)> allow_url;
};

// The options of this build: plain-http origins from the build settings.
HttpClientOptions default_http_options();
// The plain-http origins of this build, from the build settings.
std::vector<std::string> build_http_allowed_origins();

// True when the client may send a request to `url` (https, or a listed http origin).
bool url_allowed(std::string_view url, const std::vector<std::string>& http_allowed_origins);

// `reference` (a Location value) resolved against the address `base`.
std::optional<std::string> resolve_url(const std::string& base, const std::string& reference);

// "scheme://host[:port]" in lower case, the default port left out; null when not a URL.
std::optional<std::string> origin_of(std::string_view url);

class HttpClient {
 public:
  explicit HttpClient(HttpClientOptions options = default_http_options());

  // Blocking; safe to call from several threads at once. An error is a transport failure
  // described in words (no token or body in it); any HTTP status is a response.
  std::expected<HttpResponse, std::string> perform(const HttpRequest& request) const;

  // The same on the run time's pool of blocking threads.
  asio::awaitable<std::expected<HttpResponse, std::string>> async_perform(Runtime& runtime, HttpRequest request) const;

  const HttpClientOptions& options() const { return options_; }

 private:
  HttpClientOptions options_;
};

}  // namespace brivanta::net
