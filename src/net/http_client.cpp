#include "net/http_client.h"

#include <curl/curl.h>

#include "net/http_hop.h"

#include <algorithm>
#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>
#include <cctype>
#include <cstring>
#include <memory>
#include <mutex>

#include "brivanta/build_config.h"
#include "support/text.h"

namespace brivanta::net {
namespace {

// State of one exchange (one hop).
struct Exchange {
  const HttpRequest* request = nullptr;
  size_t max_body = 0;
  bool following = false;  // redirects of this hop are followed by the caller
  long status = 0;
  Headers headers;
  std::string body;
  bool headers_reported = false;
  bool final_headers = false;  // the final response's status and headers are all in
  bool stopped_by_caller = false;
  bool too_large = false;
  bool timed_out = false;  // by the client's own check of the total time-out
  // Takes the final body in place of the request's own consumer (the transfer engine).
  const std::function<detail::BodyTake(std::string_view)>* sink = nullptr;
  bool is_redirect() const {
    return following && (status == 301 || status == 302 || status == 303 || status == 307 || status == 308);
  }
};

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* ex = static_cast<Exchange*>(user);
  std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) {
    ex->headers.clear();
    auto sp = line.find(' ');
    ex->status =
        sp == std::string_view::npos ? 0 : std::strtol(std::string(line.substr(sp + 1, 3)).c_str(), nullptr, 10);
  } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() &&
           (value.back() == '\r' || value.back() == '\n' || value.back() == ' ' || value.back() == '\t'))
      value.remove_suffix(1);
    ex->headers.emplace_back(ascii_lower(line.substr(0, colon)), std::string(value));
  } else if ((line == "\r\n" || line == "\n") && ex->status >= 200 && !ex->is_redirect()) {
    ex->final_headers = true;
  }
  return size * count;
}

size_t on_write(char* data, size_t size, size_t count, void* user) {
  auto* ex = static_cast<Exchange*>(user);
  const size_t n = size * count;
  if (ex->status >= 100 && ex->status < 200) return n;
  if (ex->is_redirect()) return n;  // the body of a redirect is dropped
  if (!ex->headers_reported) {
    ex->headers_reported = true;
    if (ex->request->on_headers) ex->request->on_headers(ex->status, ex->headers);
  }
  if (ex->sink) {
    switch ((*ex->sink)(std::string_view(data, n))) {
      case detail::BodyTake::Taken:
        return n;
      case detail::BodyTake::Pause:
        return CURL_WRITEFUNC_PAUSE;
      case detail::BodyTake::Stop:
        ex->stopped_by_caller = true;
        return 0;
    }
  }
  if (ex->request->on_body) {
    if (!ex->request->on_body(std::string_view(data, n))) {
      ex->stopped_by_caller = true;
      return 0;
    }
    return n;
  }
  if (ex->body.size() + n > ex->max_body) {
    ex->too_large = true;
    return 0;
  }
  ex->body.append(data, n);
  return n;
}

// A streamed request body between its source and libcurl.
struct BodyReader {
  const HttpRequest* request = nullptr;
  uint64_t sent = 0;
  std::optional<std::string> error;
  bool started = false;
  // From the first piece until the last has been handed over: the time the total time-out
  // leaves out (Deadline::ExceptStreamedBodies), added to `uncounted` at the end.
  std::optional<std::chrono::steady_clock::time_point> sending_since;
  std::chrono::steady_clock::duration* uncounted = nullptr;

  void sending_ended() {
    if (!sending_since) return;
    *uncounted += std::chrono::steady_clock::now() - *sending_since;
    sending_since.reset();
  }
};

size_t on_read(char* buffer, size_t size, size_t count, void* user) {
  auto* reader = static_cast<BodyReader*>(user);
  const uint64_t announced = *reader->request->body_size;
  if (!reader->started) {
    reader->started = true;
    reader->sending_since = std::chrono::steady_clock::now();
  }
  const BodyPiece piece = reader->request->body_source(buffer, size * count);
  if (!piece) {
    reader->error = "request body: " + piece.error();
  } else if (*piece > size * count || reader->sent + *piece > announced) {
    reader->error = "request body longer than its announced " + std::to_string(announced) + " bytes";
  } else if (*piece == 0 && reader->sent < announced) {
    reader->error =
        "request body ended after " + std::to_string(reader->sent) + " of " + std::to_string(announced) + " bytes";
  } else {
    reader->sent += *piece;
    if (reader->sent == announced) reader->sending_ended();
    return *piece;
  }
  return CURL_READFUNC_ABORT;
}

