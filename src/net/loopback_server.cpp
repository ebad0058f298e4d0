#include "net/loopback_server.h"

#include <fcntl.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/http.hpp>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <exception>
#include <future>
#include <list>
#include <memory>
#include <mutex>
#include <optional>

#include "net/loopback_session.h"
#include "support/text.h"

namespace brivanta::net {

namespace beast = boost::beast;
namespace http = beast::http;
using detail::tcp;
using namespace boost::asio::experimental::awaitable_operators;

const std::string* LoopbackRequest::header(std::string_view name) const {
  for (const auto& [k, v] : headers) {
    if (k == name) return &v;
  }
  return nullptr;
}

namespace detail {

asio::awaitable<LoopbackResponse> call_handler(const ServerShared& shared, LoopbackRequest request) {
  try {
    co_return co_await shared.handler(std::move(request));
  } catch (...) {
  }
  co_return LoopbackResponse::empty(500);
}

asio::awaitable<std::optional<LoopbackResponse>> call_handler_until(const ServerShared& shared, LoopbackRequest request,
                                                                    asio::awaitable<void> gone) {
  auto answer = call_handler(shared, std::move(request));
  auto first = std::move(answer) || std::move(gone);
  auto outcome = co_await std::move(first);
  if (outcome.index() != 0) co_return std::nullopt;
  co_return std::move(std::get<0>(outcome));
}

bool AnswerSlots::take_or_wait(Grant grant) {
  const std::lock_guard lock(mutex_);
  // Those in line go first: a connection whose answer has just ended takes its place behind them.
  if (used_ < limit_ && line_.empty()) {
    most_ = std::max(most_, ++used_);
    return true;
  }
  line_.push_back(std::move(grant));
  return false;
}

void AnswerSlots::give_back() {
  for (;;) {
    Grant next;
    {
      const std::lock_guard lock(mutex_);
      if (line_.empty()) {
        --used_;
        return;
      }
      next = std::move(line_.front());
      line_.pop_front();
    }
    // The slot passes on as it is; a waiter that has gone leaves it to the next in line.
    if (next()) return;
  }
}

size_t AnswerSlots::in_use() const {
  const std::lock_guard lock(mutex_);
  return used_;
}

size_t AnswerSlots::most_in_use() const {
  const std::lock_guard lock(mutex_);
  return most_;
}

LoopbackResponse too_large_response(const ServerOptions& options) {
  if (options.too_large) return options.too_large();
  return LoopbackResponse::empty(413);
}

}  // namespace detail

bool header_field_sendable(std::string_view name, std::string_view value) {
  if (name.empty()) return false;
  for (char c : name) {
    const auto u = static_cast<unsigned char>(c);
    const bool token = std::isalnum(u) || std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
    if (!token) return false;
  }
  for (char c : value) {
    if (c == '\r' || c == '\n' || c == '\0') return false;
  }
  return true;
}

namespace detail {

void replace_if_unsendable(LoopbackResponse& response) {
  bool ok = response.status >= 100 && response.status <= 999;
  for (const auto& [k, v] : response.headers) ok = ok && header_field_sendable(k, v);
  if (!ok) response = LoopbackResponse::empty(500);
}

std::optional<uint64_t> declared_length(const Headers& headers) {
  for (const auto& [k, v] : headers) {
    if (!equals_ignore_ascii_case(k, "content-length")) continue;
    if (v.size() > 20) return std::nullopt;
    return parse_decimal(v);
  }
  return std::nullopt;
}

asio::awaitable<void> Signal::wait_until(asio::steady_timer::time_point deadline) {
  if (pending_) {
    pending_ = false;
    co_return;
  }
  waiting_ = true;
  timer_.expires_at(deadline);
  co_await timer_.async_wait(use_tuple);
  waiting_ = false;
  pending_ = false;
}

void Signal::notify() {
  pending_ = true;
  if (waiting_) timer_.cancel();
}

void Connection::idle_for(std::chrono::milliseconds timeout) {
  const auto now = Clock::now();
  idle_since_.store(now.time_since_epoch().count(), std::memory_order_relaxed);
  set_deadline(now + timeout);
}

void Connection::busy() {
  idle_since_.store(IDLE_NEVER, std::memory_order_relaxed);
  body_since_.store(IDLE_NEVER, std::memory_order_relaxed);
  cancel_when_late_ = false;
  set_deadline(Clock::time_point::max());
}

void Connection::body_started() {
  body_bytes_.store(0, std::memory_order_relaxed);
  body_since_.store(Clock::now().time_since_epoch().count(), std::memory_order_relaxed);
  body_late_ = false;
}

void Connection::awaiting_body(Clock::time_point deadline, bool answered_anyway) {
  cancel_when_late_ = answered_anyway;
  set_deadline(deadline);
}

void Connection::set_deadline(Clock::time_point deadline) {
  // A later deadline waits for the timer to come due (the watch then sets it again), so that a
  // connection moving between requests changes no timer: only an earlier one is set at once.
  due_ = deadline;
  if (deadline < deadline_.expiry()) deadline_.expires_at(deadline);
}

uint64_t Connection::body_bytes() const {
  if (body_since_.load(std::memory_order_relaxed) == IDLE_NEVER) return 0;
  return body_bytes_.load(std::memory_order_relaxed);
}

std::optional<double> Connection::body_rate(Clock::time_point now) const {
  const Clock::rep since = body_since_.load(std::memory_order_relaxed);
  if (since == IDLE_NEVER) return std::nullopt;
  const auto took = std::max<Clock::duration>(now - Clock::time_point(Clock::duration(since)), std::chrono::seconds(1));
  return static_cast<double>(body_bytes_.load(std::memory_order_relaxed)) / std::chrono::duration<double>(took).count();
}

std::optional<Connection::Clock::time_point> Connection::idle_since() const {
  const Clock::rep since = idle_since_.load(std::memory_order_relaxed);
  if (since == IDLE_NEVER) return std::nullopt;
  return Clock::time_point(Clock::duration(since));
}

std::optional<Connection::Clock::time_point> Connection::unread_since() const {
  const Clock::rep since = unread_since_.load(std::memory_order_relaxed);
  if (since == IDLE_NEVER) return std::nullopt;
  return Clock::time_point(Clock::duration(since));
}

void Connection::write_blocked(bool blocked) {
  unread_since_.store(blocked ? Clock::now().time_since_epoch().count() : IDLE_NEVER, std::memory_order_relaxed);
}

void Connection::close_soon(const std::shared_ptr<Connection>& connection) {
  connection->closing_.store(true, std::memory_order_relaxed);
  asio::post(connection->socket.get_executor(), [connection] { connection->close_socket(); });
}

void Connection::close_socket() {
  beast::error_code ec;
  socket.shutdown(tcp::socket::shutdown_both, ec);
  socket.close(ec);
}

asio::awaitable<void> Connection::watch(std::shared_ptr<Connection> connection, std::shared_ptr<const void> owner) {
  (void)owner;  // kept in the frame until the watch ends
  // An earlier deadline ends the wait early; a later one is set again when the timer is due.
  while (!connection->finished_) {
    co_await connection->deadline_.async_wait(use_tuple);
    if (connection->finished_) break;
    const auto now = Clock::now();
    if (connection->deadline_.expiry() > now) continue;
    if (connection->due_ > now) {
      connection->deadline_.expires_at(connection->due_);
      continue;
    }
    if (connection->cancel_when_late_) {
      // The request is answered without the rest of its body.
      connection->cancel_when_late_ = false;
      connection->body_late_ = true;
      connection->due_ = Clock::time_point::max();
      connection->deadline_.expires_at(Clock::time_point::max());
      beast::error_code ec;
      connection->socket.cancel(ec);
      continue;
    }
    connection->close_socket();
    break;
  }
}

void Connection::finish() {
  finished_ = true;
  deadline_.cancel();
}

bool would_block(const beast::error_code& ec) {
  return ec == asio::error::would_block || ec == asio::error::try_again;
}

SocketWriter::SocketWriter(Connection& connection, std::chrono::milliseconds timeout, bool carries_body)
    : connection_(connection),
      socket_(connection.socket),
      watch_(std::make_shared<WriteWatch>(connection, connection.socket)),
      timeout_(timeout),
      carries_body_(carries_body) {
  // Only this writer's own writes use the flag: it makes them answer would_block instead of
  // blocking the thread; asynchronous operations are unaffected.
  beast::error_code ec;
  socket_.non_blocking(true, ec);
}

SocketWriter::~SocketWriter() {
  watch_->alive = false;
  watch_->timer.cancel();
}

// Runs on the socket's strand, as the writer does.
void SocketWriter::arm(const std::shared_ptr<WriteWatch>& watch, std::chrono::milliseconds timeout) {
  watch->armed = true;
  watch->timer.expires_after(timeout);
  watch->timer.async_wait([watch, timeout](const beast::error_code&) {
    watch->armed = false;
    if (!watch->alive || !watch->blocked) return;
    if (look(*watch)) return arm(watch, timeout);
    watch->timed_out = true;
    beast::error_code ec;
    watch->socket.cancel(ec);
  });
}

bool SocketWriter::look(WriteWatch& watch) {
  // Bytes written but not yet acknowledged. The acknowledged count may be off by bytes written
  // past this writer (an interim answer): a constant offset, which a comparison does not see.
  int unacked = 0;
  std::optional<int64_t> acked;
  if (::ioctl(watch.socket.native_handle(), SIOCOUTQ, &unacked) == 0) {
    acked = static_cast<int64_t>(watch.written) - unacked;
  }
  const bool first = !watch.looked;
  const bool moved =
      watch.written != watch.looked_written || (acked && watch.looked_acked && *acked != *watch.looked_acked);
  watch.looked = true;
  watch.looked_written = watch.written;
  watch.looked_acked = acked;
  if (moved) watch.connection.write_blocked(true);
  return first || moved;
}

asio::awaitable<beast::error_code> SocketWriter::wait_writable() {
  since_yield_ = 0;
  connection_.write_blocked(true);
  watch_->blocked = true;
  if (!watch_->armed) {
    watch_->looked = false;
    watch_->looked_written = watch_->written;
    watch_->looked_acked.reset();
    arm(watch_, timeout_);
  }
  std::optional<Connection::BodyWait> body;
  if (carries_body_) body.emplace(connection_);
  auto [ec] = co_await socket_.async_wait(tcp::socket::wait_write, use_tuple);
  body.reset();
  watch_->blocked = false;
  connection_.write_blocked(false);
  if (watch_->timed_out) co_return beast::error_code(asio::error::timed_out);
  co_return ec;
}

asio::awaitable<void> SocketWriter::wrote(size_t n) {
  watch_->written += n;
  since_yield_ += n;
  if (since_yield_ < YIELD_AFTER) co_return;
  since_yield_ = 0;
  co_await asio::post(socket_.get_executor(), asio::use_awaitable);
}

namespace {

// ---------------------------------------------------------------------------------------------
// HTTP/1.1

enum class BodyRead { Complete, OverLimit, Late, Failed };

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
    if (ec) co_return BodyRead::Failed;
    if (parser.get().body().size == scratch.size() && !parser.is_done()) {
      connection.awaiting_body(std::min(deadline, Connection::Clock::now() + patience), answered_anyway);
      // Some at a time, so that what has arrived is counted as it comes.
      auto [read_ec, n] = co_await http::async_read_some(socket, buffer, parser, use_tuple);
      if (read_ec != http::error::need_buffer) ec = read_ec;
      if (connection.body_late()) co_return BodyRead::Late;
      if (ec) co_return BodyRead::Failed;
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

bool bodiless_status(unsigned status) {
  return status < 200 || status == 204 || status == 304;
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
  const bool no_body = head_request || bodiless_status(response.status);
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
  // A body of a known length needs no framing: its producer may write it to the socket itself.
  ResponseBodySource& source = *response.stream;
  bool direct = false;
  if (length && source.writes_directly()) {
    const int fd = ::fcntl(writer.socket().native_handle(), F_DUPFD_CLOEXEC, 0);
    direct = fd >= 0;
    if (direct) source.write_directly(fd, *length);
  }
  uint64_t given = 0;    // bytes next() gave
  uint64_t counted = 0;  // bytes the source wrote itself, as the writer knows them
  for (;;) {
    auto piece = co_await source.next();
    // The source writes no more while the server writes what it gave: the writer's count of the
    // socket's bytes is whole for every wait for room.
    if (direct) {
      const uint64_t now = source.written_directly();
      writer.wrote_elsewhere(now - counted);
      counted = now;
    }
    if (!piece) co_return false;
    if (!*piece) {
      if (length && given + source.written_directly() != *length) co_return false;
      break;
    }
    given += (*piece)->size();
    if (length && given + source.written_directly() > *length) co_return false;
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
  explicit DisconnectWatch(Connection& connection) : connection_(connection), state_(std::make_shared<State>()) {}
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
    if (!state_->waiting) wait(state_, connection_.socket);
    auto response = co_await call_handler(shared, std::move(request));
    state_->cancel = nullptr;
    if (state_->gone) co_return std::nullopt;
    co_return std::move(response);
  }

 private:
  struct State {
    asio::cancellation_signal* cancel = nullptr;  // the connection's, while a handler runs
    bool waiting = false;
    bool gone = false;
    char peeked = 0;
  };
  // A peek of one byte rather than a wait for readiness: it needs no change of the socket's
  // registration with the reactor, and tells data (a pipelined request) from the end.
  static void wait(const std::shared_ptr<State>& state, tcp::socket& socket) {
    state->waiting = true;
    socket.async_receive(asio::buffer(&state->peeked, 1), tcp::socket::message_peek,
                         [state](const beast::error_code& ec, size_t) {
                           state->waiting = false;
                           if (!ec || ec == asio::error::operation_aborted || !state->cancel) return;
                           state->gone = true;
                           state->cancel->emit(asio::cancellation_type::terminal);
                         });
  }

  Connection& connection_;
  std::shared_ptr<State> state_;
};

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
  if (options.cancel_on_disconnect) disconnect.emplace(*connection);
  size_t pipelined = 0;  // requests in a row sent before the answer to the one before was out
  // The first head's deadline runs since the connection opened; each later one is the idle time.
  bool first = true;
  for (;;) {
    if (!first) connection->idle_for(options.idle_timeout);
    first = false;
    http::request_parser<http::buffer_body> parser;
    parser.header_limit(static_cast<std::uint32_t>(std::min<size_t>(options.header_limit, UINT32_MAX)));
    parser.body_limit(boost::none);  // counted here, against the limit that applies
    if (auto [ec, n] = co_await http::async_read_header(*socket, buffer, parser, use_tuple); ec) break;
    connection->busy();

    LoopbackRequest request = head_of(parser.get());
    const bool head_request = request.method == "HEAD";
    const unsigned version = parser.get().version() == 10 ? 10 : 11;
    bool keep_alive = parser.get().keep_alive();
    if (pipelined >= options.max_pipelined) keep_alive = false;
    // Two Host fields leave the request's authority in doubt: refused, and the connection ends.
    if (parser.get().count(http::field::host) > 1) {
      (void)co_await write_response(writer, LoopbackResponse::empty(400), head_request, false, version);
      connection->idle_for(options.idle_timeout);
      co_await close_gracefully(*socket);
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
        if (read == BodyRead::Failed) break;
        if (read != BodyRead::Complete) {
          keep_alive = false;
          too_large = wanted && read == BodyRead::OverLimit;
          request.body.clear();
        }
      }
    }

    // (No co_await inside a conditional expression: g++ 12 miscompiles that.)
    LoopbackResponse response;
    if (too_large) {
      response = too_large_response(options);
    } else if (disconnect) {
      auto answered = disconnect->answer(*shared, std::move(request));
      auto outcome = co_await std::move(answered);
      if (!outcome) break;
      response = std::move(*outcome);
    } else {
      response = co_await call_handler(*shared, std::move(request));
    }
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

}  // namespace detail

// ---------------------------------------------------------------------------------------------
// Listener

namespace detail {

// The open connections of one server, each entered when accepted and removed when its task ends.
class ConnectionTable {
 public:
  explicit ConnectionTable(size_t max) : max_(std::max<size_t>(max, 1)) {}

