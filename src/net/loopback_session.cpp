// The loopback server's connection as both its front ends use it: the handler call, the rules
// every answer follows, the server's answer slots, the connection with its deadlines, and the
// writer of its socket.
#include <fcntl.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/beast/core/error.hpp>

#include <algorithm>
#include <cerrno>
#include <optional>

#include "net/loopback_session.h"
#include "support/text.h"

namespace brivanta::net::detail {

namespace beast = boost::beast;
using namespace boost::asio::experimental::awaitable_operators;

asio::awaitable<LoopbackResponse> call_handler(const ServerShared& shared, LoopbackRequest request) {
  std::exception_ptr failure;
  try {
    co_return co_await shared.handler(std::move(request));
  } catch (...) {
    failure = std::current_exception();
  }
  // A handler cancelled because its client went ends as its cancelled waits make it: no fault.
  const asio::cancellation_state state = co_await asio::this_coro::cancellation_state;
  if (state.cancelled() == asio::cancellation_type::none) shared.failures.report("request handler failed", failure);
  co_return LoopbackResponse::empty(500);
}

bool AnswerSlots::take_or_wait(Grant grant, size_t in_progress) {
  const std::lock_guard lock(mutex_);
  // Those in line go first: a connection whose answer has just ended takes its place behind them.
  if (used_ < limit_ && line_.empty()) {
    most_ = std::max(most_, ++used_);
    return true;
  }
  line_.emplace(std::make_pair(in_progress, joined_++), std::move(grant));
  return false;
}

bool AnswerSlots::try_take() {
  const std::lock_guard lock(mutex_);
  if (used_ >= limit_ || !line_.empty()) return false;
  most_ = std::max(most_, ++used_);
  return true;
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
      next = std::move(line_.begin()->second);
      line_.erase(line_.begin());
    }
    // The slot passes on as it is; a waiter that has gone leaves it to the next in line.
    if (next()) return;
  }
}

size_t AnswerSlots::in_use() const {
  const std::lock_guard lock(mutex_);
  return used_;
}

size_t AnswerSlots::in_line() const {
  const std::lock_guard lock(mutex_);
  return line_.size();
}

size_t AnswerSlots::most_in_use() const {
  const std::lock_guard lock(mutex_);
  return most_;
}

uint64_t ParkedAnswers::park(Evict evict) {
  Evict oldest;
  uint64_t ticket = 0;
  {
    const std::lock_guard lock(mutex_);
    ticket = next_++;
    parked_.emplace(ticket, std::move(evict));
    if (parked_.size() > limit_) {
      oldest = std::move(parked_.begin()->second);
      parked_.erase(parked_.begin());
    }
  }
  if (oldest) oldest();
  return ticket;
}

void ParkedAnswers::leave(uint64_t ticket) {
  const std::lock_guard lock(mutex_);
  parked_.erase(ticket);
}

size_t ParkedAnswers::size() const {
  const std::lock_guard lock(mutex_);
  return parked_.size();
}

LoopbackResponse too_large_response(const ServerOptions& options) {
  if (options.too_large) return options.too_large();
  return LoopbackResponse::empty(413);
}

std::optional<LoopbackResponse> answer_at_once(const ServerShared& shared, const LoopbackRequest& request,
                                               bool too_large) {
  if (too_large) return too_large_response(shared.options);
  if (!shared.options.answer_at_once) return std::nullopt;
  try {
    auto out = shared.options.answer_at_once(request);
    // Answers at once are held whole: a body to draw has no task to draw it.
    if (out && out->stream) return LoopbackResponse::empty(500);
    return out;
  } catch (...) {
    shared.failures.report("answer at once failed", std::current_exception());
  }
  return LoopbackResponse::empty(500);
}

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

Signal::~Signal() {
  // A waiter left (its task destroyed with it) and the timer's wait go with the state; the
  // timer's handler finds the state gone.
  if (state_->slot.is_connected()) state_->slot.clear();
}

void Signal::wake(State& state, bool from_slot) {
  if (!state.waiter) return;
  // The slot's handler is the one running when the task is cancelled: it is not cleared then.
  if (!from_slot && state.slot.is_connected()) state.slot.clear();
  state.slot = {};
  // On the strand the waiter's task runs on (the signal's); a strand that runs now takes it in turn.
  asio::post(state.executor, [waiter = std::move(*state.waiter)]() mutable { std::move(waiter)(); });
  state.waiter.reset();
}

void Signal::arm(const std::shared_ptr<State>& state, Clock::time_point deadline) {
  state->armed = deadline;
  const uint64_t arming = ++state->armings;
  if (!state->timer) state->timer.emplace(state->executor);
  state->timer->expires_at(deadline);
  state->timer->async_wait([weak = std::weak_ptr<State>(state), arming](const boost::system::error_code& ec) {
    if (ec) return;  // set again, or gone
    auto s = weak.lock();
    if (!s || s->armings != arming) return;  // came due as it was set again
    s->armed = Clock::time_point::max();
    wake(*s, false);
  });
}

asio::awaitable<void> Signal::wait_until(Clock::time_point deadline) {
  auto state = state_;
  if (state->pending) {
    state->pending = false;
    co_return;
  }
  if (deadline <= Clock::now()) co_return;
  if (deadline < state->armed) arm(state, deadline);
  co_await asio::async_initiate<const asio::use_awaitable_t<>, void()>(
      [&state](auto handler) {
        auto slot = asio::get_associated_cancellation_slot(handler);
        state->waiter.emplace(std::move(handler));
        if (slot.is_connected()) {
          state->slot = slot;
          slot.assign([weak = std::weak_ptr<State>(state)](asio::cancellation_type) {
            if (auto s = weak.lock()) wake(*s, true);
          });
        }
      },
      asio::use_awaitable);
  state->pending = false;
}