std::optional<std::string> find_header(const Headers& headers, std::string_view name) {
  const std::string key = ascii_lower(name);
  for (const auto& [k, v] : headers) {
    if (k == key) return v;
  }
  return std::nullopt;
}

// Where an address sends a request, read by libcurl's own URL parser: the one that makes the
// connection, so a check and the connection always read the same host. Boost.URL still decides
// whether the address is well formed, but its 1.81 host rule ends a name such as
// "10.0.0.1.example.com" after the part that looks like an IPv4 address and takes the rest for
// the path.
struct UrlTarget {
  std::string scheme;  // lower case
  std::string host;    // lower case, percent-escapes decoded; an IPv6 literal in brackets
  std::string port;    // as a number without leading zeros; empty when the address names none
  bool userinfo = false;
};

using CurlUrl = std::unique_ptr<CURLU, decltype(&curl_url_cleanup)>;
constexpr unsigned CURL_URL_FLAGS = CURLU_NON_SUPPORT_SCHEME;

std::optional<std::string> curl_url_part(CURLU* handle, CURLUPart part) {
  char* text = nullptr;
  if (curl_url_get(handle, part, &text, 0) != CURLUE_OK || !text) return std::nullopt;
  std::string out(text);
  curl_free(text);
  return out;
}

// Boost.URL cut the authority short: what it took for the path neither is empty nor begins
// with "/", which no path after an authority can do.
bool host_cut_short(const boost::urls::url_view& u) {
  return u.has_authority() && !u.encoded_path().empty() && !u.encoded_path().starts_with('/');
}

std::optional<UrlTarget> url_target(std::string_view url) {
  auto u = boost::urls::parse_uri(url);
  if (!u || !u->has_authority() || u->encoded_host().empty()) return std::nullopt;
  CurlUrl handle(curl_url(), curl_url_cleanup);
  const std::string text(url);
  if (!handle || curl_url_set(handle.get(), CURLUPART_URL, text.c_str(), CURL_URL_FLAGS) != CURLUE_OK)
    return std::nullopt;
  auto scheme = curl_url_part(handle.get(), CURLUPART_SCHEME);
  auto host = curl_url_part(handle.get(), CURLUPART_HOST);
  if (!scheme || !host || host->empty() || ascii_lower(*scheme) != ascii_lower(u->scheme())) return std::nullopt;
  UrlTarget t;
  t.scheme = ascii_lower(*scheme);
  t.host = ascii_lower(*host);
  t.port = curl_url_part(handle.get(), CURLUPART_PORT).value_or("");
  t.userinfo = u->has_userinfo() || curl_url_part(handle.get(), CURLUPART_USER).has_value() ||
               curl_url_part(handle.get(), CURLUPART_PASSWORD).has_value();
  return t;
}

std::string origin_text(const UrlTarget& t) {
  std::string origin = t.scheme + "://" + t.host;
  const bool default_port = (t.scheme == "https" && t.port == "443") || (t.scheme == "http" && t.port == "80");
  if (!t.port.empty() && !default_port) origin += ":" + t.port;
  return origin;
}

}  // namespace

std::optional<std::string> resolve_url(const std::string& base, const std::string& location) {
  auto b = boost::urls::parse_uri(base);
  auto ref = boost::urls::parse_uri_reference(location);
  if (!b || !ref) return std::nullopt;
  if (host_cut_short(*b) || host_cut_short(*ref)) {
    // Boost.URL would rebuild the address around the short host; libcurl resolves the
    // reference the way it reads the host.
    CurlUrl handle(curl_url(), curl_url_cleanup);
    if (!handle || curl_url_set(handle.get(), CURLUPART_URL, base.c_str(), CURL_URL_FLAGS) != CURLUE_OK ||
        curl_url_set(handle.get(), CURLUPART_URL, location.c_str(), CURL_URL_FLAGS) != CURLUE_OK)
      return std::nullopt;
    return curl_url_part(handle.get(), CURLUPART_URL);
  }
  boost::urls::url target(*b);
  if (auto r = target.resolve(*ref); !r) return std::nullopt;
  return std::string(target.buffer());
}

std::optional<std::string> HttpResponse::header(std::string_view name) const {
  return find_header(headers, name);
}

std::vector<std::string> build_http_allowed_origins() {
  std::vector<std::string> out;
  std::string_view origins = build::HTTP_ALLOWED_ORIGINS;
  while (!origins.empty()) {
    auto semi = origins.find(';');
    std::string_view one = origins.substr(0, semi);
    if (auto o = origin_of(one)) out.push_back(*o);
    if (semi == std::string_view::npos) break;
    origins.remove_prefix(semi + 1);
  }
  return out;
}

