#include "auth/redirect_receiver.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/url/parse.hpp>

#include <algorithm>
#include <array>

#include "auth/text.h"
#include "net/form.h"
#include "support/utf8.h"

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

double seconds_left(Clock::time_point deadline) {
  return std::chrono::duration<double>(deadline - Clock::now()).count();
}

// Time until the deadline, at most one slice.
std::chrono::steady_clock::duration next_slice(const WaitBounds& b) {
  auto left = b.deadline - Clock::now();
  return std::min<Clock::duration>(left, b.slice);
}

bool should_stop(const WaitBounds& b) {
  return (b.cancelled && b.cancelled->load()) || Clock::now() >= b.deadline;
}

// Waits until `io` is ready for reading or one slice has passed; true when ready (or failed,
// with the error in `ec`).
template <class Io>
asio::awaitable<bool> ready_within(Io& io, const WaitBounds& b, boost::system::error_code& ec) {
  asio::steady_timer timer(co_await asio::this_coro::executor);
  timer.expires_after(next_slice(b));
  auto either = io.async_wait(Io::wait_read, asio::as_tuple(asio::use_awaitable)) ||
                timer.async_wait(asio::as_tuple(asio::use_awaitable));
  auto r = co_await std::move(either);
  if (r.index() != 0) co_return false;
  ec = std::get<0>(std::get<0>(r));
  co_return true;
}

void close_quietly(tcp::socket& socket) {
  boost::system::error_code ignored;
  socket.close(ignored);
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
  const std::string_view method = words.size() > 0 ? words[0] : std::string_view();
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

asio::awaitable<ConnectionResult> handle_redirect_connection(tcp::socket socket, std::string expected_state,
                                                             WaitBounds bounds) {
  boost::system::error_code ec;
  socket.non_blocking(true, ec);
  std::string request;
  std::array<char, MAX_REQUEST_BYTES> buffer{};
  // The read is bounded by the deadline and the cancel flag: a client that connects and sends
  // nothing cannot hold the sign-in.
  while (request.size() < MAX_REQUEST_BYTES && request.find('\n') == std::string::npos) {
    if (should_stop(bounds)) {
      close_quietly(socket);
      co_return ReadInterrupted{};
    }
    if (!co_await ready_within(socket, bounds, ec)) continue;
    if (!ec) {
      size_t n = socket.read_some(asio::buffer(buffer.data(), MAX_REQUEST_BYTES - request.size()), ec);
      if (!ec) {
        request.append(buffer.data(), n);
        continue;
      }
    }
    if (ec == asio::error::would_block || ec == asio::error::try_again || ec == asio::error::interrupted) continue;
    if (ec == asio::error::eof) break;
    close_quietly(socket);
    co_return RedirectOutcome{RedirectError{"Falha ao ler callback do login: " + ec.message()}};
  }

  RedirectAnswer answer = answer_redirect_request(request, expected_state);
  if (answer.reply) {
    socket.non_blocking(false, ec);
    asio::write(socket, asio::buffer(*answer.reply), ec);  // a few hundred bytes: the send buffer takes them
    socket.shutdown(tcp::socket::shutdown_send, ec);
  }
  close_quietly(socket);
  co_return std::move(answer.outcome);
}

asio::awaitable<std::expected<std::string, std::string>> wait_for_redirect(tcp::acceptor& acceptor,
                                                                           std::string expected_state,
                                                                           WaitBounds bounds) {
  boost::system::error_code ec;
  acceptor.non_blocking(true, ec);
  auto executor = co_await asio::this_coro::executor;
  while (true) {
    if (bounds.cancelled && bounds.cancelled->load()) co_return std::unexpected(std::string(LOGIN_CANCELLED));
    if (seconds_left(bounds.deadline) <= 0) co_return std::unexpected(std::string(LOGIN_TIMEOUT));
    if (!co_await ready_within(acceptor, bounds, ec)) continue;
    tcp::socket socket(executor);
    if (!ec) acceptor.accept(socket, ec);
    if (ec == asio::error::would_block || ec == asio::error::try_again || ec == asio::error::interrupted) continue;
    if (ec) co_return std::unexpected("Falha ao receber callback do login: " + ec.message());

    auto handled = handle_redirect_connection(std::move(socket), expected_state, bounds);
    ConnectionResult result = co_await std::move(handled);
    if (std::holds_alternative<ReadInterrupted>(result)) continue;
    auto& outcome = std::get<RedirectOutcome>(result);
    if (auto* code = std::get_if<AuthorizationCode>(&outcome)) co_return std::move(code->code);
    if (auto* error = std::get_if<RedirectError>(&outcome)) co_return std::unexpected(std::move(error->message));
  }
}

}  // namespace brivanta::auth
