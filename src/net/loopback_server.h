// The loopback HTTP server of the local endpoints (the WebDAV drive, the IPC endpoint).
//
// It listens on 127.0.0.1 only, on a port the system picks, and speaks HTTP/1.1 with keep-alive
// and cleartext HTTP/2 with prior knowledge on the same port: a connection that opens with the
// HTTP/2 preface is served by nghttp2, every other by Beast. Each connection is one task on a
// strand of its own; the streams of an HTTP/2 connection run as tasks of their own on it.
//
// Requests reach a handler as transport-free values, and the handler's response is what the
// front end sends, so both protocols share one handler and tests call it without sockets:
//
//   auto server = LoopbackServer::bind(executor, [](LoopbackRequest r) -> asio::awaitable<LoopbackResponse> {
//     co_return LoopbackResponse::text(200, "hello");
//   });
//   uint16_t port = (*server)->port();
//   co_await (*server)->run();  // accepts until stop() or a fatal error
//
// Request bodies are read only when `ServerOptions::wants_body` says so for the request's head.
// Over HTTP/1.1 a body nobody wants is dropped, keeping the connection, only when all of it
// arrives within one bound (`drain_limit`, `drain_timeout`); any other is answered without being
// read, with "Connection: close", so the next request of a keep-alive connection is never parsed
// out of an unread body. A request whose framing the parser refuses (a length with chunked coding,
// two lengths, a bad chunk size, a NUL in a field) is answered 400 (a head past `header_limit`:
// 431) with "Connection: close" before its connection ends. Over HTTP/2 the handler runs once the request has ended,
// and a body it does not read is dropped frame by frame as it arrives. A streamed response body that fails midway ends
// the answer as an error: no final chunk and a closed connection (HTTP/1.1), RST_STREAM
// (HTTP/2); never a short body that looks complete.
//
// Limits stand against clients that hold connections open: a new connection must send its first
// request head (or the HTTP/2 preface) within `head_timeout`; a connection with no request in
// progress is closed after `idle_timeout` (never one whose request waits for its answer); and at
// `max_connections` a new connection closes the one that has been idle longest, else the one
// whose request body arrives the slowest, else the one stalled longest: whose client has left an
// answer unread (taken nothing of it for the longest time), or (HTTP/2) whose streams only wait,
// for their turn or for the client's window; or, when every open connection has a request being
// answered and reads its answers, is closed itself. A wanted request body must arrive whole
// within `body_timeout`. An answer whose client takes nothing for `write_timeout` closes its
// connection; a client that reads slowly but steadily (a byte at least every `write_timeout`) is
// never cut, however long its answer takes.
//
// Over HTTP/2 memory is bounded per connection and for the whole server: the streams a
// connection may open (`h2_max_streams`, advertised), the streams answered at once
// (`h2_max_answering`, and `server_max_answering` over all connections; later ones wait their
// turn, connection by connection), the response bytes queued for sending
// (`h2_connection_buffer`, `server_buffer`), and the request header bytes held for streams not yet
// ended (`h2_header_budget`). A server-wide place is held while a handler runs or a body is drawn:
// an answer that waits for its client (its window, or its socket to drain) gives its place back,
// and takes one again before it draws more, so that clients granting no window cannot keep the
// others waiting. A stream whose answer the client gives no window for `h2_stall_timeout` (the
// time runs only while its window or the connection's is closed, and starts again when one
// opens), or whose request has not ended, or whose handler has not started (it waits for its
// turn), within `h2_request_timeout` of its first HEADERS, is reset; PING and SETTINGS frames do
// not count as activity for the idle time, and empty DATA frames past a burst are a flood that
// ends the connection.
#pragma once
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/http_client.h"

