#include "platform/ctrl_c.h"

#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <pthread.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>

namespace brivanta::platform {

namespace asio = boost::asio;

namespace {

sigset_t sigint_only() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  return set;
}

bool held_here() {
  sigset_t current;
  return pthread_sigmask(SIG_BLOCK, nullptr, &current) == 0 && sigismember(&current, SIGINT) == 1;
}

}  // namespace

bool hold_ctrl_c() {
  const sigset_t set = sigint_only();
  return pthread_sigmask(SIG_BLOCK, &set, nullptr) == 0;
}

asio::awaitable<bool> wait_for_ctrl_c() {
  auto executor = co_await asio::this_coro::executor;
  boost::system::error_code ec;
  if (!held_here()) {
    asio::signal_set signals(executor);
    signals.add(SIGINT, ec);
    if (ec) co_return false;
    co_await signals.async_wait(asio::use_awaitable);
    co_return true;
  }
  const sigset_t set = sigint_only();
  const int fd = ::signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
  if (fd < 0) co_return false;
  asio::posix::stream_descriptor descriptor(executor, fd);  // owns the descriptor from here on
  while (true) {
    signalfd_siginfo info{};
    const ssize_t n = ::read(descriptor.native_handle(), &info, sizeof info);
    if (n == static_cast<ssize_t>(sizeof info)) co_return true;
    if (n < 0 && errno != EAGAIN && errno != EINTR) co_return false;
    co_await descriptor.async_wait(asio::posix::stream_descriptor::wait_read, asio::use_awaitable);
  }
}

}  // namespace brivanta::platform
