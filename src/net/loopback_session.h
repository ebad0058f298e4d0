// Inside the loopback server: what its two protocol front ends (loopback_http1.cpp,
// loopback_h2.cpp) and its listener (loopback_server.cpp) share; the bodies are in
// loopback_session.cpp.
#pragma once
#include <boost/asio/any_completion_handler.hpp>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/buffer_traits.hpp>
#include <boost/beast/core/buffers_suffix.hpp>
#include <boost/beast/core/flat_buffer.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "net/failure_reports.h"
#include "net/loopback_server.h"

namespace brivanta::net::detail {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

// An awaited operation answers its error with its results instead of throwing it.
inline constexpr auto use_tuple = asio::as_tuple(asio::use_awaitable);

// What all connections of one server hold together; updated from their strands.
struct ServerCounters {
  std::atomic<size_t> connections{0};
  std::atomic<size_t> response_bytes{0};
  std::atomic<size_t> request_header_bytes{0};
};

// The HTTP/2 streams answered at once across every connection of a server. A connection that
// finds none free waits in line, with one place at a time whatever number of its streams wait,
// and a slot given back goes to the first in line: a client with many connections does not keep
// the others waiting for more than a turn. The line is ordered by the answers each connection
// already has in progress when it joins (then by arrival): a new client goes before connections
// whose many answers wait for their clients. Any thread.
class AnswerSlots {
 public:
  // Hands a slot to a waiter (which must give it back when done); false when the waiter has gone.
  using Grant = std::function<bool()>;
  void set_limit(size_t limit) { limit_ = std::max<size_t>(limit, 1); }
  // A slot now (true), or none: `grant` then waits in line, behind those with fewer than
  // `in_progress` answers, and is called once one is free.
  bool take_or_wait(Grant grant, size_t in_progress);
  // A slot now when one is free and nobody waits for one (true); else nothing changes.
  bool try_take();
  void give_back();
  size_t in_use() const;
  size_t most_in_use() const;  // since the server started
  size_t in_line() const;

 private:
  mutable std::mutex mutex_;
  size_t limit_ = 1;
  size_t used_ = 0;
  size_t most_ = 0;
  uint64_t joined_ = 0;
  std::map<std::pair<size_t, uint64_t>, Grant> line_;  // by answers in progress, then arrival
};

// The HTTP/2 streamed answers of every connection that wait for their clients without a slot,
// each holding its body's producer (a download's buffers): at most `limit`; one more resets the
// one that has waited longest. Any thread.
class ParkedAnswers {
 public:
  // Ends a parked answer (on its own connection's strand); called at most once.
  using Evict = std::function<void()>;
  void set_limit(size_t limit) { limit_ = std::max<size_t>(limit, 1); }
  // Enters an answer; its ticket, for leave().
  uint64_t park(Evict evict);
  void leave(uint64_t ticket);
  size_t size() const;

 private:
  mutable std::mutex mutex_;
  size_t limit_ = 1;
  uint64_t next_ = 1;
  std::map<uint64_t, Evict> parked_;  // by ticket: the longest waiting first
};

struct ServerShared {
  LoopbackHandler handler;
  ServerOptions options;
  mutable FailureReports failures;  // to options.on_failure
  mutable ServerCounters counters;
  mutable AnswerSlots answer_slots;
  mutable ParkedAnswers parked;
};

// The handler's response; a handler that throws gets 500 with an empty body, and is reported
// unless it was cancelled (its client has gone).
asio::awaitable<LoopbackResponse> call_handler(const ServerShared& shared, LoopbackRequest request);

// The answer to a wanted body past the limit.
LoopbackResponse too_large_response(const ServerOptions& options);

// The answer there is at once: the one to a wanted body past the limit (`too_large`), else the
// server's `answer_at_once` one (500 with an empty body when it throws or gives a body to draw);
// none: the handler's.
std::optional<LoopbackResponse> answer_at_once(const ServerShared& shared, const LoopbackRequest& request,
                                               bool too_large);

// The handler's answer to a request that has none at once (answer_at_once). A server that cancels
// the handlers of clients that have gone calls it through `guarded` (the front end's watch: called
// with the request, it answers an asio::awaitable<std::optional<LoopbackResponse>>); none then
// means the client went first and the handler has ended.
template <class Guarded>
asio::awaitable<std::optional<LoopbackResponse>> answer_request(const ServerShared& shared, LoopbackRequest request,
                                                                Guarded guarded) {
  if (shared.options.cancel_on_disconnect) co_return co_await guarded(std::move(request));
  co_return co_await call_handler(shared, std::move(request));
}

// An answer without a body: every answer to HEAD, and any 1xx, 204 or 304.
inline bool answered_without_body(unsigned status, bool head_request) {
  return head_request || status < 200 || status == 204 || status == 304;
}

// Every header of the response valid; otherwise the response becomes 500 with an empty body.
void replace_if_unsendable(LoopbackResponse& response);

// The "Content-Length" value of a streamed response, when it holds one.
std::optional<uint64_t> declared_length(const Headers& headers);

// A wake-up for one waiting task on a strand; a notify without a waiter is kept for the next wait.
// A notify hands the waiter to the strand's queue itself: no timer is cancelled and nothing goes
// through the reactor, so that several notifies within one turn of the strand cost it one more
// turn at most. A wait with a deadline also ends once the signal's timer comes due; the timer is
// set again only for an earlier deadline than the one it runs for (a later one finds it set), so
// such a wait may end before its deadline, and every waiter looks again at what it waits for.
// A wait whose task is cancelled ends at once.
class Signal {
 public:
  using Clock = asio::steady_timer::clock_type;
  explicit Signal(const asio::any_io_executor& ex) : state_(std::make_shared<State>(ex)) {}
  ~Signal();
  Signal(const Signal&) = delete;
  Signal& operator=(const Signal&) = delete;
  asio::awaitable<void> wait() { return wait_until(Clock::time_point::max()); }
  // Also ends when `deadline` passes (or earlier, see above).
  asio::awaitable<void> wait_until(Clock::time_point deadline);
  void notify();