namespace brivanta::net {

struct LoopbackRequest {
  std::string method;  // as sent, case kept
  std::string target;  // request target (HTTP/2: ":path")
  // Header fields in the order received, names in lower case. HTTP/2's ":authority" is kept
  // under that name; the other pseudo-headers become method and target.
  Headers headers;
  std::string body;       // filled only when the server was asked to read it
  int http_version = 11;  // 10, 11 or 20

  // The first value of a header; `name` in lower case.
  const std::string* header(std::string_view name) const;
};

// Where a body's producer on a thread of its own writes the body to the client itself
// (ResponseBodySource::write_to). The server's: it writes to the client's socket without ever
// waiting, takes nothing while the server writes the pieces next() gave, stops for good when the
// answer ends, and counts what it wrote, which the server's watch of a client that takes nothing
// sees as that client's progress. Any thread.
class BodySink {
 public:
  virtual ~BodySink() = default;
  // The bytes of `bytes` the client's socket took at once: all, a part, or none (the socket is
  // full, the server writes now, the answer has ended, or `bytes` would take the body past its
  // declared length, which the server's own count then fails); none at all when the connection
  // has failed.
  virtual std::optional<size_t> write_some(std::string_view bytes) = 0;
};

// A response body produced piece by piece (a download passed on as it arrives).
class ResponseBodySource {
 public:
  virtual ~ResponseBodySource() = default;
  // The next piece (never empty), none at the clean end, or an error: the answer then ends
  // early and the client sees a failed transfer (as it does when next() throws, which is a fault
  // of the program's own: `ServerOptions::on_failure`). Destroying the source before its end
  // tells its producer to stop.
  virtual boost::asio::awaitable<std::expected<std::optional<std::string>, std::string>> next() = 0;
  // The client has gone: a pending or later next() may answer an error at once. Called on the
  // executor that awaits next().
  virtual void cancel() {}
  // A piece that next() gave, handed back once the server is done with it, so that its storage
  // can hold a later piece. Called on the executor that awaits next().
  virtual void recycle(std::string /*piece*/) {}

  // A producer on a thread of its own may write the body to the client itself instead of handing
  // each piece to the server's task (no copy into a piece, no wake-up per piece). Over HTTP/1.1,
  // for a body of a declared length, once the head is out, the server hands such a source a sink
  // (write_to). The source may write body bytes there, but only while every piece next() gave has
  // been written (a call of next() says so for the pieces before it); bytes written there are
  // never given by next().
  virtual bool writes_to_sink() const { return false; }
  virtual void write_to(std::shared_ptr<BodySink> /*sink*/) {}
};

struct LoopbackResponse {
  unsigned status = 200;
  // Header fields in order, names as written. The server adds only framing: Content-Length
  // for a held body (never for HEAD, 1xx, 204 or 304), chunked coding for a streamed body
  // without a "Content-Length" of its own (HTTP/1.1).
  Headers headers;
  std::string body;
  // When set, the body is taken from here instead of `body`. A "Content-Length" header given
  // with it is sent as is, and the body must deliver exactly that many bytes.
  std::unique_ptr<ResponseBodySource> stream;

