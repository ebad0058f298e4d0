#include "support/async_turn.h"

#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <algorithm>

namespace brivanta {

namespace asio = boost::asio;

asio::awaitable<AsyncTurns::Turn> AsyncTurns::take() {
  std::shared_ptr<Wake> wake;
  {
    std::lock_guard lock(mutex_);
    if (!held_) {
      held_ = true;
      co_return Turn(*this);
    }
    // Room for the one wake-up, so that the releasing side never waits.
    wake = std::make_shared<Wake>(co_await asio::this_coro::executor, 1);
    waiting_.push_back(wake);
  }
  try {
    co_await wake->async_receive(asio::use_awaitable);
  } catch (...) {
    bool handed = false;
    {
      std::lock_guard lock(mutex_);
      auto it = std::find_if(waiting_.begin(), waiting_.end(), [&](const auto& w) { return w.lock() == wake; });
      if (it == waiting_.end()) {
        handed = true;
      } else {
        waiting_.erase(it);
      }
    }
    // The turn came as the wait was given up: it goes on to whoever is next.
    if (handed) release();
    throw;
  }
  co_return Turn(*this);
}

void AsyncTurns::release() {
  std::shared_ptr<Wake> next;
  {
    std::lock_guard lock(mutex_);
    while (!next && !waiting_.empty()) {
      next = waiting_.front().lock();
      waiting_.pop_front();
    }
    if (!next) {
      held_ = false;
      return;
    }
  }
  // Still held: the turn passes straight to the next waiter.
  next->try_send(boost::system::error_code{});
}

bool AsyncTurns::held() const {
  std::lock_guard lock(mutex_);
  return held_;
}

std::size_t AsyncTurns::waiting() const {
  std::lock_guard lock(mutex_);
  return waiting_.size();
}

}  // namespace brivanta