void Signal::notify() {
  state_->pending = true;
  wake(*state_, false);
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

std::optional<Connection::Clock::time_point> Connection::waiting_since() const {
  const Clock::rep since = waiting_since_.load(std::memory_order_relaxed);
  if (since == IDLE_NEVER) return std::nullopt;
  return Clock::time_point(Clock::duration(since));
}

void Connection::only_waiting(bool waiting) {
  if (!waiting) {
    waiting_since_.store(IDLE_NEVER, std::memory_order_relaxed);
  } else if (waiting_since_.load(std::memory_order_relaxed) == IDLE_NEVER) {
    waiting_since_.store(Clock::now().time_since_epoch().count(), std::memory_order_relaxed);
  }
}

std::optional<Connection::Clock::time_point> Connection::stalled_since() const {
  const auto unread = unread_since();
  const auto waiting = waiting_since();
  if (!unread) return waiting;
  if (!waiting) return unread;
  return std::min(*unread, *waiting);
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
  watch->timer.expires_after(std::clamp(timeout / LOOKS_PER_TIMEOUT, std::chrono::milliseconds(1), LOOK_AT_MOST));
  watch->timer.async_wait([watch, timeout](const beast::error_code&) {
    watch->armed = false;
    if (!watch->alive || !watch->blocked) return;
    const auto now = std::chrono::steady_clock::now();
    if (look(*watch)) watch->progressed = now;
    if (now - watch->progressed < timeout) return arm(watch, timeout);
    watch->timed_out = true;
    beast::error_code ec;
    watch->socket.cancel(ec);
  });
}

std::optional<int64_t> SocketWriter::acked(const WriteWatch& watch) {
  // Bytes written but not yet acknowledged. The acknowledged count may be off by bytes written
  // past this writer (an interim answer): a constant offset, which a comparison does not see.
  int unacked = 0;
  if (::ioctl(watch.socket.native_handle(), SIOCOUTQ, &unacked) != 0) return std::nullopt;
  return static_cast<int64_t>(watch.taken()) - unacked;
}

bool SocketWriter::look(WriteWatch& watch) {
  const std::optional<int64_t> now_acked = acked(watch);
  const uint64_t taken = watch.taken();
  const bool moved =
      taken != watch.looked_written || (now_acked && watch.looked_acked && *now_acked != *watch.looked_acked);
  watch.looked_written = taken;
  watch.looked_acked = now_acked;
  if (moved) watch.connection.write_blocked(true);
  return moved;
}

asio::awaitable<beast::error_code> SocketWriter::wait_writable() {
  since_yield_ = 0;
  connection_.write_blocked(true);
  watch_->blocked = true;
  if (!watch_->armed) {
    // The wait starts with the bytes the socket has just taken: the client's time runs from here.
    watch_->progressed = std::chrono::steady_clock::now();
    watch_->looked_written = watch_->taken();
    watch_->looked_acked = acked(*watch_);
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

std::shared_ptr<SocketSink> SocketWriter::body_sink(uint64_t length) {
  const int fd = ::fcntl(socket_.native_handle(), F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return nullptr;
  if (!watch_->sunk) watch_->sunk = std::make_shared<std::atomic<uint64_t>>(0);
  return std::make_shared<SocketSink>(fd, length, watch_->sunk);
}

SocketSink::SocketSink(int fd, uint64_t length, std::shared_ptr<std::atomic<uint64_t>> progress)
    : fd_(fd), length_(length), progress_(std::move(progress)) {}

SocketSink::~SocketSink() {
  close();
}

std::optional<size_t> SocketSink::write_some(std::string_view bytes) {
  const std::lock_guard lock(mutex_);
  if (fd_ < 0 || held_ || bytes.empty()) return 0;
  // Past the declared length: the producer hands the bytes to the server instead, whose count fails the answer.
  const uint64_t used = given_ + written_;
  if (used > length_ || bytes.size() > length_ - used) return 0;
  for (;;) {
    const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n >= 0) {
      written_ += static_cast<uint64_t>(n);
      progress_->fetch_add(static_cast<uint64_t>(n), std::memory_order_relaxed);
      return static_cast<size_t>(n);
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN) return 0;  // EWOULDBLOCK is EAGAIN on Linux
    return std::nullopt;
  }
}

void SocketSink::hold() {
  const std::lock_guard lock(mutex_);
  held_ = true;
}

void SocketSink::open(uint64_t given) {
  const std::lock_guard lock(mutex_);
  held_ = false;
  given_ = given;
}

void SocketSink::close() {
  const std::lock_guard lock(mutex_);
  if (fd_ < 0) return;
  ::close(fd_);
  fd_ = -1;
}

uint64_t SocketSink::written() const {
  const std::lock_guard lock(mutex_);
  return written_;
}

asio::awaitable<void> SocketWriter::wrote(size_t n) {
  watch_->written += n;
  since_yield_ += n;
  if (since_yield_ < YIELD_AFTER) co_return;
  since_yield_ = 0;
  co_await asio::post(socket_.get_executor(), asio::use_awaitable);
}

}  // namespace brivanta::net::detail
