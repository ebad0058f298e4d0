// A steady clock that moves only when the test moves it, for code that measures its own time
// limits: the test decides when a limit has passed, however fast or slow the machine is.
#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>

namespace brivanta::testing {

class ManualClock {
 public:
  using time_point = std::chrono::steady_clock::time_point;

  time_point now() const {
    reads_.fetch_add(1);
    return START + std::chrono::nanoseconds(offset_.load());
  }
  void advance(std::chrono::nanoseconds by) { offset_.fetch_add(by.count()); }
  // How often the code under test has looked at the clock so far.
  std::uint64_t reads() const { return reads_.load(); }
  std::function<time_point()> function() {
    return [this] { return now(); };
  }

 private:
  // Any fixed point will do; the steady clock's own epoch keeps the values plausible.
  static constexpr time_point START{std::chrono::hours(1)};
  std::atomic<std::chrono::nanoseconds::rep> offset_{0};
  mutable std::atomic<std::uint64_t> reads_{0};
};

}  // namespace brivanta::testing
