// The loopback receiver of the sign-in redirect: a TCP listener on the loopback addresses for
// one attempt, and the handling of each connection on it (read the request line, answer with a
// minimal HTTP/1.1 reply, close). Not a general server: one request per connection, no
// keep-alive, nothing read past the request line.
#pragma once
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <atomic>
#include <chrono>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "support/runtime.h"

namespace brivanta::auth {

// The fixed replies.
inline constexpr std::string_view FAVICON_REPLY = "HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n";
inline constexpr std::string_view BAD_TARGET_REPLY = "HTTP/1.1 400 Bad Request\r\nConnection: close\r\n\r\n";
inline constexpr std::string_view NEUTRAL_PAGE = "<html><body><p>Você pode voltar ao app.</p></body></html>";
inline constexpr std::string_view CANCELLED_PAGE =
    "<html><body><h3>Login cancelado</h3><p>Você pode fechar esta janela e voltar ao app.</p></body></html>";
inline constexpr std::string_view COMPLETED_PAGE =
    "<html><body><h3>Login concluído</h3><p>Você pode fechar esta janela e voltar ao app.</p></body></html>";
inline constexpr std::string_view INVALID_PAGE =
    "<html><body><h3>Login inválido</h3><p>State inválido. Volte ao app e tente novamente.</p></body></html>";

// A whole reply: status line, Content-Type, Content-Length, Connection: close, body.
std::string page_reply(bool ok, std::string_view body);

struct KeepWaiting {};
struct AuthorizationCode {
  std::string code;
};
struct RedirectError {
  std::string message;
};
using RedirectOutcome = std::variant<KeepWaiting, AuthorizationCode, RedirectError>;

struct RedirectAnswer {
  std::optional<std::string> reply;  // none: close without writing
  RedirectOutcome outcome;
};

// What one request (the bytes read from a connection) gets and means.
RedirectAnswer answer_redirect_request(std::string_view request, std::string_view expected_state);

// Bounds of the wait: the deadline and the cancel flag are looked at at least every `slice`. The
// deadline is a time of `now`, the steady clock unless one is given.
struct WaitBounds {
  std::chrono::steady_clock::time_point deadline;
  const std::atomic<bool>* cancelled = nullptr;
  std::chrono::milliseconds slice{400};
  std::function<std::chrono::steady_clock::time_point()> now;
};

// How long one connection may take to send its request line, and how many may be open at once
// (beyond that the oldest is closed): a local program that opens connections and sends nothing
// holds none of the others up.
inline constexpr std::chrono::seconds REQUEST_LINE_WAIT{10};
inline constexpr size_t MAX_OPEN_CONNECTIONS = 16;

// The listener of one sign-in attempt: 127.0.0.1 and, where the machine has IPv6, ::1 on the
// same port, so that "localhost" reaches it whichever address the browser tries and no other
// program can take the other one.
struct RedirectListener {
  std::vector<asio::ip::tcp::acceptor> acceptors;
  uint16_t port = 0;
};

// Binds the listener on a port the system picks. A machine where ::1 cannot be bound gets
// 127.0.0.1 alone; a port whose ::1 side another program holds is given up for another one.
// Errors: "Falha ao iniciar servidor local de login (loopback): {}", "Falha ao obter porta do
// servidor local: {}".
std::expected<RedirectListener, std::string> open_redirect_listener(const asio::any_io_executor& executor);

// Reads one request (until the first line feed, the connection's end, 16,384 bytes or
// `read_deadline`), answers it and closes the connection. A read failure ends the sign-in:
// "Falha ao ler callback do login: {}". A connection that reaches the deadline is closed and
// the wait goes on.
asio::awaitable<RedirectOutcome> handle_redirect_connection(asio::ip::tcp::socket socket, std::string expected_state,
                                                            std::chrono::steady_clock::time_point read_deadline);

// Serves the listener's connections, each as a task of its own, until one of them ends the
// wait. Answers the authorization code, or "login_cancelado", "Timeout aguardando retorno do
// login. Tente novamente.", "Falha ao receber callback do login: {}" or the receiver's own
// texts. The listener is closed when it returns.
asio::awaitable<std::expected<std::string, std::string>> wait_for_redirect(RedirectListener listener,
                                                                           std::string expected_state,
                                                                           WaitBounds bounds);

inline constexpr std::string_view LOGIN_CANCELLED = "login_cancelado";
inline constexpr std::string_view LOGIN_TIMEOUT = "Timeout aguardando retorno do login. Tente novamente.";

}  // namespace brivanta::auth
