// The HTTP/1.1 front end of the loopback server on Beast: one connection's requests in turn
// (pipelined ones too), each head and body read within its limits or its body drained, the
// handler called while a peek of the socket watches for the client going, the answer written in
// place (a streamed body chunked unless its length is declared), and the connection closed
// gracefully after its last answer.
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/http.hpp>

#include <algorithm>
#include <chrono>
#include <optional>

#include "net/loopback_session.h"
#include "support/text.h"

namespace brivanta::net::detail {

namespace beast = boost::beast;
namespace http = beast::http;
using namespace boost::asio::experimental::awaitable_operators;

namespace {

// ---------------------------------------------------------------------------------------------
// HTTP/1.1

enum class BodyRead { Complete, OverLimit, Late, Malformed, Failed };

// The answer to a request the parser refuses (its framing broken: two lengths, a length with
// chunked coding, a bad chunk, a NUL in a field), before the connection closes; none when the
// error is the connection's (the client has gone, a deadline closed it).
std::optional<unsigned> refusal_for(const beast::error_code& ec) {
  if (ec.category() != http::make_error_code(http::error::end_of_stream).category()) return std::nullopt;
  if (ec == http::error::end_of_stream || ec == http::error::partial_message) return std::nullopt;
  if (ec == http::error::header_limit) return 431;
  return 400;
}

// Reads the rest of the request body; keeps it in `keep` (when given) up to `limit` bytes. Each
// piece must arrive within `patience`, and the whole body by `deadline`; past it the connection
// is closed, or, when the request is `answered_anyway`, the body is Late.
asio::awaitable<BodyRead> read_body(Connection& connection, beast::flat_buffer& buffer,
                                    http::request_parser<http::buffer_body>& parser, std::string* keep, size_t limit,
                                    std::chrono::milliseconds patience, Connection::Clock::time_point deadline,
                                    bool answered_anyway) {
  tcp::socket& socket = connection.socket;
  const auto length = parser.content_length();
  std::vector<char> scratch(std::min<uint64_t>(16 * 1024, length ? std::max<uint64_t>(*length, 1) : 16 * 1024));
  size_t total = 0;
  connection.body_started();
  while (!parser.is_done()) {
    if (connection.body_late()) co_return BodyRead::Late;
    auto& body = parser.get().body();
    body.data = scratch.data();
    body.size = scratch.size();
    // What came with the head is parsed in place; a wait only for what has not arrived.
    beast::error_code ec;
    if (buffer.size() > 0) buffer.consume(parser.put(buffer.data(), ec));
    if (ec == http::error::need_more || ec == http::error::need_buffer) ec = {};
    if (ec) co_return refusal_for(ec) ? BodyRead::Malformed : BodyRead::Failed;
    if (parser.get().body().size == scratch.size() && !parser.is_done()) {
      connection.awaiting_body(std::min(deadline, Connection::Clock::now() + patience), answered_anyway);
      // Some at a time, so that what has arrived is counted as it comes.
      auto [read_ec, n] = co_await http::async_read_some(socket, buffer, parser, use_tuple);
      if (read_ec != http::error::need_buffer) ec = read_ec;
      if (connection.body_late()) co_return BodyRead::Late;
      if (ec) co_return refusal_for(ec) ? BodyRead::Malformed : BodyRead::Failed;
    }
    const size_t got = scratch.size() - parser.get().body().size;
    connection.body_received(got);
    total += got;
    if (total > limit) co_return BodyRead::OverLimit;
    if (keep) keep->append(scratch.data(), got);
  }
  co_return BodyRead::Complete;
}

template <class Message>
void copy_headers(Message& m, const Headers& headers) {
  for (const auto& [k, v] : headers) m.insert(k, v);
}

// Writes one response; false when the connection must be dropped at once (a write failed, or a
// streamed body failed and the client has to see an incomplete answer).
// Writes what the serializer holds, in place while the socket takes it: the header
// (`header_only`), or up to the end of the message or the end of the body piece it was given.
template <class Serializer>
asio::awaitable<beast::error_code> write_serialized(SocketWriter& writer, Serializer& sr, bool header_only) {
  if (header_only) sr.split(true);
  for (;;) {
    if (header_only ? sr.is_header_done() : sr.is_done()) co_return beast::error_code{};
    beast::error_code ec;
    const size_t n = http::write_some(writer.socket(), sr, ec);
    if (ec == http::error::need_buffer) co_return beast::error_code{};
    if (would_block(ec)) {
      ec = co_await writer.wait_writable();
      if (ec) co_return ec;
      continue;
    }
    if (ec) co_return ec;
    co_await writer.wrote(n);
  }
}

asio::awaitable<bool> write_response(SocketWriter& writer, LoopbackResponse response, bool head_request,
                                     bool keep_alive, unsigned version) {
  replace_if_unsendable(response);
  const bool no_body = answered_without_body(response.status, head_request);
  if (no_body || !response.stream) {
    http::response<http::string_body> res;
    res.version(version);
    res.result(response.status);
    copy_headers(res, response.headers);
    if (!no_body) {
      res.body() = std::move(response.body);
      res.content_length(res.body().size());
    }
    res.keep_alive(keep_alive);
    http::response_serializer<http::string_body> sr(res);
    const auto ec = co_await write_serialized(writer, sr, no_body);
    co_return !ec;
  }

  // A streamed body: chunked unless the handler declared its length (HTTP/1.0 has no chunks:
  // the body ends with the connection, which the caller then closes).
  const std::optional<uint64_t> length = declared_length(response.headers);
  http::response<http::buffer_body> res;
  res.version(version);
  res.result(response.status);
  copy_headers(res, response.headers);
  if (!length && version != 10) res.chunked(true);
  res.keep_alive(keep_alive);
  res.body().data = nullptr;
  res.body().more = true;
  http::response_serializer<http::buffer_body> sr(res);
  if (auto ec = co_await write_serialized(writer, sr, true); ec) co_return false;
  // A body of a known length needs no framing: its producer may write it to the client itself,
  // through a sink that takes nothing while the server writes what next() gave, and nothing once
  // the answer has ended, however it ends.
  ResponseBodySource& source = *response.stream;
  std::shared_ptr<SocketSink> sink;
  if (length && source.writes_to_sink()) sink = writer.body_sink(*length);
  if (sink) source.write_to(sink);
  struct ClosedAtEnd {
    SocketSink* sink;
    ~ClosedAtEnd() {
      if (sink) sink->close();
    }
  } const closed_at_end{sink.get()};
  uint64_t given = 0;  // bytes next() gave
  for (;;) {
    if (sink) sink->open(given);
    auto piece = co_await source.next();
    if (sink) sink->hold();
    const uint64_t sunk = sink ? sink->written() : 0;
    if (!piece) co_return false;
    if (!*piece) {
      if (length && given + sunk != *length) co_return false;
      break;
    }
    given += (*piece)->size();
    if (length && given + sunk > *length) co_return false;
    res.body().data = (*piece)->data();
    res.body().size = (*piece)->size();
    res.body().more = true;
    if (auto ec = co_await write_serialized(writer, sr, false); ec) co_return false;
    source.recycle(std::move(**piece));
  }
  res.body().data = nullptr;
  res.body().size = 0;
  res.body().more = false;
  const auto ec = co_await write_serialized(writer, sr, false);
  co_return !ec;
}

// Ends a connection after its last answer: no more sending, then a short wait for the client to
// close, reading and dropping what it still sends (a body left unread), so that the unread bytes
// do not turn into a reset that could swallow the answer.
asio::awaitable<void> close_gracefully(tcp::socket& socket) {
  static constexpr size_t DRAIN_BYTES = 1024 * 1024;
  beast::error_code ec;
  socket.shutdown(tcp::socket::shutdown_send, ec);
  asio::steady_timer timer(socket.get_executor());
  timer.expires_after(std::chrono::seconds(2));
  auto drain = [&]() -> asio::awaitable<void> {
    std::vector<char> scratch(16 * 1024);
    size_t total = 0;
    while (total <= DRAIN_BYTES) {
      auto [e, n] = co_await socket.async_read_some(asio::buffer(scratch), use_tuple);
      if (e) co_return;
      total += n;
    }
  };
  co_await (drain() || timer.async_wait(use_tuple));
  socket.close(ec);
}

// While a handler runs, watches for its client closing or resetting the connection, and then
// cancels the handler. A plain read of the socket rather than a task racing the handler: a
// request of a keep-alive connection costs it one read, which the next request reuses when it
// has not ended. Bytes the client sends meanwhile (a pipelined request) are left for the parser,
// and the watch then ends. On the connection's strand.
class DisconnectWatch {
 public:
  explicit DisconnectWatch(Connection& connection, const std::shared_ptr<tcp::socket>& socket)
      : connection_(connection), state_(std::make_shared<State>()) {
    state_->socket = socket;
  }
  DisconnectWatch(const DisconnectWatch&) = delete;
  DisconnectWatch& operator=(const DisconnectWatch&) = delete;
  ~DisconnectWatch() { state_->cancel = nullptr; }

