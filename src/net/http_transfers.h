// Requests that run on a small, fixed set of threads instead of a thread (or a blocked pool
// thread) each: every lane is one thread driving a libcurl multi handle, so any number of
// concurrent requests costs no further thread, connections are kept and reused across requests
// (HTTP/2 multiplexing included where the server offers it), a transfer whose consumer has no
// room is paused (flow control, not a blocked thread), and a cancelled transfer stops at once.
// Each request follows the rules of `HttpClient` (the same code sets up every hop).
//
//   HttpTransfers transfers(options);
//   auto outcome = co_await transfers.async_perform(request);   // collected in memory
//   auto t = transfers.start(request, {.on_body = sink, .on_done = done});   // streamed
#pragma once
#include <boost/asio/awaitable.hpp>

#include <atomic>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "net/http_client.h"

namespace brivanta::net {

class HttpTransfers {
 public:
  // A lane does every byte's work of its transfers on one thread (the receive, the copy, and for
  // a drive download over HTTP/1.1 the send to the client as well), so eight downloads at once
  // on two lanes were held back by the lanes even on three cores; four carried about a quarter
  // more. The threads start with the first transfer.
  static constexpr unsigned DEFAULT_LANES = 4;
  explicit HttpTransfers(HttpClientOptions options, unsigned lanes = DEFAULT_LANES);
  // Ends every transfer still running (each gets its on_done) and joins the lanes.
  ~HttpTransfers();
  HttpTransfers(const HttpTransfers&) = delete;
  HttpTransfers& operator=(const HttpTransfers&) = delete;

  enum class Take {
    Taken,
    Pause,  // not taken: the transfer waits until resume(), then the same piece comes again
    Stop,   // the transfer ends with the error "transfer stopped"
  };
  struct Handlers {
    // The final response's body piece by piece (on a lane thread); empty: the body is collected
    // into the response, up to the client's size cap.
    std::function<Take(std::string_view piece)> on_body;
    // Called on the lane thread once the body bytes that arrived together have all gone to
    // on_body, before the lane waits for more: the moment to pass them on in one go.
    std::function<void()> on_received;
    // Called exactly once, on a lane thread: the response (without its body when streamed) or
    // the error. A cancelled transfer ends with the error "cancelled".
    std::function<void(std::expected<HttpResponse, std::string>)> on_done;
  };

  class Transfer;
  // `request.on_headers` is called (on a lane thread) before the first piece of the body.
  std::shared_ptr<Transfer> start(HttpRequest request, Handlers handlers);
  // Lets a paused transfer go on. Any thread; no effect on a transfer that has ended.
  static void resume(const std::shared_ptr<Transfer>& transfer);
  // Stops the transfer and drops its connection. Any thread.
  static void cancel(const std::shared_ptr<Transfer>& transfer);

  // The whole response, body in memory; resumes the awaiting task on its own executor.
  boost::asio::awaitable<std::expected<HttpResponse, std::string>> async_perform(HttpRequest request);

  const HttpClientOptions& options() const { return options_; }
  // Transfers started and not yet ended, and connections opened so far (tests, benchmarks).
  std::size_t running() const { return running_.load(); }
  std::size_t connections_opened() const { return opened_.load(); }

 private:
  class Lane;
  Lane& lane();  // the next lane in turn; the lanes start with the first transfer
  HttpClientOptions options_;
  unsigned lane_count_;
  std::mutex lanes_mutex_;
  std::vector<std::unique_ptr<Lane>> lanes_;
  unsigned next_lane_ = 0;
  std::atomic<std::size_t> running_{0};
  std::atomic<std::size_t> opened_{0};
};

}  // namespace brivanta::net
