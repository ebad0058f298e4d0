#include "auth/redirect_receiver.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/write.hpp>
#include <boost/url/parse.hpp>

#include <algorithm>
#include <array>
#include <list>
#include <memory>

#include "net/form.h"
#include "support/text.h"

namespace brivanta::auth {
namespace {

using asio::ip::tcp;
using namespace asio::experimental::awaitable_operators;
using Clock = std::chrono::steady_clock;

constexpr size_t MAX_REQUEST_BYTES = 16384;

bool is_hex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The target as a browser's URL parser would take it, in the stricter form the URL library
// accepts: in the path, query and fragment, bytes that may not appear literally are
// percent-encoded, and a "%" that starts no escape stands for itself.
std::string escape_target(std::string_view target) {
  static constexpr std::string_view hex = "0123456789ABCDEF";
  static constexpr std::string_view unsafe = "\"<>\\^`{|}[]";
  // Text before the first "/", "?" or "#" continues the host and port: left for the parser.
  const size_t rest = std::min(target.find_first_of("/?#"), target.size());
  std::string out(target.substr(0, rest));
  bool in_fragment = false;
  for (size_t i = rest; i < target.size(); ++i) {
    const auto c = static_cast<unsigned char>(target[i]);
    const bool stray_percent = c == '%' && !(i + 2 < target.size() && is_hex(target[i + 1]) && is_hex(target[i + 2]));
    const bool second_hash = c == '#' && in_fragment;
    if (c == '#') in_fragment = true;
    if (c <= 0x20 || c >= 0x7F || unsafe.find(static_cast<char>(c)) != std::string_view::npos || stray_percent ||
        second_hash) {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 0xF]);
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

// What the URL library lets through but a browser's parser refuses: a port that is not a
// number up to 65535, and text glued to the authority without a "/".
bool valid_authority(const boost::urls::url_view& url) {
  if (url.has_port()) {
    const auto port = url.port();
    if (port.size() > 5 || port.find_first_not_of("0123456789") != std::string_view::npos) return false;
    if (!port.empty() && std::stoul(std::string(port)) > 65535) return false;
  }
  const auto path = url.encoded_path();
  return path.empty() || path.starts_with('/');
}

void close_quietly(tcp::socket& socket) {
  boost::system::error_code ignored;
  socket.close(ignored);
}

// The connection's request, its reply and its close; `socket` is closed when it returns.
asio::awaitable<RedirectOutcome> read_and_answer(tcp::socket& socket, const std::string& expected_state,
                                                 Clock::time_point read_deadline) {
  std::string request;
  std::array<char, MAX_REQUEST_BYTES> buffer{};
  asio::steady_timer timer(co_await asio::this_coro::executor);
  timer.expires_at(read_deadline);
  // Reads on until the first line feed, so that a request line sent in pieces still counts whole.
  while (request.size() < MAX_REQUEST_BYTES && request.find('\n') == std::string::npos) {
    auto either = socket.async_read_some(asio::buffer(buffer.data(), MAX_REQUEST_BYTES - request.size()),
                                         asio::as_tuple(asio::use_awaitable)) ||
                  timer.async_wait(asio::as_tuple(asio::use_awaitable));
    auto r = co_await std::move(either);
    if (r.index() == 1) {  // no request line in time: dropped, the wait goes on
      close_quietly(socket);
      co_return KeepWaiting{};
    }
    auto [ec, n] = std::get<0>(r);
    request.append(buffer.data(), n);
    if (!ec) continue;
    if (ec == asio::error::eof) break;
    close_quietly(socket);
    // Closed by the wait itself (it has ended, or this was the oldest of too many connections).
    if (ec == asio::error::operation_aborted || ec == asio::error::bad_descriptor) co_return KeepWaiting{};
    co_return RedirectError{"Falha ao ler callback do login: " + ec.message()};
  }

  RedirectAnswer answer = answer_redirect_request(request, expected_state);
  if (answer.reply) {
    boost::system::error_code ec;
    asio::write(socket, asio::buffer(*answer.reply), ec);  // a few hundred bytes: the send buffer takes them
    socket.shutdown(tcp::socket::shutdown_send, ec);
  }
  close_quietly(socket);
  co_return std::move(answer.outcome);
}

// What the tasks of one wait share; touched only on the wait's strand.
struct WaitShared {
  explicit WaitShared(const asio::strand<asio::any_io_executor>& strand, RedirectListener l)
      : listener(std::move(l)), wake(strand) {}
  RedirectListener listener;
  asio::steady_timer wake;  // the wait loop sleeps on it; cancelled when an outcome comes
  std::optional<std::expected<std::string, std::string>> result;
  std::list<std::shared_ptr<tcp::socket>> open;  // connections still being read, oldest first
  bool done = false;

  void finish(std::expected<std::string, std::string> r) {
    if (result) return;
    result = std::move(r);
    wake.cancel();
  }
};

asio::awaitable<void> serve_connection(std::shared_ptr<WaitShared> shared, std::shared_ptr<tcp::socket> socket,
                                       std::string expected_state) {
  const auto deadline = Clock::now() + REQUEST_LINE_WAIT;
  RedirectOutcome outcome = co_await read_and_answer(*socket, expected_state, deadline);
  shared->open.remove(socket);
  if (shared->done) co_return;
  if (auto* code = std::get_if<AuthorizationCode>(&outcome)) shared->finish(std::move(code->code));
  if (auto* error = std::get_if<RedirectError>(&outcome)) shared->finish(std::unexpected(std::move(error->message)));
}

bool transient_accept_error(const boost::system::error_code& ec) {
  return ec == asio::error::connection_aborted || ec == asio::error::interrupted || ec == asio::error::try_again ||
         ec == asio::error::would_block || ec == asio::error::no_buffer_space || ec == asio::error::no_memory;
}

asio::awaitable<void> accept_connections(std::shared_ptr<WaitShared> shared, size_t index, std::string expected_state) {
  auto executor = co_await asio::this_coro::executor;
  while (!shared->done) {
    auto [ec, socket] = co_await shared->listener.acceptors[index].async_accept(asio::as_tuple(asio::use_awaitable));
    if (shared->done) co_return;
    if (ec) {
      if (transient_accept_error(ec)) continue;
      shared->finish(std::unexpected("Falha ao receber callback do login: " + ec.message()));
      co_return;
    }
    if (shared->open.size() >= MAX_OPEN_CONNECTIONS) {
      close_quietly(*shared->open.front());  // its task sees the close and ends
      shared->open.pop_front();
    }
    auto connection = std::make_shared<tcp::socket>(std::move(socket));
    shared->open.push_back(connection);
    asio::co_spawn(executor, serve_connection(shared, connection, expected_state), asio::detached);
  }
}

// The wait itself, on the strand that every task of this wait runs on.
asio::awaitable<std::expected<std::string, std::string>> wait_on_strand(std::shared_ptr<WaitShared> shared,
                                                                        std::string expected_state, WaitBounds bounds) {
  auto executor = co_await asio::this_coro::executor;
  for (size_t i = 0; i < shared->listener.acceptors.size(); ++i) {
    asio::co_spawn(executor, accept_connections(shared, i, expected_state), asio::detached);
  }
  while (!shared->result) {
    const auto now = bounds.now ? bounds.now() : Clock::now();
    if (bounds.cancelled && bounds.cancelled->load()) {
      shared->finish(std::unexpected(std::string(LOGIN_CANCELLED)));
    } else if (now >= bounds.deadline) {
      shared->finish(std::unexpected(std::string(LOGIN_TIMEOUT)));
    } else {
      shared->wake.expires_after(std::min<Clock::duration>(bounds.deadline - now, bounds.slice));
      co_await shared->wake.async_wait(asio::as_tuple(asio::use_awaitable));
    }
  }
  // Every task of the wait sees `done` and ends; what they still await completes at once.
  shared->done = true;
  boost::system::error_code ignored;
  for (auto& acceptor : shared->listener.acceptors) acceptor.close(ignored);
  for (auto& socket : shared->open) close_quietly(*socket);
  shared->open.clear();
  co_return std::move(*shared->result);
}

}  // namespace

std::string page_reply(bool ok, std::string_view body) {
  std::string out = ok ? "HTTP/1.1 200 OK" : "HTTP/1.1 400 Bad Request";
  out += "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: ";
  out += std::to_string(body.size());
  out += "\r\nConnection: close\r\n\r\n";
  out += body;
  return out;
}

RedirectAnswer answer_redirect_request(std::string_view request, std::string_view expected_state) {
  const std::string text = utf8_lossy(request);
  std::string_view line = text;
  if (auto lf = line.find('\n'); lf != std::string_view::npos) {
    line = line.substr(0, lf);
    if (line.ends_with('\r')) line.remove_suffix(1);
  }
  if (line.empty()) return {std::nullopt, KeepWaiting{}};

  const auto words = split_white_space(line, 2);
  const std::string_view method = !words.empty() ? words[0] : std::string_view();
  const std::string_view target = words.size() > 1 ? words[1] : std::string_view();
  if (method != "GET") return {std::nullopt, KeepWaiting{}};
  if (target.starts_with("/favicon.ico")) return {std::string(FAVICON_REPLY), KeepWaiting{}};

  const std::string address = "http://localhost" + escape_target(target);
  auto url = boost::urls::parse_uri(address);
  if (!url || !valid_authority(*url)) return {std::string(BAD_TARGET_REPLY), KeepWaiting{}};

  std::optional<std::string> code, state, error, description;
  if (url->has_query()) {
    for (auto& [name, value] : net::form_decode(url->encoded_query())) {
      if (name == "code")
        code = std::move(value);
      else if (name == "state")
        state = std::move(value);
      else if (name == "error")
        error = std::move(value);
      else if (name == "error_description")
        description = std::move(value);
    }
  }

  if (error) {
    std::string message = "Login cancelado/negado (" + *error + ").";
    if (description) {
      message += " ";
      message += trim_white_space(*description);
    }
    return {page_reply(true, CANCELLED_PAGE), RedirectError{std::move(message)}};
  }
  if (!code && !state) return {page_reply(true, NEUTRAL_PAGE), KeepWaiting{}};
  if (code && !state) return {std::nullopt, RedirectError{"Callback inválido (sem state)."}};
  if (*state != expected_state)
    return {page_reply(false, INVALID_PAGE), RedirectError{"Callback inválido (state não confere)."}};
  if (!code) return {std::nullopt, RedirectError{"Callback inválido (sem code)."}};
  return {page_reply(true, COMPLETED_PAGE), AuthorizationCode{std::move(*code)}};
}

asio::awaitable<RedirectOutcome> handle_redirect_connection(tcp::socket socket, std::string expected_state,
                                                            Clock::time_point read_deadline) {
  co_return co_await read_and_answer(socket, expected_state, read_deadline);
}

std::expected<RedirectListener, std::string> open_redirect_listener(const asio::any_io_executor& executor) {
  constexpr std::string_view START_FAILED = "Falha ao iniciar servidor local de login (loopback): ";
  // A port whose ::1 side is taken is given up for another; after a few, 127.0.0.1 alone.
  constexpr int ATTEMPTS = 8;
  for (int attempt = 1;; ++attempt) {
    RedirectListener listener;
    boost::system::error_code ec;
    tcp::acceptor& v4 = listener.acceptors.emplace_back(executor);
    v4.open(tcp::v4(), ec);
    if (!ec) v4.bind(tcp::endpoint(asio::ip::address_v4::loopback(), 0), ec);
    if (!ec) v4.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) return std::unexpected(std::string(START_FAILED) + ec.message());
    const auto local = v4.local_endpoint(ec);
    if (ec) return std::unexpected("Falha ao obter porta do servidor local: " + ec.message());
    listener.port = local.port();

    tcp::acceptor v6(executor);
    v6.open(tcp::v6(), ec);
    if (!ec) v6.set_option(asio::ip::v6_only(true), ec);
    if (!ec) v6.bind(tcp::endpoint(asio::ip::address_v6::loopback(), listener.port), ec);
    if (!ec) v6.listen(asio::socket_base::max_listen_connections, ec);
    if (!ec) {
      listener.acceptors.push_back(std::move(v6));
      return listener;
    }
    if (ec != asio::error::address_in_use || attempt == ATTEMPTS) return listener;  // no IPv6 here
  }
}

asio::awaitable<std::expected<std::string, std::string>> wait_for_redirect(RedirectListener listener,
                                                                           std::string expected_state,
                                                                           WaitBounds bounds) {
  auto strand = asio::make_strand(co_await asio::this_coro::executor);
  auto shared = std::make_shared<WaitShared>(strand, std::move(listener));
  co_return co_await asio::co_spawn(strand, wait_on_strand(shared, std::move(expected_state), bounds),
                                    asio::use_awaitable);
}

}  // namespace brivanta::auth
