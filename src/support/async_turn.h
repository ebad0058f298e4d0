// One holder at a time for asynchronous tasks: a task awaits its turn without holding a thread,
// and the turn passes straight to the next waiter, in the order they came, when the holder ends.
#pragma once
#include <boost/asio/awaitable.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>

#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>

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

// One holder at a time per key (a path, a name): holders of different keys do not wait for each
// other. A key's turns are kept only while someone holds or awaits one.
class AsyncTurnsByKey {
 public:
  class Turn {
   public:
    Turn(std::shared_ptr<AsyncTurns> turns, AsyncTurns::Turn turn) : turns_(std::move(turns)), turn_(std::move(turn)) {}

   private:
    std::shared_ptr<AsyncTurns> turns_;  // outlives `turn_`, which lets go first
    AsyncTurns::Turn turn_;
  };

  // Resumes once the caller holds the turn of `key`.
  boost::asio::awaitable<Turn> take(std::string key);

  // How many keys are held or awaited; how many wait for `key`.
  std::size_t keys() const;
  std::size_t waiting(const std::string& key) const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::weak_ptr<AsyncTurns>> turns_;
};

}  // namespace brivanta
