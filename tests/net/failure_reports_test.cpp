#include "net/failure_reports.h"

#include <gtest/gtest.h>

#include <boost/asio/error.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/system/system_error.hpp>

#include <chrono>
#include <exception>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

namespace brivanta::net {
namespace {

using Clock = FailureReports::Clock;
using std::chrono::seconds;

struct FailureReportsTest : ::testing::Test {
  std::vector<std::string> lines;
  Clock::time_point now = Clock::time_point() + std::chrono::hours(1);
  FailureReports reports{[this](const std::string& line) { lines.push_back(line); }, [this] { return now; }};
};

TEST_F(FailureReportsTest, AKindIsReportedOnceAMinuteAndItsNextLineCountsThoseLeftOut) {
  reports.report("request handler failed", "no such row");
  reports.report("request handler failed", "another text, the same kind");
  now += seconds(59);
  reports.report("request handler failed", "still within the minute");
  // Another kind has a minute of its own.
  reports.report("connection ended by a fault", "bad_alloc");
  EXPECT_EQ(lines, (std::vector<std::string>{"request handler failed: no such row",
                                             "connection ended by a fault: bad_alloc"}));

  // A minute after its last line the kind is reported again, with the count of those passed over.
  now += seconds(1);
  reports.report("request handler failed", "later");
  reports.report("request handler failed", "within the new minute");
  now += seconds(60);
  reports.report("request handler failed", "after a quiet minute");
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "request handler failed: no such row", "connection ended by a fault: bad_alloc",
                       "request handler failed: later (2 more since the last line of this kind)",
                       "request handler failed: after a quiet minute (1 more since the last line of this kind)"}));
}

TEST_F(FailureReportsTest, ALineIsOneLineWithTheExceptionsText) {
  reports.report("a", std::make_exception_ptr(std::runtime_error("two\r\nlines\tand\x1b[31m colour")));
  reports.report("b", std::make_exception_ptr(42));
  reports.report("c", std::make_exception_ptr(std::bad_alloc()));
  EXPECT_EQ(lines, (std::vector<std::string>{"a: two  lines and [31m colour", "b: an exception of unknown type",
                                             "c: std::bad_alloc"}));
}

TEST_F(FailureReportsTest, WithoutAHookNothingHappens) {
  FailureReports silent;
  silent.report("request handler failed", "nobody listens");
  silent.report("request handler failed", std::make_exception_ptr(std::runtime_error("nor here")));
  EXPECT_TRUE(lines.empty());
}

TEST(ClientEnding, WhatAClientDoesIsNoFaultAndAnythingElseIs) {
  namespace error = boost::asio::error;
  namespace http = boost::beast::http;
  auto system = [](boost::system::error_code ec) { return std::make_exception_ptr(boost::system::system_error(ec)); };
  const std::vector<std::exception_ptr> client = {
      system(error::eof),
      system(error::connection_reset),
      system(error::connection_aborted),
      system(error::broken_pipe),
      system(error::operation_aborted),
      system(error::timed_out),
      system(error::not_connected),
      system(error::shut_down),
      system(error::bad_descriptor),
      system(boost::beast::error::timeout),
      system(http::error::end_of_stream),
      system(http::error::bad_chunk),
      system(http::error::header_limit),
  };
  for (size_t i = 0; i < client.size(); ++i) EXPECT_TRUE(client_ending(client[i])) << exception_text(client[i]);

  const std::vector<std::exception_ptr> own = {
      system(error::no_memory),
      system(error::no_descriptors),
      system(error::invalid_argument),
      std::make_exception_ptr(std::runtime_error("connection reset")),  // the words are not the code
      std::make_exception_ptr(std::bad_alloc()),
      std::make_exception_ptr(std::logic_error("unreachable")),
      std::make_exception_ptr(7),
      nullptr,
  };
  for (size_t i = 0; i < own.size(); ++i) EXPECT_FALSE(client_ending(own[i])) << i << ": " << exception_text(own[i]);
}

}  // namespace
}  // namespace brivanta::net
