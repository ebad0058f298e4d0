// Inside the loopback server: what its two protocol front ends share.
#pragma once
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>

#include <memory>
#include <string>
#include <string_view>

#include "net/loopback_server.h"

namespace brivanta::net::detail {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

struct ServerShared {
  LoopbackHandler handler;
  ServerOptions options;
};

// The handler's response; a handler that throws gets 500 with an empty body.
asio::awaitable<LoopbackResponse> call_handler(const ServerShared& shared, LoopbackRequest request);

// Every header of the response valid; otherwise the response becomes 500 with an empty body.
void replace_if_unsendable(LoopbackResponse& response);

// The "Content-Length" value of a streamed response, when it holds one.
std::optional<uint64_t> declared_length(const Headers& headers);

bool iequals(std::string_view a, std::string_view b);

// A wake-up for one waiting task on a strand; a notify without a waiter is kept for the next wait.
class Signal {
 public:
  explicit Signal(const asio::any_io_executor& ex) : timer_(ex) {}
  asio::awaitable<void> wait();
  void notify();

 private:
  asio::steady_timer timer_;
  bool pending_ = false;
  bool waiting_ = false;
};

// The HTTP/1.1 front end; `buffer` holds the bytes read while looking for the HTTP/2 preface.
asio::awaitable<void> serve_http1(std::shared_ptr<tcp::socket> socket, boost::beast::flat_buffer buffer,
                                  std::shared_ptr<const ServerShared> shared);

// The HTTP/2 front end; `initial` holds the bytes read so far (the preface at least).
asio::awaitable<void> serve_http2(std::shared_ptr<tcp::socket> socket, std::string initial,
                                  std::shared_ptr<const ServerShared> shared);

}  // namespace brivanta::net::detail
