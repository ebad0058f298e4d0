/*
 * Keeps one running instance per user and app id. The first launch takes an exclusive flock on a
 * lock file in the runtime folder and listens on a Unix socket beside it; a later launch finds the
 * lock taken and sends its hand-over text through that socket, ended by a NUL. The guard owns the
 * lock, the listening socket and an eventfd. Its thread polls both, passing each complete message
 * to on_message; its destructor writes the eventfd, joins the thread and then removes the socket
 * file.
 */
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <thread>
#include <utility>

#include "platform/single_instance.h"
#include "support/fd_io.h"
#include "support/folders.h"

namespace brivanta::platform {
namespace {

// Reading stops once this many bytes have come without a NUL; that message is dropped.
constexpr size_t MAX_MESSAGE = 64 * 1024;
// Linux keeps thread names to 15 bytes.
constexpr const char* THREAD_NAME = "brivanta-launch";

bool fill_address(sockaddr_un& addr, const std::string& path) {
  // A path too long for sun_path with its NUL is refused rather than cut short.
  if (path.size() >= sizeof(addr.sun_path)) return false;
  std::memset(&addr, 0, sizeof(addr));
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  return true;
}

bool send_hand_over(const std::string& socket_path, const std::string& text) {
  sockaddr_un addr{};
  if (!fill_address(addr, socket_path)) return false;
  Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (fd.get() < 0) return false;
  if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) return false;
  std::string payload = text;
  // The NUL tells the receiver that the message is whole.
  payload.push_back('\0');
  size_t sent = 0;
  while (sent < payload.size()) {
    // MSG_NOSIGNAL turns a closed peer into an error instead of a SIGPIPE.
    ssize_t n = ::send(fd.get(), payload.data() + sent, payload.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

class LinuxSingleInstance : public SingleInstance {
 public:
  LinuxSingleInstance(Fd lock, Fd listener, std::string socket_path, std::function<void(std::string)> on_message)
      : lock_(std::move(lock)),
        listener_(std::move(listener)),
        socket_path_(std::move(socket_path)),
        stop_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    // Without a listener or an eventfd no thread starts, and the guard only holds its lock, if
    // any.
    if (listener_.get() >= 0 && stop_.get() >= 0) {
      thread_ = std::thread([this, cb = std::move(on_message)] { serve(cb); });
      (void)::pthread_setname_np(thread_.native_handle(), THREAD_NAME);
    }
  }
  ~LinuxSingleInstance() override {
    if (thread_.joinable()) {
      const uint64_t one = 1;
      (void)!::write(stop_.get(), &one, sizeof(one));
      thread_.join();
    }
    // Only the guard that bound the socket removes its file.
    if (listener_.get() >= 0) ::unlink(socket_path_.c_str());
  }

 private:
  // Sleeps until a launch connects or the guard goes: nothing wakes it in between.
  void serve(const std::function<void(std::string)>& on_message) {
    for (;;) {
      pollfd p[2] = {{listener_.get(), POLLIN, 0}, {stop_.get(), POLLIN, 0}};
      if (::poll(p, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (p[1].revents != 0 || (p[0].revents & POLLIN) == 0) return;  // the guard goes, or the socket failed
      Fd conn(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
      if (conn.get() < 0) continue;
      // Only a launch of the same user may hand over.
      ucred cred{};
      socklen_t len = sizeof(cred);
      // SO_PEERCRED gives the connecting process's user; a connection from any other user is
      // closed unread when conn goes.
      if (::getsockopt(conn.get(), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != ::getuid()) continue;
      std::string text;
      char buf[4096];
      bool complete = false;
      while (text.size() < MAX_MESSAGE) {
        pollfd cp{conn.get(), POLLIN, 0};
        // A connection silent for 2 s is given up, so the thread gets back to accepting.
        if (::poll(&cp, 1, 2000) <= 0) break;
        ssize_t n = ::recv(conn.get(), buf, sizeof(buf), 0);
        if (n <= 0) break;
        text.append(buf, static_cast<size_t>(n));
        if (auto nul = text.find('\0'); nul != std::string::npos) {
          text.resize(nul);
          complete = true;
          break;
        }
      }
      // A connection closed before its NUL delivers nothing.
      if (complete) on_message(std::move(text));
    }
  }

  Fd lock_;
  Fd listener_;
  std::string socket_path_;
  Fd stop_;  // written once when the guard goes
  std::thread thread_;
};

}  // namespace

SingleInstanceResult acquire_single_instance(const std::string& app_id, const std::string& hand_over_text,
                                             std::function<void(std::string)> on_message) {
  SingleInstanceResult result;
  auto dir = runtime_dir();
  if (!dir) return result;  // no private folder: run as a normal instance
  const std::string lock_path = (*dir / (app_id + "-sim.lock")).string();
  const std::string socket_path = (*dir / (app_id + "-sic.sock")).string();

  Fd lock(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  // Only EWOULDBLOCK means another holder; when the open or the flock fails in any other way, this
  // launch goes on as the first instance.
  if (lock.get() >= 0 && ::flock(lock.get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
    // Another instance holds the guard: hand over, or go on as a normal instance when its
    // socket cannot be reached.
    if (send_hand_over(socket_path, hand_over_text)) {
      result.role = LaunchRole::HandedOver;
      return result;
    }
    // An empty guard: this launch runs on its own, without the lock and without taking hand-overs.
    result.guard = std::make_unique<LinuxSingleInstance>(Fd(), Fd(), socket_path, nullptr);
    return result;
  }

  ::unlink(socket_path.c_str());
  // The socket file of an earlier instance was removed just above, or bind would fail with the
  // address in use.
  Fd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_un addr{};
  if (listener.get() >= 0 && fill_address(addr, socket_path)) {
    // umask 077 creates the socket file readable and writable by its owner only.
    mode_t old = ::umask(077);
    bool bound = ::bind(listener.get(), reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0 &&
                 ::listen(listener.get(), 8) == 0;
    ::umask(old);
    // The guard still holds the lock then, but takes no hand-overs.
    if (!bound) listener.reset();
  } else {
    listener.reset();
  }
  result.guard =
      std::make_unique<LinuxSingleInstance>(std::move(lock), std::move(listener), socket_path, std::move(on_message));
  return result;
}

}  // namespace brivanta::platform
