#include "auth/redirect_receiver.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include <future>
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
      {"GET /?error=access_denied&error_description=%20User+cancelled%20 HTTP/1.1\r\n", cancelled,
       "error:Login cancelado/negado (access_denied). User cancelled"},
      {"GET /?code=C&state=" + STATE + "&error=server_error HTTP/1.1\r\n", cancelled,
       "error:Login cancelado/negado (server_error)."},
      {"GET /?error=x&error_description=+++ HTTP/1.1\r\n", cancelled, "error:Login cancelado/negado (x). "},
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
      {"GET /?code=C&state=wrong HTTP/1.1\r\n", invalid, "error:Callback inválido (state não confere)."},
      {"GET /?state=wrong HTTP/1.1\r\n", invalid, "error:Callback inválido (state não confere)."},
      {"GET /?code=C HTTP/1.1\r\n", none, "error:Callback inválido (sem state)."},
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

// A listener on 127.0.0.1 and the wait loop on a run time of its own.
class ReceiverSockets : public ::testing::Test {
 protected:
  Runtime runtime{2, 1};
  tcp::acceptor acceptor{runtime.executor()};
  std::atomic<bool> cancelled{false};
  uint16_t port = 0;

  void SetUp() override {
    acceptor.open(tcp::v4());
    acceptor.bind({asio::ip::address_v4::loopback(), 0});
    acceptor.listen();
    port = acceptor.local_endpoint().port();
  }
  void TearDown() override { runtime.stop(); }

  std::future<std::expected<std::string, std::string>> wait(std::chrono::milliseconds limit,
                                                            std::chrono::milliseconds slice = 50ms) {
    WaitBounds b{std::chrono::steady_clock::now() + limit, &cancelled, slice};
    return asio::co_spawn(runtime.executor(), wait_for_redirect(acceptor, STATE, b), asio::use_future);
  }

  int connect_raw() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    return fd;
  }

  // Sends `request` (in pieces when asked), then reads until the receiver closes.
  std::string exchange(const std::vector<std::string>& pieces) {
    int fd = connect_raw();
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
  auto result = wait(10s);
  // A connection closed without a byte, a favicon request, a POST and a neutral GET do not end it.
  ::close(connect_raw());
  EXPECT_EQ(exchange({"GET /favicon.ico HTTP/1.1\r\n\r\n"}), FAVICON_REPLY);
  EXPECT_EQ(exchange({"POST /?code=C&state=" + STATE + " HTTP/1.1\r\n\r\n"}), "");
  EXPECT_EQ(exchange({"GET / HTTP/1.1\r\n\r\n"}), page_reply(true, NEUTRAL_PAGE));
  // The request line may come in pieces.
  EXPECT_EQ(exchange({"GET /?code=the-code&st", "ate=" + STATE + " HTTP/1.1\r\n\r\n"}),
            page_reply(true, COMPLETED_PAGE));
  ASSERT_EQ(result.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(result.get().value_or("(error)"), "the-code");
}

TEST_F(ReceiverSockets, WrongStateAndMissingStateEndTheWait) {
  auto wrong = wait(10s);
  EXPECT_EQ(exchange({"GET /?code=C&state=bad HTTP/1.1\r\n\r\n"}), page_reply(false, INVALID_PAGE));
  EXPECT_EQ(error_of(wrong.get()), "Callback inválido (state não confere).");

  auto no_state = wait(10s);
  EXPECT_EQ(exchange({"GET /?code=C HTTP/1.1\r\n\r\n"}), "");  // closed without a reply
  EXPECT_EQ(error_of(no_state.get()), "Callback inválido (sem state).");
}

TEST_F(ReceiverSockets, ASilentConnectionOutlivesNeitherDeadlineNorCancel) {
  int silent = connect_raw();
  auto start = std::chrono::steady_clock::now();
  auto timed_out = wait(300ms);
  ASSERT_EQ(timed_out.wait_for(3s), std::future_status::ready);
  EXPECT_EQ(error_of(timed_out.get()), LOGIN_TIMEOUT);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1500ms);
  ::close(silent);

  silent = connect_raw();
  auto cancel = wait(60s);
  std::this_thread::sleep_for(100ms);
  cancelled = true;
  ASSERT_EQ(cancel.wait_for(2s), std::future_status::ready);
  EXPECT_EQ(error_of(cancel.get()), LOGIN_CANCELLED);
  ::close(silent);
}

TEST_F(ReceiverSockets, CancelIsSeenFirstAndTheSliceBoundsHowLate) {
  cancelled = true;
  EXPECT_EQ(error_of(wait(0ms).get()), LOGIN_CANCELLED);  // checked before the deadline
  cancelled = false;
  EXPECT_EQ(error_of(wait(0ms).get()), LOGIN_TIMEOUT);

  auto pending = wait(60s, 400ms);
  std::this_thread::sleep_for(50ms);
  auto asked = std::chrono::steady_clock::now();
  cancelled = true;
  ASSERT_EQ(pending.wait_for(2s), std::future_status::ready);
  EXPECT_LT(std::chrono::steady_clock::now() - asked, 700ms);
  EXPECT_EQ(error_of(pending.get()), LOGIN_CANCELLED);
}

}  // namespace
}  // namespace brivanta::auth
