// Inside the HTTP client: one request's way through its redirects, one hop (one libcurl easy
// handle) at a time, with every rule of the client (allowed addresses, the bearer and the
// caller's headers for the first origin only, the time-out over all hops, the redirect cap). The
// blocking client performs each hop itself; the transfer engine runs it on a multi handle.
#pragma once
#include <curl/curl.h>

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "net/http_client.h"

namespace brivanta::net::detail {

// What a body sink does with a piece of the final response's body.
enum class BodyTake {
  Taken,
  Pause,  // not taken: the transfer waits, and the same piece comes again once it is resumed
  Stop,   // the transfer ends with "transfer stopped"
};

void curl_global_setup();

class Hops {
 public:
  // `request` and `options` must outlive the object, which must not move once a hop has begun.
  Hops(const HttpRequest& request, const HttpClientOptions& options);
  ~Hops();
  Hops(const Hops&) = delete;
  Hops& operator=(const Hops&) = delete;

  // The final response's body goes here instead of to `HttpRequest::on_body`, nor into memory.
  void set_sink(std::function<BodyTake(std::string_view)> sink);

  // An easy handle set up for the next hop, or the error that ends the request.
  std::expected<CURL*, std::string> begin();
  // After the hop's transfer has ended with `rc`: the final outcome, or none when another hop
  // follows (call begin() again).
  std::optional<std::expected<HttpResponse, std::string>> end(CURLcode rc);

 private:
  struct Hop;
  // The progress callback's check of the total time-out outside the streamed bodies.
  static int check_deadline(void* hops, curl_off_t, curl_off_t, curl_off_t, curl_off_t);
  const HttpRequest& request_;
  const HttpClientOptions& options_;
  std::function<BodyTake(std::string_view)> sink_;
  std::string url_;
  std::string method_;
  bool send_body_ = true;
  std::optional<std::string> first_origin_;
  std::chrono::steady_clock::time_point started_;
  // Time since `started_` that the total time-out does not count (a streamed request body's).
  std::chrono::steady_clock::duration uncounted_{};
  int count_ = 0;  // hops begun
  std::unique_ptr<Hop> hop_;
};

}  // namespace brivanta::net::detail
