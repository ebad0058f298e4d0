// The loopback server's listener: it accepts connections onto strands of their own, keeps the
// table of open ones (closing the idlest, the slowest or the unread one at the cap), hands each
// to the HTTP/1.1 or the HTTP/2 front end by its first bytes, and counts what they hold; and the
// public request type's and header rules' small functions.
#include "net/loopback_server.h"

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/error.hpp>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <exception>
#include <future>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "net/loopback_session.h"

namespace brivanta::net {

namespace beast = boost::beast;
using detail::tcp;

const std::string* LoopbackRequest::header(std::string_view name) const {
  for (const auto& [k, v] : headers) {
    if (k == name) return &v;
  }
  return nullptr;
}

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

// ---------------------------------------------------------------------------------------------
// Listener

namespace detail {

// The open connections of one server, each entered when accepted and removed when its task ends.
class ConnectionTable {
 public:
  explicit ConnectionTable(size_t max) : max_(std::max<size_t>(max, 1)) {}

  // Enters `connection`. At the cap, the connection idle longest is closed to make room, else
  // the one whose request body arrives the slowest, else the one stalled longest: its answer left
  // unread, or (HTTP/2) its requests only waiting for their turn or for the client's window; when
  // every open connection has a request being answered, false (the new one is not entered).
  bool admit(const std::shared_ptr<Connection>& connection) {
    std::lock_guard lock(mutex_);
    if (stopped_) return false;
    size_t counted = 0;
    std::shared_ptr<Connection> idlest, stalled, slowest;
    std::optional<Connection::Clock::time_point> idlest_since, stalled_since;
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
      const auto held = c->stalled_since();
      if (held && (!stalled_since || *held < *stalled_since)) {
        stalled = c;
        stalled_since = held;
      }
    }
    if (counted >= max_) {
      // A client that trickles its body in, does not read its answer or gives it no window
      // holds its place no better than an idle one.
      if (!idlest) idlest = slowest;
      if (!idlest) idlest = stalled;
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
  asio::any_io_executor executor;  // the listener's
  std::vector<asio::any_io_executor> connection_executors;
  size_t next_executor = 0;  // the one the next connection is served on (the accepting task's)
  tcp::acceptor acceptor;
  std::shared_ptr<const detail::ServerShared> shared;
  std::shared_ptr<detail::ConnectionTable> connections;
  // `shared` as the server's tasks hold it: a count of its own, whose end (the last task gone
  // after stop() let go of this one) makes `ended` ready.
  std::mutex tasks_mutex;
  std::shared_ptr<const detail::ServerShared> tasks;
  std::shared_future<void> ended;

  Impl(std::vector<asio::any_io_executor> executors, std::shared_ptr<const detail::ServerShared> s)
      : executor(executors.front()),
        connection_executors(std::move(executors)),
        acceptor(asio::make_strand(executor)),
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
    // The connection ends either way; only a fault of the program's own is told.
    if (const auto failure = std::current_exception(); !client_ending(failure)) {
      held->failures.report("connection ended by a fault", failure);
    }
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
  return bind(std::vector<asio::any_io_executor>{std::move(executor)}, std::move(handler), std::move(options));
}

std::expected<std::shared_ptr<LoopbackServer>, std::string> LoopbackServer::bind(
    std::vector<asio::any_io_executor> executors, LoopbackHandler handler, ServerOptions options) {
  if (executors.empty()) return std::unexpected(std::string("no executor to serve connections on"));
  auto shared = std::make_shared<detail::ServerShared>();
  shared->handler = std::move(handler);
  shared->options = std::move(options);
  shared->failures.set_hook(shared->options.on_failure);
  shared->answer_slots.set_limit(shared->options.server_max_answering);
  shared->parked.set_limit(shared->options.server_max_answering);
  auto impl = std::make_unique<Impl>(std::move(executors), std::move(shared));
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
    // Each accept starts on the acceptor's strand, where stop() closes it: this task runs on the
    // executor of whoever awaits it.
    auto& executors = impl_->connection_executors;
    tcp::socket socket(asio::make_strand(executors[impl_->next_executor++ % executors.size()]));
    auto accepted = asio::co_spawn(impl_->acceptor.get_executor(),
                                   impl_->acceptor.async_accept(socket, detail::use_tuple), asio::use_awaitable);
    auto [ec] = co_await std::move(accepted);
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
  out.in_line = impl_->shared->answer_slots.in_line();
  out.parked = impl_->shared->parked.size();
  out.held_back = impl_->connections->held_back();
  out.request_body_bytes = impl_->connections->body_bytes();
  return out;
}

}  // namespace brivanta::net
