// The lines a test takes in place of a log (a server's, a state's), written from any thread.
//
//   auto log = std::make_shared<LogLines>();
//   settings.log_line = [log](const std::string& line) { log->add(line); };
//   EXPECT_EQ(log->all(), std::vector<std::string>{"[ipc] …"});
#pragma once
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace brivanta::testing {

class LogLines {
 public:
  void add(const std::string& line) {
    const std::lock_guard lock(mutex_);
    lines_.push_back(line);
  }
  // The lines so far, oldest first.
  std::vector<std::string> all() const {
    const std::lock_guard lock(mutex_);
    return lines_;
  }
  // The lines so far, which are then forgotten.
  std::vector<std::string> take() {
    const std::lock_guard lock(mutex_);
    return std::exchange(lines_, {});
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

}  // namespace brivanta::testing
