#include "net/failure_reports.h"

#include <boost/asio/error.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/system/system_error.hpp>

#include <utility>

namespace brivanta::net {

FailureReports::FailureReports(Hook hook, std::function<Clock::time_point()> now)
    : hook_(std::move(hook)), now_(std::move(now)) {}

void FailureReports::report(std::string_view kind, std::string_view what) {
  if (!hook_) return;
  std::size_t passed_over = 0;
  {
    const std::lock_guard lock(mutex_);
    const auto now = now_();
    auto it = seen_.find(kind);
    if (it != seen_.end() && now - it->second.last < INTERVAL) {
      ++it->second.passed_over;
      return;
    }
    if (it == seen_.end()) it = seen_.emplace(std::string(kind), Seen{}).first;
    passed_over = std::exchange(it->second.passed_over, 0);
    it->second.last = now;
  }
  std::string line(kind);
  line.append(": ");
  for (const char c : what) {
    const auto u = static_cast<unsigned char>(c);
    line.push_back(u < 0x20 || u == 0x7f ? ' ' : c);
  }
  if (passed_over > 0) line.append(" (" + std::to_string(passed_over) + " more since the last line of this kind)");
  hook_(line);
}

void FailureReports::report(std::string_view kind, const std::exception_ptr& failure) {
  report(kind, exception_text(failure));
}

bool client_ending(const std::exception_ptr& failure) {
  if (!failure) return false;
  try {
    std::rethrow_exception(failure);
  } catch (const boost::system::system_error& e) {
    namespace error = boost::asio::error;
    const boost::system::error_code& ec = e.code();
    return ec == error::eof || ec == error::connection_reset || ec == error::connection_aborted ||
           ec == error::broken_pipe || ec == error::operation_aborted || ec == error::timed_out ||
           ec == error::not_connected || ec == error::shut_down || ec == error::bad_descriptor ||
           ec == boost::beast::error::timeout ||
           ec.category() == boost::beast::http::make_error_code(boost::beast::http::error::end_of_stream).category();
  } catch (...) {
    // Any other exception is a fault of the program's own.
  }
  return false;
}

std::string exception_text(const std::exception_ptr& failure) {
  if (!failure) return "no exception";
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    // Not a std::exception: it carries no text to pass on.
  }
  return "an exception of unknown type";
}

}  // namespace brivanta::net