BodySource memory_body(const char* data, size_t size) {
  return [data, size, at = size_t{0}](char* buffer, size_t capacity) mutable -> BodyPiece {
    const size_t n = std::min(capacity, size - at);
    std::memcpy(buffer, data + at, n);
    at += n;
    return n;
  };
}

HttpClientOptions default_http_options() {
  HttpClientOptions o;
  o.http_allowed_origins = build_http_allowed_origins();
  return o;
}

std::optional<std::string> origin_of(std::string_view url) {
  auto t = url_target(url);
  if (!t) return std::nullopt;
  return origin_text(*t);
}

bool url_allowed(std::string_view url, const std::vector<std::string>& http_allowed_origins) {
  auto t = url_target(url);
  if (!t || t->userinfo) return false;
  if (t->scheme == "https") return true;
  if (t->scheme != "http") return false;
  const std::string origin = origin_text(*t);
  return std::any_of(http_allowed_origins.begin(), http_allowed_origins.end(),
                     [&](const std::string& allowed) { return origin_of(allowed) == origin; });
}

HttpClient::HttpClient(HttpClientOptions options) : options_(std::move(options)) {
  detail::curl_global_setup();
}

std::expected<HttpResponse, std::string> HttpClient::perform(const HttpRequest& request) const {
  detail::Hops hops(request, options_);
  for (;;) {
    auto curl = hops.begin();
    if (!curl) return std::unexpected(std::move(curl.error()));
    if (auto outcome = hops.end(curl_easy_perform(*curl))) return std::move(*outcome);
  }
}

asio::awaitable<std::expected<HttpResponse, std::string>> HttpClient::async_perform(Runtime& runtime,
                                                                                    HttpRequest request) const {
  // The awaitable is named before it is awaited: g++ 12 destroys a temporary coroutine argument
  // (the lambda holding the request) twice when the call sits inside the co_await expression.
  auto work = runtime.run_blocking([this, request = std::move(request)] { return perform(request); });
  co_return co_await std::move(work);
}

namespace detail {

void curl_global_setup() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

constexpr long STREAM_READ_SIZE = 256 * 1024;

struct Hops::Hop {
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl{curl_easy_init(), curl_easy_cleanup};
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> list{nullptr, curl_slist_free_all};
  Exchange ex;
  BodyReader body_reader;
};

Hops::Hops(const HttpRequest& request, const HttpClientOptions& options)
    : request_(request),
      options_(options),
      url_(request.url),
      method_(request.method.empty() ? std::string("GET") : request.method),
      first_origin_(origin_of(request.url)),
      started_(std::chrono::steady_clock::now()) {
  curl_global_setup();
}

Hops::~Hops() = default;

void Hops::set_sink(std::function<BodyTake(std::string_view)> sink) {
  sink_ = std::move(sink);
}

std::expected<CURL*, std::string> Hops::begin() {
  const int hop = count_++;
  if (!url_allowed(url_, options_.http_allowed_origins) || (options_.allow_url && !options_.allow_url(url_))) {
    return std::unexpected(hop == 0 ? std::string("address not allowed")
                                    : std::string("redirect to an address that is not allowed"));
  }
  const auto origin = origin_of(url_);
  const bool same_origin = origin == first_origin_;
  hop_ = std::make_unique<Hop>();
  if (!hop_->curl) return std::unexpected(std::string("failed to start the HTTP client"));
  Exchange& ex = hop_->ex;
  ex.request = &request_;
  ex.max_body = options_.max_body_bytes;
  ex.following = request_.follow_redirects;
  if (sink_) ex.sink = &sink_;

  auto add_header = [&](const std::string& line) {
    hop_->list.reset(curl_slist_append(hop_->list.release(), line.c_str()));
  };
  if (same_origin) {
    for (const auto& [k, v] : request_.headers) add_header(k + ": " + v);
    if (request_.bearer) add_header("Authorization: Bearer " + *request_.bearer);
  }
  add_header("Expect:");

  CURL* c = hop_->curl.get();
  curl_easy_setopt(c, CURLOPT_URL, url_.c_str());
  // Only the scheme this hop was checked for.
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, origin && origin->starts_with("http://") ? "http" : "https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
  curl_easy_setopt(c, CURLOPT_USERAGENT, options_.user_agent.c_str());
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options_.connect_timeout.count()));
  if (options_.total_timeout.count() > 0) {
    // The time-out covers the whole request, redirects included.
    const auto left = options_.total_timeout - std::chrono::duration_cast<std::chrono::milliseconds>(
                                                   std::chrono::steady_clock::now() - started_ - uncounted_);
    if (left.count() <= 0) return std::unexpected(std::string(curl_easy_strerror(CURLE_OPERATION_TIMEDOUT)));
    if (request_.deadline == HttpRequest::Deadline::ExceptStreamedBodies) {
      // libcurl's own time-out cannot stop counting part way; the progress callback, called
      // at least once a second, checks it outside the streamed bodies instead.
      curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
      curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, check_deadline);
      curl_easy_setopt(c, CURLOPT_XFERINFODATA, this);
    } else {
      curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(left.count()));
    }
  }
  if (options_.stall_timeout.count() > 0) {
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME,
                     static_cast<long>(std::max<int64_t>(1, options_.stall_timeout.count() / 1000)));
  }
  // A streamed body is handed on in pieces of up to this size: fewer, larger reads and hand-offs
  // than libcurl's 16 KiB (the largest part of a download's cost per byte).
  if (sink_ || request_.on_body) curl_easy_setopt(c, CURLOPT_BUFFERSIZE, STREAM_READ_SIZE);
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, hop_->list.get());
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &ex);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_write);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &ex);

  if (method_ == "HEAD") {
    curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
  } else if (method_ != "GET" || (send_body_ && (!request_.body.empty() || request_.body_source))) {
    curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, method_.c_str());
    if (send_body_ && request_.body_source) {
      if (!request_.body_size) return std::unexpected(std::string("a streamed body needs its size"));
      curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
      curl_easy_setopt(c, CURLOPT_READFUNCTION, on_read);
      hop_->body_reader.request = &request_;
      hop_->body_reader.uncounted = &uncounted_;
      curl_easy_setopt(c, CURLOPT_READDATA, &hop_->body_reader);
      curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(*request_.body_size));
    } else {
      // Both branches lvalues: curl keeps the pointer until the transfer ends, so `b` must not
      // be a temporary copy.
      static const std::string no_body;
      const std::string& b = send_body_ ? request_.body : no_body;
      curl_easy_setopt(c, CURLOPT_POST, 1L);
      curl_easy_setopt(c, CURLOPT_POSTFIELDS, b.data());
      curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(b.size()));
    }
  }
  return c;
}