  // Enters `connection`. At the cap, the connection idle longest is closed to make room, else
  // the one whose request body arrives the slowest, else the one whose answer is left unread
  // longest; when every open connection has a request in progress, false (the new one is not
  // entered).
  bool admit(const std::shared_ptr<Connection>& connection) {
    std::lock_guard lock(mutex_);
    if (stopped_) return false;
    size_t counted = 0;
    std::shared_ptr<Connection> idlest, unread, slowest;
    std::optional<Connection::Clock::time_point> idlest_since, unread_since;
    std::optional<double> slowest_rate;
    const auto now = Connection::Clock::now();
    for (const auto& c : open_) {
      if (c->closing()) continue;  // already on its way out
      ++counted;
      const auto rate = c->body_rate(now);
      if (rate && (!slowest_rate || *rate < *slowest_rate)) {
        slowest = c;
        slowest_rate = rate;
      }
      const auto since = c->idle_since();
      if (since && (!idlest_since || *since < *idlest_since)) {
        idlest = c;
        idlest_since = since;
      }
      const auto blocked = c->unread_since();
      if (blocked && (!unread_since || *blocked < *unread_since)) {
        unread = c;
        unread_since = blocked;
      }
    }
    if (counted >= max_) {
      // A client that trickles its body in, or does not read its answer, holds its place no
      // better than an idle one.
      if (!idlest) idlest = slowest;
      if (!idlest) idlest = unread;
      if (!idlest) return false;
      Connection::close_soon(idlest);
    }
    open_.push_back(connection);
    return true;
  }

