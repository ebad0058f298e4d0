// The probe that tells a mount whose server is gone from a live one, against real loopback
// sockets: refused, silent, and servers that answer with and without the WebDAV headers.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/linux/drive_mounter_gio.h"

namespace brivanta::platform {
namespace {

using namespace std::chrono_literals;

// A socket bound to a free loopback port; listening or not.
class LoopbackSocket {
 public:
  explicit LoopbackSocket(bool listening) : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
    socklen_t size = sizeof at;
    EXPECT_EQ(::getsockname(fd_, reinterpret_cast<sockaddr*>(&at), &size), 0);
    port_ = ntohs(at.sin_port);
    if (listening) {
      EXPECT_EQ(::listen(fd_, 4), 0);
    }
  }
  ~LoopbackSocket() { ::close(fd_); }
  LoopbackSocket(const LoopbackSocket&) = delete;
  LoopbackSocket& operator=(const LoopbackSocket&) = delete;
  int fd() const { return fd_; }
  uint16_t port() const { return port_; }

 private:
  int fd_;
  uint16_t port_ = 0;
};

// Answers one connection with `answer` once the request's head has come, then closes it; records
// the request.
class OneAnswer {
 public:
  explicit OneAnswer(std::string answer)
      : thread_([this, answer = std::move(answer)] {
          const int peer = ::accept(socket_.fd(), nullptr, nullptr);
          if (peer < 0) return;
          char buffer[1024];
          while (request_.find("\r\n\r\n") == std::string::npos) {
            const ssize_t n = ::recv(peer, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            request_.append(buffer, static_cast<size_t>(n));
          }
          (void)::send(peer, answer.data(), answer.size(), MSG_NOSIGNAL);
          ::close(peer);
        }) {}
  ~OneAnswer() { join(); }
  OneAnswer(const OneAnswer&) = delete;
  OneAnswer& operator=(const OneAnswer&) = delete;
  uint16_t port() const { return socket_.port(); }
  const std::string& request() {
    join();
    return request_;
  }

 private:
  void join() {
    if (thread_.joinable()) thread_.join();
  }
  LoopbackSocket socket_{true};
  std::string request_;
  std::thread thread_;
};

TEST(ShareProbe, AServerIsGoneWhenItRefusesOrAnswersWithoutTheWebDavHeaders) {
  struct Case {
    const char* name;
    std::string answer;
    ShareServer expected;
  } cases[] = {
      {"the program's server",
       "HTTP/1.1 200 OK\r\nDAV: 1, 2\r\nAllow: OPTIONS, PROPFIND, GET, HEAD, LOCK, UNLOCK\r\n"
       "MS-Author-Via: DAV\r\nContent-Length: 0\r\n\r\n",
       ShareServer::Answers},
      {"names in another case, a longer class list", "HTTP/1.1 200 OK\r\ndav:1,2,3\r\nms-author-via:  dav \r\n\r\n",
       ShareServer::Answers},
      {"a plain web server", "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n", ShareServer::Gone},
      {"class 1 only", "HTTP/1.1 200 OK\r\nDAV: 1\r\nMS-Author-Via: DAV\r\n\r\n", ShareServer::Gone},
      {"another WebDAV server", "HTTP/1.1 200 OK\r\nDAV: 1, 2\r\n\r\n", ShareServer::Gone},
      {"the headers only in the body",
       "HTTP/1.1 200 OK\r\nContent-Length: 34\r\n\r\nDAV: 1, 2\r\nMS-Author-Via: DAV\r\n", ShareServer::Gone},
      {"not HTTP", "SSH-2.0-OpenSSH_9.2\r\n", ShareServer::Gone},
      {"closed without a word", "", ShareServer::Answers},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OneAnswer server(c.answer);
    EXPECT_EQ(probe_share_server(server.port(), "Brivanta"), c.expected);
    const std::string port = std::to_string(server.port());
    EXPECT_TRUE(server.request().starts_with("OPTIONS /Brivanta/ HTTP/1.1\r\nHost: 127.0.0.1:" + port + "\r\n"))
        << server.request();
  }

  LoopbackSocket bound_only(false);  // nothing listens there: the connection is refused
  EXPECT_EQ(probe_share_server(bound_only.port(), "Brivanta"), ShareServer::Gone);
}

TEST(ShareProbe, AServerThatDoesNotAnswerInTimeCountsAsLive) {
  LoopbackSocket silent(true);  // takes the connection (the kernel's backlog) and says nothing
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(probe_share_server(silent.port(), "Brivanta", 300ms), ShareServer::Answers);
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_GE(took, 300ms);
  EXPECT_LT(took, 30s) << "the probe is bounded by its limit";
}

}  // namespace
}  // namespace brivanta::platform