  // The handler's response, or none when the client has gone first; the handler has ended then,
  // and so must the connection's task, which can await nothing more. The handler runs in the
  // connection's task, and its waits are cancelled through that task's cancellation slot: a
  // task of its own would cost every request a turn through the run time's queue.
  asio::awaitable<std::optional<LoopbackResponse>> answer(const ServerShared& shared, LoopbackRequest request) {
    state_->cancel = &connection_.cancel_task;
    state_->gone = false;
    ++state_->request;
    if (!state_->waiting) wait(state_);
    auto response = co_await call_handler(shared, std::move(request));
    state_->cancel = nullptr;
    if (state_->gone) co_return std::nullopt;
    co_return std::move(response);
  }

 private:
  struct State {
    std::weak_ptr<tcp::socket> socket;
    asio::cancellation_signal* cancel = nullptr;  // the connection's, while a handler runs
    bool waiting = false;
    bool gone = false;
    unsigned request = 0;  // the request whose handler runs or ran last
    unsigned watched = 0;  // the request the pending peek was started for
    char peeked = 0;
  };
  // A peek of one byte rather than a wait for readiness: it needs no change of the socket's
  // registration with the reactor, and tells data (a pipelined request) from the end.
  static void wait(const std::shared_ptr<State>& state) {
    const auto socket = state->socket.lock();
    if (!socket) return;
    state->waiting = true;
    state->watched = state->request;
    socket->async_receive(asio::buffer(&state->peeked, 1), tcp::socket::message_peek,
                          [state](const beast::error_code& ec, size_t) {
                            state->waiting = false;
                            if (ec == asio::error::operation_aborted) return;
                            if (!ec) {
                              // The bytes of the next request: that request's head may have been
                              // read and its handler started before this completion ran, when it
                              // found this peek still pending. It is watched from here, then.
                              if (state->cancel && state->watched != state->request) wait(state);
                              return;
                            }
                            if (!state->cancel) return;
                            state->gone = true;
                            state->cancel->emit(asio::cancellation_type::terminal);
                          });
  }

