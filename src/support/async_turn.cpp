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

asio::awaitable<AsyncTurnsByKey::Turn> AsyncTurnsByKey::take(std::string key) {
  std::shared_ptr<AsyncTurns> turns;
  {
    std::lock_guard lock(mutex_);
    std::erase_if(turns_, [](const auto& entry) { return entry.second.expired(); });
    auto& slot = turns_[key];
    turns = slot.lock();
    if (!turns) {
      turns = std::make_shared<AsyncTurns>();
      slot = turns;
    }
  }
  auto turn = co_await turns->take();
  co_return Turn(std::move(turns), std::move(turn));
}

std::size_t AsyncTurnsByKey::keys() const {
  std::lock_guard lock(mutex_);
  return static_cast<std::size_t>(
      std::count_if(turns_.begin(), turns_.end(), [](const auto& entry) { return !entry.second.expired(); }));
}

std::size_t AsyncTurnsByKey::waiting(const std::string& key) const {
  std::lock_guard lock(mutex_);
  auto it = turns_.find(key);
  auto turns = it == turns_.end() ? nullptr : it->second.lock();
  return turns ? turns->waiting() : 0;
}

}  // namespace brivanta