  void remove(const Connection* connection) {
    std::lock_guard lock(mutex_);
    open_.remove_if([&](const std::shared_ptr<Connection>& c) { return c.get() == connection; });
  }

  // Refuses every later connection and closes the open ones.
  void stop() {
    std::list<std::shared_ptr<Connection>> open;
    {
      std::lock_guard lock(mutex_);
      stopped_ = true;
      open.swap(open_);
    }
    for (const auto& c : open) Connection::close_soon(c);
  }

  bool stopped() const {
    std::lock_guard lock(mutex_);
    return stopped_;
  }

  // Request body bytes received so far by the bodies being read.
  uint64_t body_bytes() const {
    std::lock_guard lock(mutex_);
    uint64_t bytes = 0;
    for (const auto& c : open_) bytes += c->body_bytes();
    return bytes;
  }

  // Bodies waiting for room on connections whose socket takes nothing: held back until their
  // clients read.
  size_t held_back() const {
    std::lock_guard lock(mutex_);
    size_t held = 0;
    for (const auto& c : open_) {
      if (c->unread_since()) held += c->bodies_waiting();
    }
    return held;
  }

 private:
  mutable std::mutex mutex_;
  std::list<std::shared_ptr<Connection>> open_;
  size_t max_;
  bool stopped_ = false;
};

}  // namespace detail

struct LoopbackServer::Impl {
  asio::any_io_executor executor;
  tcp::acceptor acceptor;
  std::shared_ptr<const detail::ServerShared> shared;
  std::shared_ptr<detail::ConnectionTable> connections;
  // `shared` as the server's tasks hold it: a count of its own, whose end (the last task gone
  // after stop() let go of this one) makes `ended` ready.
  std::mutex tasks_mutex;
  std::shared_ptr<const detail::ServerShared> tasks;
  std::shared_future<void> ended;

