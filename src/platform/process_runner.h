// Running a child program and collecting what it printed.
//
// The program is found through the usual program search and started with an argument vector
// (never through a shell), with an empty standard input and its standard output and standard
// error captured, without a console window where the system would open one. The caller waits;
// a child still running when the time limit passes is killed, and the result says so.
#pragma once
#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace brivanta::platform {

struct ProcessResult {
  int exit_code = -1;           // -1 when the child did not end by itself (killed, signalled)
  bool timed_out = false;       // killed at the time limit
  std::string standard_output;  // decoded as UTF-8, invalid sequences replaced by U+FFFD
  std::string standard_error;
};

inline constexpr std::chrono::milliseconds DEFAULT_PROCESS_TIME_LIMIT{60'000};

class ProcessRunner {
 public:
  virtual ~ProcessRunner() = default;
  // `argv[0]` names the program. An error when it cannot be started (not found, not allowed).
  virtual std::expected<ProcessResult, std::string> run(
      const std::vector<std::string>& argv, std::chrono::milliseconds time_limit = DEFAULT_PROCESS_TIME_LIMIT) = 0;
};

// The system's runner (thread-safe); its time limits are measured on the steady clock.
ProcessRunner& system_process_runner();

// A runner whose time limits are measured on `now` instead, a clock the caller moves itself; it
// still looks at that clock at least once a second.
using ProcessClock = std::function<std::chrono::steady_clock::time_point()>;
std::unique_ptr<ProcessRunner> process_runner_on(ProcessClock now);

}  // namespace brivanta::platform