int Hops::check_deadline(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto& self = *static_cast<Hops*>(user);
  Exchange& ex = self.hop_->ex;
  BodyReader& reader = self.hop_->body_reader;
  // A streamed response body has no total deadline once its status and headers are in.
  if (ex.final_headers && (ex.sink || self.request_.on_body)) return 0;
  if (reader.sending_since) {
    if (!ex.final_headers) return 0;  // the request body is still being sent
    reader.sending_ended();           // answered before the whole body went: the wait counts again
  }
  const auto counted = std::chrono::steady_clock::now() - self.started_ - self.uncounted_;
  if (counted < self.options_.total_timeout) return 0;
  ex.timed_out = true;
  return 1;
}

std::optional<std::expected<HttpResponse, std::string>> Hops::end(CURLcode rc) {
  Exchange& ex = hop_->ex;
  if (hop_->body_reader.error) return std::unexpected(std::move(*hop_->body_reader.error));
  if (ex.stopped_by_caller) return std::unexpected(std::string("transfer stopped"));
  if (ex.too_large) return std::unexpected(std::string("response body too large"));
  if (ex.timed_out) return std::unexpected(std::string(curl_easy_strerror(CURLE_OPERATION_TIMEDOUT)));
  if (rc != CURLE_OK) return std::unexpected(std::string(curl_easy_strerror(rc)));
  long status = 0;
  curl_easy_getinfo(hop_->curl.get(), CURLINFO_RESPONSE_CODE, &status);
  ex.status = status;
  if (ex.is_redirect()) {
    if (auto location = find_header(ex.headers, "location")) {
      if (count_ > options_.max_redirects) return std::unexpected(std::string("too many redirects"));
      auto next = resolve_url(url_, *location);
      if (!next) return std::unexpected(std::string("invalid redirect address"));
      if (status == 303 || ((status == 301 || status == 302) && method_ == "POST")) {
        method_ = "GET";
        send_body_ = false;
      }
      // A streamed body is read once: a hop that would send it again is refused.
      if (send_body_ && request_.body_source)
        return std::unexpected(std::string("cannot repeat a streamed body after a redirect"));
      url_ = std::move(*next);
      return std::nullopt;
    }
  }
  if (!ex.headers_reported && request_.on_headers) request_.on_headers(ex.status, ex.headers);
  HttpResponse response;
  response.status = ex.status;
  response.headers = std::move(ex.headers);
  response.body = std::move(ex.body);
  response.url = url_;
  return response;
}

}  // namespace detail

}  // namespace brivanta::net