 private:
  struct State {
    explicit State(const asio::any_io_executor& ex) : executor(ex) {}
    asio::any_io_executor executor;
    std::optional<asio::steady_timer> timer;             // made by the first wait with a deadline
    Clock::time_point armed = Clock::time_point::max();  // the timer's expiry while its wait runs
    uint64_t armings = 0;                                // which of the timer's waits runs
    // (Filled with emplace: this Boost's move assignment of a handler recurses without end.)
    std::optional<asio::any_completion_handler<void()>> waiter;
    asio::cancellation_slot slot;  // the waiter's, while it waits
    bool pending = false;
  };
  // The waiter, if any, to the strand's queue.
  static void wake(State& state, bool from_slot);
  static void arm(const std::shared_ptr<State>& state, Clock::time_point deadline);
  std::shared_ptr<State> state_;
};

// Writes to one connection's socket in place while the system takes the bytes at once, and
// waits for room only when it does not. An asynchronous write would hand even a write that
// completes at once to the run time's queue, and so often to another of its threads: a wake-up
// for every piece of a streamed body. After YIELD_AFTER bytes written without waiting, the
// writer lets the run time's other tasks go first.
bool would_block(const boost::system::error_code& ec);

class Connection;

// The client's socket for a body's producer that writes there itself (the BodySink of one answer
// over HTTP/1.1), made by the connection's SocketWriter. It writes through a descriptor of its own,
// so that the socket closing while it writes cannot pass its number on to another file; it takes
// nothing while held (the server writes the pieces it was given) or after close(), and nothing that
// would take the body past its length; what it writes is added to `progress`, which the writer's
// watch reads. Any thread; the server calls hold(), open() and close().
class SocketSink final : public BodySink {
 public:
  SocketSink(int fd, uint64_t length, std::shared_ptr<std::atomic<uint64_t>> progress);
  ~SocketSink() override;
  SocketSink(const SocketSink&) = delete;
  SocketSink& operator=(const SocketSink&) = delete;

  std::optional<size_t> write_some(std::string_view bytes) override;
  // The server writes pieces next() gave; until open(), the sink takes nothing.
  void hold();
  // The producer may write again; the server has written `given` bytes of the body itself.
  void open(uint64_t given);
  // For good: the descriptor is closed.
  void close();
  // The bytes the sink has written.
  uint64_t written() const;

