#include "auth/redirect_receiver.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include <future>
#include <optional>
#include <thread>

namespace brivanta::auth {
namespace {

using namespace std::chrono_literals;
using asio::ip::tcp;

const std::string STATE = "abcdefghijklmnopqrstuv";

// The error text of a finished wait, or "(code …)" when it gave a code.
std::string error_of(const std::expected<std::string, std::string>& r) {
  return r ? "(code " + *r + ")" : r.error();
}

std::string outcome_text(const RedirectOutcome& o) {
  if (std::holds_alternative<KeepWaiting>(o)) return "keep";
  if (auto* c = std::get_if<AuthorizationCode>(&o)) return "code:" + c->code;
  return "error:" + std::get<RedirectError>(o).message;
}

TEST(RedirectAnswer, FixedRepliesHaveTheirBytes) {
  EXPECT_EQ(FAVICON_REPLY.size(), 46u);
  EXPECT_EQ(BAD_TARGET_REPLY.size(), 47u);
  EXPECT_EQ(NEUTRAL_PAGE.size(), 58u);
  EXPECT_EQ(CANCELLED_PAGE.size(), 103u);
  EXPECT_EQ(COMPLETED_PAGE.size(), 104u);
  EXPECT_EQ(INVALID_PAGE.size(), 105u);
  EXPECT_EQ(page_reply(false, "<p/>"),
            "HTTP/1.1 400 Bad Request\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: 4\r\n"
            "Connection: close\r\n\r\n<p/>");
}

TEST(RedirectAnswer, DecidesByTheQuery) {
  const std::string ok = page_reply(true, COMPLETED_PAGE);
  const std::string cancelled = page_reply(true, CANCELLED_PAGE);
  const std::string invalid = page_reply(false, INVALID_PAGE);
  const std::string neutral = page_reply(true, NEUTRAL_PAGE);
  const std::string none = "-";
  struct Case {
    std::string request;
    std::string reply;  // "-" for none
    std::string outcome;
  };
  const std::vector<Case> cases = {
      {"GET /?code=C1&state=" + STATE + " HTTP/1.1\r\nHost: localhost\r\n\r\n", ok, "code:C1"},
      {"GET /?code=one&code=two&state=" + STATE + " HTTP/1.1\n", ok, "code:two"},
      {"GET /?state=" + STATE + "&code=a%2Fb+c HTTP/1.1\r\n", ok, "code:a/b c"},
      {"GET /?error=access_denied&error_description=%20User+cancelled%20&state=" + STATE + " HTTP/1.1\r\n", cancelled,
       "error:Login cancelado/negado (access_denied). User cancelled"},
      {"GET /?code=C&state=" + STATE + "&error=server_error HTTP/1.1\r\n", cancelled,
       "error:Login cancelado/negado (server_error)."},
      {"GET /?state=" + STATE + "&error=x&error_description=+++ HTTP/1.1\r\n", cancelled,
       "error:Login cancelado/negado (x). "},
      // Answers without this attempt's state are refused and do not end the wait: any local
      // program can send them.
      {"GET /?error=access_denied HTTP/1.1\r\n", invalid, "keep"},
      {"GET /?error=access_denied&state=forged HTTP/1.1\r\n", invalid, "keep"},
      {"GET /?code=C&state=wrong HTTP/1.1\r\n", invalid, "keep"},
      {"GET /?state=wrong HTTP/1.1\r\n", invalid, "keep"},
      {"GET /?code=C HTTP/1.1\r\n", invalid, "keep"},
      {"GET /?code=C&state=" + STATE + "x HTTP/1.1\r\n", invalid, "keep"},
      {"GET /?code=C&state= HTTP/1.1\r\n", invalid, "keep"},
      {"GET /favicon.ico HTTP/1.1\r\n", std::string(FAVICON_REPLY), "keep"},
      {"GET /favicon.icoXYZ?code=C&state=" + STATE + " HTTP/1.1\r\n", std::string(FAVICON_REPLY), "keep"},
      {"POST /?code=C&state=" + STATE + " HTTP/1.1\r\n", none, "keep"},
      {"get /?code=C&state=" + STATE + " HTTP/1.1\r\n", none, "keep"},
      {"GET / HTTP/1.1\r\n", neutral, "keep"},
      {"GET /?session_state=x HTTP/1.1\r\n", neutral, "keep"},
      {"GET\r\n", neutral, "keep"},
      {"GET :abc HTTP/1.1\r\n", std::string(BAD_TARGET_REPLY), "keep"},
      {"GET :99999/?code=C&state=" + STATE + " HTTP/1.1\r\n", std::string(BAD_TARGET_REPLY), "keep"},
      {"GET %zz HTTP/1.1\r\n", std::string(BAD_TARGET_REPLY), "keep"},
      {"GET /caf\xC3\xA9?code=%C3%A7%FF&state=" + STATE + "#frag HTTP/1.1\r\n", ok, "code:\xC3\xA7\xEF\xBF\xBD"},
      {"GET /?state=" + STATE + " HTTP/1.1\r\n", none, "error:Callback inválido (sem code)."},
      {"GET /?state=" + STATE + "&code HTTP/1.1\r\n", ok, "code:"},
      {"GET /?code=50%&state=" + STATE + " HTTP/1.1\r\n", ok, "code:50%"},
      {"  GET   /?code=W&state=" + STATE + "  \r\n", ok, "code:W"},
      {"GET\xC2\xA0/?code=N&state=" + STATE + "\xE2\x80\x83HTTP/1.1\r\n", ok, "code:N"},  // no-break and em spaces
      {"\r\nGET /?code=C&state=" + STATE + " HTTP/1.1\r\n", none, "keep"},
      {"", none, "keep"},
  };
  for (const auto& c : cases) {
    auto a = answer_redirect_request(c.request, STATE);
    EXPECT_EQ(a.reply.value_or(none), c.reply) << c.request;
    EXPECT_EQ(outcome_text(a.outcome), c.outcome) << c.request;
  }
}

// The receiver's listener and its wait on a run time of its own.
class ReceiverSockets : public ::testing::Test {
 protected:
  Runtime runtime{2, 1};
  std::atomic<bool> cancelled{false};
  uint16_t port = 0;
  bool has_ipv6 = false;