  Connection& connection_;
  std::shared_ptr<State> state_;
};

// Answers `status` with an empty body and "Connection: close", then ends the connection
// gracefully: the request cannot be answered, or the next one found where it ends.
asio::awaitable<void> refuse(SocketWriter& writer, Connection& connection, const ServerOptions& options,
                             unsigned status, unsigned version, bool head_request = false) {
  (void)co_await write_response(writer, LoopbackResponse::empty(status), head_request, false, version);
  connection.idle_for(options.idle_timeout);
  co_await close_gracefully(connection.socket);
}

LoopbackRequest head_of(const http::request<http::buffer_body>& m) {
  LoopbackRequest r;
  r.method = std::string(m.method_string());
  r.target = std::string(m.target());
  r.http_version = m.version() == 10 ? 10 : 11;
  for (const auto& f : m) {
    r.headers.emplace_back(ascii_lower(f.name_string()), std::string(f.value()));
  }
  return r;
}

}  // namespace

asio::awaitable<void> serve_http1(std::shared_ptr<Connection> connection, beast::flat_buffer buffer,
                                  std::shared_ptr<const ServerShared> shared) {
  const ServerOptions& options = shared->options;
  // The socket lives as long as its connection.
  std::shared_ptr<tcp::socket> socket(connection, &connection->socket);
  SocketWriter writer(*connection, options.write_timeout, true);
  std::optional<DisconnectWatch> disconnect;
  if (options.cancel_on_disconnect) disconnect.emplace(*connection, socket);
  size_t pipelined = 0;  // requests in a row sent before the answer to the one before was out
  // The first head's deadline runs since the connection opened; each later one is the idle time.
  bool first = true;
  for (;;) {
    if (!first) connection->idle_for(options.idle_timeout);
    first = false;
    http::request_parser<http::buffer_body> parser;
    parser.header_limit(static_cast<std::uint32_t>(std::min<size_t>(options.header_limit, UINT32_MAX)));
    parser.body_limit(boost::none);  // counted here, against the limit that applies
    if (auto [ec, n] = co_await http::async_read_header(*socket, buffer, parser, use_tuple); ec) {
      if (const auto status = refusal_for(ec)) co_await refuse(writer, *connection, options, *status, 11);
      break;
    }
    connection->busy();

    LoopbackRequest request = head_of(parser.get());
    const bool head_request = request.method == "HEAD";
    const unsigned version = parser.get().version() == 10 ? 10 : 11;
    bool keep_alive = parser.get().keep_alive();
    if (pipelined >= options.max_pipelined) keep_alive = false;
    // Two Host fields leave the request's authority in doubt: refused, and the connection ends.
    if (parser.get().count(http::field::host) > 1) {
      co_await refuse(writer, *connection, options, 400, version, head_request);
      co_return;
    }
    const bool expects_continue = equals_ignore_ascii_case(parser.get()[http::field::expect], "100-continue");
    const bool wanted = options.wants_body && options.wants_body(request);
    bool too_large = false;
    if (!parser.is_done()) {
      const auto length = parser.content_length();
      if (!wanted && (expects_continue || (length && *length > options.drain_limit))) {
        // Not worth waiting for (or, with "Expect: 100-continue", held back until the client is
        // told to send it, which it never will be): answered unread, and the connection cannot
        // carry another request.
        keep_alive = false;
      } else {
        if (expects_continue) {
          static constexpr std::string_view CONTINUE = "HTTP/1.1 100 Continue\r\n\r\n";
          if (auto [ec, n] = co_await asio::async_write(*socket, asio::buffer(CONTINUE), use_tuple); ec) break;
        }
        // One bound for the whole body, not for each piece: a client that trickles it in holds
        // the connection no longer than that.
        const auto deadline = Connection::Clock::now() + (wanted ? options.body_timeout : options.drain_timeout);
        auto read = co_await read_body(*connection, buffer, parser, wanted ? &request.body : nullptr,
                                       wanted ? options.body_limit : options.drain_limit, options.idle_timeout,
                                       deadline, !wanted);
        connection->busy();
        if (read == BodyRead::Malformed) {
          co_await refuse(writer, *connection, options, 400, version, head_request);
          co_return;
        }
        if (read == BodyRead::Failed) break;
        if (read != BodyRead::Complete) {
          keep_alive = false;
          too_large = wanted && read == BodyRead::OverLimit;
          request.body.clear();
        }
      }
    }

    auto outcome = answer_at_once(*shared, request, too_large);
    if (!outcome) {
      auto answered = answer_request(*shared, std::move(request),
                                     [&](LoopbackRequest r) { return disconnect->answer(*shared, std::move(r)); });
      outcome = co_await std::move(answered);
    }
    if (!outcome) break;
    LoopbackResponse response = std::move(*outcome);
    if (version == 10 && response.stream && !head_request && !declared_length(response.headers)) keep_alive = false;
    if (!co_await write_response(writer, std::move(response), head_request, keep_alive, version)) break;
    // The next request is pipelined when its bytes came in with this one's (they were sent
    // before this answer). Bytes still in the socket may be either: they keep the count as it is.
    beast::error_code available_ec;
    if (buffer.size() > 0) {
      ++pipelined;
    } else if (pipelined > 0 && socket->available(available_ec) == 0) {
      pipelined = 0;
    }
    if (!keep_alive) {
      // Its answer is out: a newer connection may take its place.
      connection->idle_for(options.idle_timeout);
      co_await close_gracefully(*socket);
      co_return;
    }
  }
  beast::error_code ec;
  socket->close(ec);
}

}  // namespace brivanta::net::detail