 private:
  mutable std::mutex mutex_;
  int fd_;
  const uint64_t length_;
  uint64_t given_ = 0;
  uint64_t written_ = 0;
  bool held_ = false;
  std::shared_ptr<std::atomic<uint64_t>> progress_;
};

class SocketWriter {
 public:
  static constexpr size_t YIELD_AFTER = 4 * 1024 * 1024;
  // How often the writer looks at its client's progress while it waits for room: four times a
  // time-out, and at least every LOOK_AT_MOST. A client that has taken nothing is cut between one
  // time-out and one time-out and a look after its last byte.
  static constexpr int LOOKS_PER_TIMEOUT = 4;
  static constexpr std::chrono::milliseconds LOOK_AT_MOST{10'000};
  // A writer whose client takes nothing for `timeout` while it waits for room fails with
  // timed_out: the client does not read. When the writer `carries_body` (HTTP/1.1), a wait for
  // room holds the body's source back.
  SocketWriter(Connection& connection, std::chrono::milliseconds timeout, bool carries_body);
  ~SocketWriter();
  SocketWriter(const SocketWriter&) = delete;
  SocketWriter& operator=(const SocketWriter&) = delete;

  // All of `buffers` (a buffer sequence); the socket's error, if any.
  template <class Buffers>
  asio::awaitable<boost::system::error_code> write(const Buffers& buffers) {
    boost::beast::buffers_suffix<Buffers> rest(buffers);
    while (boost::beast::buffer_bytes(rest) > 0) {
      boost::system::error_code ec;
      const size_t n = socket_.write_some(rest, ec);
      rest.consume(n);
      if (would_block(ec)) {
        ec = co_await wait_writable();
        if (ec) co_return ec;
        continue;
      }
      if (ec) co_return ec;
      co_await wrote(n);
    }
    co_return boost::system::error_code{};
  }
  // Waits until the socket can take more; fails once the client has taken nothing for the
  // writer's time-out.
  asio::awaitable<boost::system::error_code> wait_writable();
  // Counts `n` bytes written in place; lets other tasks run when enough have gone.
  asio::awaitable<void> wrote(size_t n);
  // A sink for the body of the answer being written, of `length` bytes (see SocketSink); none when
  // the system has no descriptor to spare. What it writes counts as the client's progress.
  std::shared_ptr<SocketSink> body_sink(uint64_t length);

  tcp::socket& socket() { return socket_; }

 private:
  // The deadline of the waits for room. Linux reports a TCP socket writable only once a good part
  // of its send buffer has drained, which takes a slow but steady reader far longer than the
  // time-out; so the timer comes due a few times a time-out and each time looks
  // whether the client has taken anything since the last look (bytes the socket took, or bytes
  // acknowledged: those written less those still queued, SIOCOUTQ), and only a client that has
  // taken nothing for a whole time-out is cut. The timer is armed once and left running across
  // waits: a busy download waits for room often, a timer per wait would cost each wait a wake-up,
  // and no write asks the system anything (arming does, once).
  struct WriteWatch {
    WriteWatch(Connection& c, tcp::socket& s) : connection(c), socket(s), timer(s.get_executor()) {}
    Connection& connection;
    tcp::socket& socket;
    asio::steady_timer timer;
    uint64_t written = 0;                              // bytes the writer has written
    std::shared_ptr<std::atomic<uint64_t>> sunk;       // bytes its body sinks have written, all told
    uint64_t looked_written = 0;                       // taken() at the last look (or when armed)
    std::optional<int64_t> looked_acked;               // bytes acknowledged at the last look, when known
    std::chrono::steady_clock::time_point progressed;  // when the last look saw the client take any
    bool alive = true;                                 // the writer exists
    bool blocked = false;
    bool armed = false;
    bool timed_out = false;
    // Bytes the socket has taken, all told.
    uint64_t taken() const { return written + (sunk ? sunk->load(std::memory_order_relaxed) : 0); }
  };
  static void arm(const std::shared_ptr<WriteWatch>& watch, std::chrono::milliseconds timeout);
  // Bytes the client's system has acknowledged, when the system says.
  static std::optional<int64_t> acked(const WriteWatch& watch);
  // Whether the client has taken anything since the last look; the look is the next one's base.
  static bool look(WriteWatch& watch);

  Connection& connection_;
  tcp::socket& socket_;
  std::shared_ptr<WriteWatch> watch_;
  std::chrono::milliseconds timeout_;
  size_t since_yield_ = 0;
  bool carries_body_;
};

// One open connection: its socket, and the deadline that closes it while it waits for its client.
// The front ends say what the connection is doing; the listener reads whether it is idle (from
// any thread) to choose which one to close for a newer one. Everything else runs on the
// connection's strand.
class Connection {
 public:
  using Clock = std::chrono::steady_clock;
  explicit Connection(tcp::socket s)
      : socket(std::move(s)), deadline_(socket.get_executor(), Clock::time_point::max()) {}

  tcp::socket socket;
  // Cancels what the connection's serving task awaits (its HTTP/1.1 handler, when the client
  // has gone). On the connection's strand.
  asio::cancellation_signal cancel_task;

