// A process runner for tests: records every call and answers from a script.
//
//   FakeProcessRunner runner;
//   runner.respond = [](const std::vector<std::string>& argv) -> ... { return ProcessResult{0, false, "out", ""}; };
//   code_under_test(runner);
//   EXPECT_EQ(runner.calls()[0].argv, (std::vector<std::string>{"net", "use"}));
#pragma once
#include <chrono>
#include <expected>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/process_runner.h"

namespace brivanta::testing {

class FakeProcessRunner : public platform::ProcessRunner {
 public:
  struct Call {
    std::vector<std::string> argv;
    std::chrono::milliseconds time_limit;
  };
  using Respond = std::function<std::expected<platform::ProcessResult, std::string>(const std::vector<std::string>&)>;

  // Answers every call; without it every program runs and prints nothing, exit code 0.
  Respond respond;

  std::expected<platform::ProcessResult, std::string> run(const std::vector<std::string>& argv,
                                                          std::chrono::milliseconds time_limit) override {
    {
      std::lock_guard lock(mutex_);
      calls_.push_back({argv, time_limit});
    }
    if (respond) return respond(argv);
    return platform::ProcessResult{0, false, {}, {}};
  }

  std::vector<Call> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  std::vector<std::vector<std::string>> argvs() const {
    std::vector<std::vector<std::string>> out;
    for (const auto& c : calls()) out.push_back(c.argv);
    return out;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Call> calls_;
};

}  // namespace brivanta::testing