  std::optional<RedirectListener> listener;

  void TearDown() override { runtime.stop(); }

  // A new listener: `port` is known, and connections can be opened, before the wait starts.
  void open() {
    auto opened = open_redirect_listener(runtime.executor());
    ASSERT_TRUE(opened) << opened.error();
    port = opened->port;
    has_ipv6 = opened->acceptors.size() == 2;
    listener = std::move(*opened);
  }

  // Waits on the listener opened last (a new one when none is waiting to be used).
  std::future<std::expected<std::string, std::string>> wait(std::chrono::milliseconds limit,
                                                            std::chrono::milliseconds slice = 50ms) {
    if (!listener) open();
    WaitBounds b{std::chrono::steady_clock::now() + limit, &cancelled, slice};
    auto waiting = wait_for_redirect(std::move(*listener), STATE, b);
    listener.reset();
    return asio::co_spawn(runtime.executor(), std::move(waiting), asio::use_future);
  }

  int connect_raw(bool v6 = false) {
    int fd = -1;
    int rc = -1;
    if (v6) {
      fd = ::socket(AF_INET6, SOCK_STREAM, 0);
      sockaddr_in6 a{};
      a.sin6_family = AF_INET6;
      a.sin6_port = htons(port);
      a.sin6_addr = in6addr_loopback;
      rc = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    } else {
      fd = ::socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_port = htons(port);
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      rc = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
    EXPECT_EQ(rc, 0) << (v6 ? "[::1]:" : "127.0.0.1:") << port;
    return fd;
  }

  // Sends `request` (in pieces when asked), then reads until the receiver closes.
  std::string exchange(const std::vector<std::string>& pieces, bool v6 = false) {
    int fd = connect_raw(v6);
    for (const auto& p : pieces) {
      ::send(fd, p.data(), p.size(), MSG_NOSIGNAL);
      std::this_thread::sleep_for(20ms);
    }
    std::string reply;
    char buf[4096];
    for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) reply.append(buf, static_cast<size_t>(n));
    ::close(fd);
    return reply;
  }
};

TEST_F(ReceiverSockets, KeepsWaitingThroughNoiseUntilTheCode) {
  auto result = wait(60s);
  // A connection closed without a byte, a favicon request, a POST and a neutral GET do not end it.
  ::close(connect_raw());
  EXPECT_EQ(exchange({"GET /favicon.ico HTTP/1.1\r\n\r\n"}), FAVICON_REPLY);
  EXPECT_EQ(exchange({"POST /?code=C&state=" + STATE + " HTTP/1.1\r\n\r\n"}), "");
  EXPECT_EQ(exchange({"GET / HTTP/1.1\r\n\r\n"}), page_reply(true, NEUTRAL_PAGE));
  // The request line may come in pieces.
  EXPECT_EQ(exchange({"GET /?code=the-code&st", "ate=" + STATE + " HTTP/1.1\r\n\r\n"}),
            page_reply(true, COMPLETED_PAGE));
  ASSERT_EQ(result.wait_for(30s), std::future_status::ready);
  EXPECT_EQ(result.get().value_or("(error)"), "the-code");
}

TEST_F(ReceiverSockets, ForgedAnswersLeaveTheSignInWaitingForTheRealOne) {
  auto result = wait(60s);
  for (const std::string query :
       {"code=C&state=forged", "state=forged", "code=C", "error=access_denied", "error=access_denied&state=forged"}) {
    EXPECT_EQ(exchange({"GET /?" + query + " HTTP/1.1\r\n\r\n"}), page_reply(false, INVALID_PAGE)) << query;
    EXPECT_EQ(result.wait_for(0s), std::future_status::timeout) << query;
  }
  EXPECT_EQ(exchange({"GET /?code=real&state=" + STATE + " HTTP/1.1\r\n\r\n"}), page_reply(true, COMPLETED_PAGE));
  ASSERT_EQ(result.wait_for(30s), std::future_status::ready);
  EXPECT_EQ(error_of(result.get()), "(code real)");

  // An error answer that carries the attempt's state ends it with the identity platform's reason.
  auto denied = wait(60s);
  EXPECT_EQ(exchange({"GET /?error=access_denied&state=" + STATE + " HTTP/1.1\r\n\r\n"}),
            page_reply(true, CANCELLED_PAGE));
  EXPECT_EQ(error_of(denied.get()), "Login cancelado/negado (access_denied).");
}

// Silent connections opened first, more of them than may be open at once, hold up neither the
// real redirect nor each other: the redirect is answered while they are still open.
TEST_F(ReceiverSockets, SilentConnectionsDoNotHoldTheRedirect) {
  open();
  std::vector<int> silent;
  for (size_t i = 0; i < MAX_OPEN_CONNECTIONS + 4; ++i) silent.push_back(connect_raw());
  auto result = wait(60s);
  EXPECT_EQ(exchange({"GET /?code=late-code&state=" + STATE + " HTTP/1.1\r\n"}), page_reply(true, COMPLETED_PAGE));
  ASSERT_EQ(result.wait_for(30s), std::future_status::ready);
  EXPECT_EQ(result.get().value_or("(error)"), "late-code");
  // The wait's end closed every connection it still held.
  char byte;
  for (int fd : silent) {
    EXPECT_EQ(::recv(fd, &byte, 1, 0), 0);
    ::close(fd);
  }
}

// "localhost" may resolve to ::1 first: the listener holds both loopback addresses on one port.
TEST_F(ReceiverSockets, ListensOnBothLoopbackAddresses) {
  auto result = wait(60s);
  if (!has_ipv6) {
    // Only where ::1 cannot be bound at all: then no program can take it either.
    int probe = ::socket(AF_INET6, SOCK_STREAM, 0);
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    a.sin6_addr = in6addr_loopback;
    EXPECT_TRUE(probe < 0 || ::bind(probe, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0);
    if (probe >= 0) ::close(probe);
    cancelled = true;
    EXPECT_EQ(error_of(result.get()), LOGIN_CANCELLED);
    return;
  }
  EXPECT_EQ(exchange({"GET / HTTP/1.1\r\n"}), page_reply(true, NEUTRAL_PAGE));
  EXPECT_EQ(exchange({"GET /?code=v6&state=" + STATE + " HTTP/1.1\r\n"}, true), page_reply(true, COMPLETED_PAGE));
  EXPECT_EQ(result.get().value_or("(error)"), "v6");
}

TEST_F(ReceiverSockets, DeadlineAndCancelEndTheWaitWhileAConnectionIsSilent) {
  open();
  int silent = connect_raw();
  auto timed_out = wait(300ms);
  ASSERT_EQ(timed_out.wait_for(30s), std::future_status::ready);
  EXPECT_EQ(error_of(timed_out.get()), LOGIN_TIMEOUT);
  ::close(silent);

  open();
  silent = connect_raw();
  auto cancel = wait(60s);
  cancelled = true;
  ASSERT_EQ(cancel.wait_for(30s), std::future_status::ready);
  EXPECT_EQ(error_of(cancel.get()), LOGIN_CANCELLED);
  ::close(silent);
}

TEST_F(ReceiverSockets, CancelIsSeenBeforeTheDeadline) {
  cancelled = true;
  EXPECT_EQ(error_of(wait(0ms).get()), LOGIN_CANCELLED);
  cancelled = false;
  EXPECT_EQ(error_of(wait(0ms).get()), LOGIN_TIMEOUT);
}

// A connection that never finishes its request line is let go after its own limit; its read is
// bounded by the time given, not by the client.
TEST(RedirectConnection, ASilentConnectionIsDroppedAtItsReadDeadline) {
  Runtime runtime{1, 1};
  tcp::acceptor acceptor(runtime.executor(), {asio::ip::address_v4::loopback(), 0});
  tcp::socket client(runtime.executor());
  client.connect(acceptor.local_endpoint());
  tcp::socket server = acceptor.accept();
  client.send(asio::buffer(std::string("GET /?code=C&state=") + STATE));  // no line feed, ever
  auto handled = asio::co_spawn(
      runtime.executor(),
      handle_redirect_connection(std::move(server), STATE, std::chrono::steady_clock::now() + 200ms), asio::use_future);
  ASSERT_EQ(handled.wait_for(30s), std::future_status::ready);
  EXPECT_EQ(outcome_text(handled.get()), "keep");
  char byte;
  boost::system::error_code ec;
  client.receive(asio::buffer(&byte, 1), 0, ec);
  EXPECT_EQ(ec, asio::error::eof);  // closed without a reply
  runtime.stop();
}

}  // namespace
}  // namespace brivanta::auth