  // No request in progress: closed unless something arrives within `timeout` (each call starts
  // the time anew), and the listener may close it for a newer connection.
  void idle_for(std::chrono::milliseconds timeout);
  // A request in progress: never closed for time, nor for a newer connection.
  void busy();
  // A request in progress whose body is now read: the listener may close it for a newer
  // connection when its body arrives the slowest.
  void body_started();
  // Its body has not all arrived: closed when `deadline` passes, or, when the request is to be
  // `answered_anyway`, its reads are cancelled then and body_late() says so.
  void awaiting_body(Clock::time_point deadline, bool answered_anyway);
  // `n` more bytes of the body have arrived.
  void body_received(size_t n) { body_bytes_.fetch_add(n, std::memory_order_relaxed); }
  bool body_late() const { return body_late_; }
  // The bytes of the body being read that have arrived; 0 while none is read. Any thread.
  uint64_t body_bytes() const;
  // How fast the body being read arrives, in bytes per second (as if it had taken a second at
  // least); none while no body is read. Any thread.
  std::optional<double> body_rate(Clock::time_point now) const;

  // Since when the connection has been idle; none while a request is in progress. Any thread.
  std::optional<Clock::time_point> idle_since() const;
  // Since when an answer has waited for the client to read (its socket full) without the client
  // taking anything, as far as its writer has seen; none while it does not wait. Any thread.
  std::optional<Clock::time_point> unread_since() const;
  // The answer waits for room (or goes on waiting, the client having taken something since the
  // last look: the time starts anew), or no longer waits.
  void write_blocked(bool blocked);
  // Since when every request of the connection has only waited, for its turn or for its client
  // to grant flow-control window (HTTP/2); none while one is being answered or nothing waits.
  // Any thread.
  std::optional<Clock::time_point> waiting_since() const;
  // Its requests only wait (from now on, or still: the time runs on), or one is answered again.
  void only_waiting(bool waiting);
  // The earlier of unread_since() and waiting_since(): a connection held open by a client that
  // takes nothing of what it asked for. Any thread.
  std::optional<Clock::time_point> stalled_since() const;
  // While it lives, a streamed body of the connection waits for room before more of it is drawn.
  class BodyWait {
   public:
    explicit BodyWait(Connection& c) : c_(c) { c_.bodies_waiting_.fetch_add(1, std::memory_order_relaxed); }
    ~BodyWait() { c_.bodies_waiting_.fetch_sub(1, std::memory_order_relaxed); }
    BodyWait(const BodyWait&) = delete;
    BodyWait& operator=(const BodyWait&) = delete;

   private:
    Connection& c_;
  };
  // Any thread.
  size_t bodies_waiting() const { return bodies_waiting_.load(std::memory_order_relaxed); }
  // Closes the connection soon, from any thread (the listener's choice).
  static void close_soon(const std::shared_ptr<Connection>& connection);
  bool closing() const { return closing_.load(std::memory_order_relaxed); }

  // Closes the socket once the deadline passes; ends after finish(). Holds `owner` until then.
  static asio::awaitable<void> watch(std::shared_ptr<Connection> connection, std::shared_ptr<const void> owner);
  // The connection's serving task has ended.
  void finish();

 private:
  void close_socket();
  void set_deadline(Clock::time_point deadline);
  asio::steady_timer deadline_;  // comes due at `due_` or before it
  Clock::time_point due_ = Clock::time_point::max();
  std::atomic<Clock::rep> idle_since_{IDLE_NEVER};
  std::atomic<Clock::rep> unread_since_{IDLE_NEVER};
  std::atomic<Clock::rep> waiting_since_{IDLE_NEVER};
  std::atomic<Clock::rep> body_since_{IDLE_NEVER};
  std::atomic<uint64_t> body_bytes_{0};
  bool cancel_when_late_ = false;
  bool body_late_ = false;
  std::atomic<bool> closing_{false};
  std::atomic<size_t> bodies_waiting_{0};
  bool finished_ = false;
  static constexpr Clock::rep IDLE_NEVER = -1;
};

// The HTTP/1.1 front end; `buffer` holds the bytes read while looking for the HTTP/2 preface.
asio::awaitable<void> serve_http1(std::shared_ptr<Connection> connection, boost::beast::flat_buffer buffer,
                                  std::shared_ptr<const ServerShared> shared);

// The HTTP/2 front end; `initial` holds the bytes read so far (the preface at least).
asio::awaitable<void> serve_http2(std::shared_ptr<Connection> connection, std::string initial,
                                  std::shared_ptr<const ServerShared> shared);

}  // namespace brivanta::net::detail