  static LoopbackResponse empty(unsigned status) { return LoopbackResponse{status, {}, {}, nullptr}; }
};

// A header field the server can send: a token name and a value without CR, LF or NUL. A
// response with any other field is answered 500 with an empty body instead.
bool header_field_sendable(std::string_view name, std::string_view value);

using LoopbackHandler = std::function<boost::asio::awaitable<LoopbackResponse>(LoopbackRequest)>;
// Answers at once the requests it can answer without waiting for anything (none: the request goes
// to the handler), with a body held whole. Called where the handler would be, with the same
// request, on the connection's task; it must not block. Such an answer costs no task of its own,
// nor (HTTP/1.1) a watch of its client while it is made.
using LoopbackAtOnceHandler = std::function<std::optional<LoopbackResponse>(const LoopbackRequest&)>;

struct ServerOptions {
  // Tried before the handler for every request (see LoopbackAtOnceHandler); empty: never.
  LoopbackAtOnceHandler answer_at_once;
  // Reads the body of requests whose head (method, target, headers) it accepts; empty: never.
  std::function<bool(const LoopbackRequest& head)> wants_body;
  size_t body_limit = 64 * 1024 * 1024;  // a wanted body larger than this is answered 413
  // HTTP/1.1: a wanted body must have arrived whole within this time of its head (over HTTP/2,
  // `h2_request_timeout` bounds the whole request).
  std::chrono::milliseconds body_timeout{30'000};
  // HTTP/1.1: a body nobody wants is read and dropped, and the connection kept for the next
  // request, when it is at most `drain_limit` bytes and all of it has arrived within
  // `drain_timeout` of its head; any other is answered without waiting for it, with
  // "Connection: close", and the connection closed once the answer is out.
  size_t drain_limit = 64 * 1024;
  std::chrono::milliseconds drain_timeout{2'000};
  size_t header_limit = 64 * 1024;
  // The answer to a wanted body larger than `body_limit`; empty: 413 with an empty body.
  std::function<LoopbackResponse()> too_large;
  // A handler still running when its client goes away (the connection ends, or over HTTP/2 its
  // stream is reset) is cancelled: what it awaits completes with operation_aborted (a further
  // wait throws), and its answer is dropped. Off: every handler runs to its end.
  bool cancel_on_disconnect = false;
  // A new connection's first request head (HTTP/1.1) or connection preface (HTTP/2) must have
  // arrived within this time.
  std::chrono::milliseconds head_timeout{15'000};
  // A connection without a request in progress (between HTTP/1.1 requests, while a request body
  // trickles in, over HTTP/2 while no handler runs) is closed when nothing arrives for this long.
  std::chrono::milliseconds idle_timeout{60'000};
  // Connections open at once, at most.
  std::size_t max_connections = 256;
  // Where the server's own faults go, a line each without prefix or line feed: a handler that
  // throws ("request handler failed: …", its client answered 500; "answer at once failed: …" for
  // `answer_at_once`), and an exception out of the
  // protocol code that ends a connection or an HTTP/2 answer. What a client does is no fault
  // and says nothing: a reset, the end of its stream, a time-out, a request the parser refuses,
  // a client that leaves while its handler runs (the handler's abort included). Since a client
  // may set a fault off at will, a kind is reported at most once a minute (FailureReports).
  // Called on a connection's strand, from any thread. Empty: the faults go unreported.
  std::function<void(const std::string& line)> on_failure;
  // An answer whose client takes no byte for this long closes its connection (HTTP/1.1 and
  // HTTP/2): the client has stopped reading. Progress is the socket taking bytes or having bytes
  // acknowledged, looked at four times a time-out and at least every 10 s: such a client is cut
  // at most a look after the time-out. On loopback a steady slow reader's system may acknowledge nothing for two
  // minutes (it opens its receive window again only once much of its buffer is free), so the drive's default is at
  // least twice the longest such gap measured (bench/servers prints it), and still closes a client that reads nothing
  // within five minutes.
  std::chrono::milliseconds write_timeout{270'000};
  // HTTP/1.1: requests answered in a row that the client sent before reading the answer to the
  // one before (pipelined); the last of them is answered with "Connection: close".
  std::size_t max_pipelined = 32;

  // HTTP/2. Streams open at once on a connection (SETTINGS_MAX_CONCURRENT_STREAMS).
  std::uint32_t h2_max_streams = 32;
  // Streams of a connection whose handler runs or whose answer is being sent, at once; the
  // others wait for one of them to end before their handler starts.
  std::size_t h2_max_answering = 8;
  // Streams answered at once over all connections together (a handler running or a body being
  // drawn); the others wait, each connection in turn, for one to end or to wait for its client.
  // As many streamed answers may wait for their clients besides, holding their bodies' producers;
  // past that the one that has waited longest is reset.
  std::size_t server_max_answering = 64;
  // Response bytes queued for sending on one connection, and on all of them together, before a
  // streamed body waits for room (a piece in hand may pass it by one piece).
  std::size_t h2_connection_buffer = 4 * 1024 * 1024;
  std::size_t server_buffer = 64 * 1024 * 1024;
  // Request header bytes held (names, values and their bookkeeping) for the streams of one
  // connection; a stream whose headers pass it is reset. `header_limit` is the limit of one
  // stream and is advertised as SETTINGS_MAX_HEADER_LIST_SIZE.
  std::size_t h2_header_budget = 256 * 1024;
  // A stream's request must have ended (END_STREAM), and its handler started, within this time of
  // its first HEADERS; a stream still waiting for its turn then is refused (REFUSED_STREAM).
  std::chrono::milliseconds h2_request_timeout{30'000};
  // A stream with answer bytes queued that the client's flow control lets none of go out for
  // this long (its window or the connection's closed all that time) is reset, and its body's
  // producer is cancelled. A socket that drains slowly does not count: `write_timeout` judges it.
  // A slow reader's client may hold a window shut for long (at 1 kB/s with the default 65,535
  // bytes, updated at half, about 32 s): the drive's default follows the write time-out's rule.
  std::chrono::milliseconds h2_stall_timeout{270'000};
};

// What a server holds at one moment (tests and diagnostics).
struct ServerStats {
  std::size_t connections = 0;           // open connections
  std::size_t response_bytes = 0;        // HTTP/2 response bytes queued for sending
  std::size_t request_header_bytes = 0;  // HTTP/2 request header bytes held
  std::size_t answering = 0;             // HTTP/2 streams answered at once (all connections)
  std::size_t most_answering = 0;        // the most of them at once since the server started
  std::size_t in_line = 0;               // HTTP/2 connections waiting in line for one of them
  // HTTP/2 streamed answers waiting for their clients without a slot, their producers held.
  std::size_t parked = 0;
  // Streamed answers the server draws no more of until their client reads: their connection's
  // socket takes nothing, and what they have queued waits for it.
  std::size_t held_back = 0;
  // HTTP/1.1 request body bytes received so far by the requests whose bodies are being read.
  std::uint64_t request_body_bytes = 0;
};

class LoopbackServer : public std::enable_shared_from_this<LoopbackServer> {
 public:
  // Binds 127.0.0.1 on a port the system picks; the error is the listener's text.
  static std::expected<std::shared_ptr<LoopbackServer>, std::string> bind(boost::asio::any_io_executor executor,
                                                                          LoopbackHandler handler,
                                                                          ServerOptions options = {});
  // The same, serving each accepted connection on one of `executors` (not empty), dealt out in
  // turn: a connection run on a thread of its own context does all its work there, and wakes no
  // other thread. The listener runs on the first.
  static std::expected<std::shared_ptr<LoopbackServer>, std::string> bind(
      std::vector<boost::asio::any_io_executor> executors, LoopbackHandler handler, ServerOptions options = {});
  ~LoopbackServer();

  uint16_t port() const { return port_; }

  // Accepts connections, each served by its own task, until stop() (answers nothing) or a
  // fatal error of the listener (answers its text).
  boost::asio::awaitable<std::optional<std::string>> run();

  // Closes the listener and every open connection (tests; the program's servers never stop).
  // The answer becomes ready once run() has returned and every connection's task has ended,
  // with the handlers it ran (a handler that does not stop when its client goes runs to its
  // end first); every call answers the same. Waited for on a thread of its own, never on one
  // that runs the server's executor.
  std::shared_future<void> stop();

  ServerStats stats() const;

  struct Impl;

 private:
  explicit LoopbackServer(std::unique_ptr<Impl> impl, uint16_t port);
  std::unique_ptr<Impl> impl_;
  uint16_t port_;
};

}  // namespace brivanta::net