  Impl(asio::any_io_executor ex, std::shared_ptr<const detail::ServerShared> s)
      : executor(ex),
        acceptor(asio::make_strand(ex)),
        shared(std::move(s)),
        connections(std::make_shared<detail::ConnectionTable>(shared->options.max_connections)) {}
};

namespace {

constexpr std::string_view H2_PREFACE = "PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n";

// Reads until the first bytes either are the HTTP/2 connection preface or cannot become it.
asio::awaitable<void> choose_protocol(std::shared_ptr<detail::Connection> connection,
                                      std::shared_ptr<const detail::ServerShared> shared) {
  beast::flat_buffer buffer;
  for (;;) {
    const auto data = buffer.cdata();
    const std::string_view have(static_cast<const char*>(data.data()), data.size());
    const size_t n = std::min(have.size(), H2_PREFACE.size());
    if (have.substr(0, n) != H2_PREFACE.substr(0, n)) {
      co_await detail::serve_http1(std::move(connection), std::move(buffer), std::move(shared));
      co_return;
    }
    if (have.size() >= H2_PREFACE.size()) {
      // Arguments of a coroutine called inside co_await are never temporaries: g++ 12 destroys
      // such a temporary twice.
      std::string initial(have);
      co_await detail::serve_http2(std::move(connection), std::move(initial), std::move(shared));
      co_return;
    }
    auto [ec, got] = co_await connection->socket.async_read_some(buffer.prepare(4096), detail::use_tuple);
    if (ec) co_return;
    buffer.commit(got);
  }
}

// One connection from its acceptance to its end; the deadline of its first head runs from here.
asio::awaitable<void> serve_connection(std::shared_ptr<detail::Connection> connection,
                                       std::shared_ptr<const detail::ServerShared> shared,
                                       std::shared_ptr<detail::ConnectionTable> table) {
  connection->idle_for(shared->options.head_timeout);
  asio::co_spawn(connection->socket.get_executor(), detail::Connection::watch(connection, shared), asio::detached);
  const auto held = shared;  // the counters outlive the protocol's task
  auto& counters = held->counters;
  ++counters.connections;
  try {
    co_await choose_protocol(connection, std::move(shared));
  } catch (...) {
  }
  --counters.connections;
  connection->finish();
  beast::error_code ec;
  connection->socket.close(ec);
  table->remove(connection.get());
}

}  // namespace

LoopbackServer::LoopbackServer(std::unique_ptr<Impl> impl, uint16_t port) : impl_(std::move(impl)), port_(port) {}

LoopbackServer::~LoopbackServer() = default;

std::expected<std::shared_ptr<LoopbackServer>, std::string> LoopbackServer::bind(asio::any_io_executor executor,
                                                                                 LoopbackHandler handler,
                                                                                 ServerOptions options) {
  auto shared = std::make_shared<detail::ServerShared>();
  shared->handler = std::move(handler);
  shared->options = std::move(options);
  shared->answer_slots.set_limit(shared->options.server_max_answering);
  auto impl = std::make_unique<Impl>(executor, std::move(shared));
  auto ended = std::make_shared<std::promise<void>>();
  impl->ended = ended->get_future().share();
  impl->tasks = std::shared_ptr<const detail::ServerShared>(
      impl->shared.get(), [ended, keep = impl->shared](const detail::ServerShared*) { ended->set_value(); });
  beast::error_code ec;
  const tcp::endpoint endpoint(asio::ip::address_v4::loopback(), 0);
  impl->acceptor.open(endpoint.protocol(), ec);
  if (!ec) impl->acceptor.bind(endpoint, ec);
  if (!ec) impl->acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) return std::unexpected(ec.message());
  const uint16_t port = impl->acceptor.local_endpoint(ec).port();
  if (ec) return std::unexpected(ec.message());
  return std::shared_ptr<LoopbackServer>(new LoopbackServer(std::move(impl), port));
}

asio::awaitable<std::optional<std::string>> LoopbackServer::run() {
  auto self = shared_from_this();
  std::shared_ptr<const detail::ServerShared> shared;
  {
    const std::lock_guard lock(impl_->tasks_mutex);
    shared = impl_->tasks;
  }
  if (!shared) co_return std::nullopt;  // stopped before it ran
  for (;;) {
    auto [ec, socket] = co_await impl_->acceptor.async_accept(asio::make_strand(impl_->executor), detail::use_tuple);
    if (impl_->connections->stopped()) co_return std::nullopt;
    if (ec) {
      // A connection that went away before it was accepted, or a full descriptor table, is
      // not the listener's end.
      if (ec == asio::error::connection_aborted || ec == asio::error::connection_reset ||
          ec == asio::error::no_descriptors || ec == asio::error::no_buffer_space || ec == asio::error::no_memory) {
        asio::steady_timer pause(impl_->executor, std::chrono::milliseconds(50));
        co_await pause.async_wait(detail::use_tuple);
        continue;
      }
      co_return ec.message();
    }
    auto connection = std::make_shared<detail::Connection>(std::move(socket));
    if (!impl_->connections->admit(connection)) {
      // Every open connection has a request in progress: this one waits for none of them.
      beast::error_code close_ec;
      connection->socket.close(close_ec);
      continue;
    }
    beast::error_code nodelay_ec;
    connection->socket.set_option(tcp::no_delay(true), nodelay_ec);
    auto ex = connection->socket.get_executor();
    // The task listens to the connection's signal; the signal outlives it, held by its end.
    auto slot = connection->cancel_task.slot();
    auto ended = [keep = connection](const std::exception_ptr&) {};
    asio::co_spawn(ex, serve_connection(std::move(connection), shared, impl_->connections),
                   asio::bind_cancellation_slot(slot, std::move(ended)));
  }
}

std::shared_future<void> LoopbackServer::stop() {
  impl_->connections->stop();
  {
    const std::lock_guard lock(impl_->tasks_mutex);
    impl_->tasks.reset();
  }
  asio::post(impl_->acceptor.get_executor(), [self = shared_from_this()] {
    beast::error_code ec;
    self->impl_->acceptor.close(ec);
  });
  return impl_->ended;
}

ServerStats LoopbackServer::stats() const {
  const auto& c = impl_->shared->counters;
  ServerStats out;
  out.connections = c.connections.load();
  out.response_bytes = c.response_bytes.load();
  out.request_header_bytes = c.request_header_bytes.load();
  out.answering = impl_->shared->answer_slots.in_use();
  out.most_answering = impl_->shared->answer_slots.most_in_use();
  out.held_back = impl_->connections->held_back();
  out.request_body_bytes = impl_->connections->body_bytes();
  return out;
}

}  // namespace brivanta::net
