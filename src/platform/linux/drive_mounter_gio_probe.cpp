// Whether a server still answers for a share on the loopback: one WebDAV OPTIONS request over a
// plain socket, the whole exchange within one time limit.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "platform/linux/drive_mounter_gio.h"
#include "support/text.h"

namespace brivanta::platform {
namespace {

using Clock = std::chrono::steady_clock;

// The most of an answer's head the probe reads; the program's server sends a few hundred bytes.
constexpr size_t MAX_HEAD = 16 * 1024;

class Socket {
 public:
  Socket() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0)) {}
  ~Socket() {
    if (fd_ >= 0) ::close(fd_);
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

// Waits until `fd` is ready for `events` or the deadline has passed; false then.
bool wait_for(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd p{fd, events, 0};
    const int n = ::poll(&p, 1, static_cast<int>(left));
    if (n > 0) return true;
    if (n < 0 && errno != EINTR) return false;
  }
}

// "1, 2" or a longer list holding both classes.
bool names_classes_1_and_2(std::string_view value) {
  bool one = false, two = false;
  for (const auto item : split(value, ',')) {
    one = one || trim_white_space(item) == "1";
    two = two || trim_white_space(item) == "2";
  }
  return one && two;
}

// Whether the answer's head (status line and header lines, CR LF each) carries both headers.
bool carries_webdav_headers(std::string_view head) {
  bool dav = false, author = false;
  const auto lines = split(head, '\n');
  for (size_t i = 1; i < lines.size(); ++i) {  // past the status line
    const auto colon = lines[i].find(':');
    if (colon == std::string_view::npos) continue;
    const auto name = trim_white_space(lines[i].substr(0, colon));
    const auto value = trim_white_space(lines[i].substr(colon + 1));  // and its CR
    if (equals_ignore_ascii_case(name, "DAV")) dav = dav || names_classes_1_and_2(value);
    if (equals_ignore_ascii_case(name, "MS-Author-Via")) author = author || equals_ignore_ascii_case(value, "DAV");
  }
  return dav && author;
}

}  // namespace

ShareServer probe_share_server(uint16_t port, std::string_view name, std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  Socket socket;
  if (socket.fd() < 0) return ShareServer::Answers;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(socket.fd(), reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
    if (errno == ECONNREFUSED) return ShareServer::Gone;
    if (errno != EINPROGRESS) return ShareServer::Answers;
    if (!wait_for(socket.fd(), POLLOUT, deadline)) return ShareServer::Answers;
    int error = 0;
    socklen_t size = sizeof error;
    if (::getsockopt(socket.fd(), SOL_SOCKET, SO_ERROR, &error, &size) != 0) return ShareServer::Answers;
    if (error == ECONNREFUSED) return ShareServer::Gone;
    if (error != 0) return ShareServer::Answers;
  }

  const std::string request = "OPTIONS /" + std::string(name) +
                              "/ HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                              "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
  for (size_t sent = 0; sent < request.size();) {
    if (!wait_for(socket.fd(), POLLOUT, deadline)) return ShareServer::Answers;
    const ssize_t n = ::send(socket.fd(), request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (n > 0) {
      sent += static_cast<size_t>(n);
    } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
      return ShareServer::Answers;
    }
  }

  std::string head;
  char buffer[4096];
  while (head.find("\r\n\r\n") == std::string::npos) {
    if (head.size() > MAX_HEAD) return ShareServer::Gone;  // no WebDAV server of ours talks like that
    if (!wait_for(socket.fd(), POLLIN, deadline)) return ShareServer::Answers;
    const ssize_t n = ::recv(socket.fd(), buffer, sizeof buffer, 0);
    if (n > 0) {
      head.append(buffer, static_cast<size_t>(n));
    } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
      if (head.empty()) return ShareServer::Answers;  // closed without a word: no answer to judge
      break;                                          // what came is the whole answer
    }
  }
  if (!head.starts_with("HTTP/")) return ShareServer::Gone;
  return carries_webdav_headers(std::string_view(head).substr(0, head.find("\r\n\r\n"))) ? ShareServer::Answers
                                                                                         : ShareServer::Gone;
}

}  // namespace brivanta::platform
