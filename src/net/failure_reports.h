// The loopback server's own faults on their way to its failure hook (`ServerOptions::on_failure`):
// one line each, at most one of a kind a minute, since a client can set a fault off as often as
// it likes. The line after a quiet minute says how many of its kind were passed over.
//
//   FailureReports reports([](const std::string& line) { log("[webdav] " + line); });
//   reports.report("request handler failed", std::current_exception());
//   // "request handler failed: no such row", and within the minute nothing more of that kind
#pragma once
#include <chrono>
#include <cstddef>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace brivanta::net {

class FailureReports {
 public:
  using Clock = std::chrono::steady_clock;
  using Hook = std::function<void(const std::string& line)>;
  // A kind reported is not reported again within this time of its last line.
  static constexpr std::chrono::seconds INTERVAL{60};

  explicit FailureReports(Hook hook = {}, std::function<Clock::time_point()> now = Clock::now);
  FailureReports(const FailureReports&) = delete;
  FailureReports& operator=(const FailureReports&) = delete;

  // Where the lines go; set before the first report. Empty: nowhere.
  void set_hook(Hook hook) { hook_ = std::move(hook); }

  // Passes on "<kind>: <what>" unless a line of `kind` went out within INTERVAL; `what` has its
  // control characters (line breaks among them) turned into spaces. Any thread; the hook is
  // called without a lock held.
  void report(std::string_view kind, std::string_view what);
  // The same with the exception's text: what() of a std::exception, else a word that says so.
  void report(std::string_view kind, const std::exception_ptr& failure);

 private:
  struct Seen {
    Clock::time_point last;     // when its last line went out
    std::size_t passed_over{};  // reports of the kind since, not passed on
  };
  Hook hook_;
  std::function<Clock::time_point()> now_;
  std::mutex mutex_;
  std::map<std::string, Seen, std::less<>> seen_;  // by kind; the kinds are the server's few
};

// True when `failure` ends a connection or a stream through its client's doing or the server's
// stop, not a fault of the program's own: the socket reset, closed or timed out, an operation
// aborted as its connection closed, a request the parser refuses.
bool client_ending(const std::exception_ptr& failure);

// The text of a caught exception: what() of a std::exception, else "an exception of unknown type".
std::string exception_text(const std::exception_ptr& failure);

}  // namespace brivanta::net
