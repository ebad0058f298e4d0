// One holder at a time for asynchronous tasks: a task awaits its turn without holding a thread,
// and the turn passes straight to the next waiter, in the order they came, when the holder ends.
#pragma once
#include <boost/asio/awaitable.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>

#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>

namespace brivanta {

class AsyncTurns {
 public:
  // Held until it goes out of scope; then the next waiter, if any, holds the turn.
  class Turn {
   public:
    explicit Turn(AsyncTurns& turns) : turns_(&turns) {}
    Turn(Turn&& other) noexcept : turns_(other.turns_) { other.turns_ = nullptr; }
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;
    Turn& operator=(Turn&&) = delete;
    ~Turn() {
      if (turns_) turns_->release();
    }

   private:
    AsyncTurns* turns_;
  };

  // Resumes once the caller holds the turn. A task cancelled while it waits gives up its place
  // (and passes the turn on if it had just been handed it).
  boost::asio::awaitable<Turn> take();

  bool held() const;
  std::size_t waiting() const;

 private:
  using Wake = boost::asio::experimental::concurrent_channel<void(boost::system::error_code)>;
  void release();

  mutable std::mutex mutex_;
  bool held_ = false;
  // A waiter whose task was destroyed unresumed (its run time stopped) has let go of its own.
  std::deque<std::weak_ptr<Wake>> waiting_;
};

}  // namespace brivanta
