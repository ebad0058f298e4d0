#include "platform/process_runner.h"

#include <gtest/gtest.h>

#include <chrono>

namespace brivanta::platform {
namespace {

TEST(LinuxProcessRunner, ArgumentVectorWithoutShellAndCapturedOutput) {
  auto& runner = system_process_runner();
  // Shell syntax reaches the program as plain text.
  auto echo = runner.run({"printf", "%s|%s", "a b; echo injected", "$(id)"});
  ASSERT_TRUE(echo) << echo.error();
  EXPECT_EQ(echo->standard_output, "a b; echo injected|$(id)");
  EXPECT_EQ(echo->exit_code, 0);
  EXPECT_FALSE(echo->timed_out);

  auto both = runner.run({"sh", "-c", "printf out; printf 'err\\377' >&2; exit 3"});
  ASSERT_TRUE(both);
  EXPECT_EQ(both->standard_output, "out");
  EXPECT_EQ(both->standard_error, "err\xEF\xBF\xBD") << "invalid UTF-8 becomes U+FFFD";
  EXPECT_EQ(both->exit_code, 3);

  auto input = runner.run({"sh", "-c", "cat; echo end"});
  ASSERT_TRUE(input);
  EXPECT_EQ(input->standard_output, "end\n") << "standard input is empty";

  auto big = runner.run({"head", "-c", "3000000", "/dev/zero"});
  ASSERT_TRUE(big);
  EXPECT_EQ(big->standard_output.size(), 3000000u) << "a large output does not block the child";

  auto missing = runner.run({"brivanta-no-such-program"});
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().find("brivanta-no-such-program"), std::string::npos);
}

TEST(LinuxProcessRunner, KillsAtTheTimeLimit) {
  auto& runner = system_process_runner();
  const auto start = std::chrono::steady_clock::now();
  // The limit leaves a loaded machine time to start the shell and print; the
  // sleeps outlast it by far, so an end before them means the kill worked.
  const auto limit = std::chrono::seconds(3);
  auto slow = runner.run({"sh", "-c", "sleep 60 & printf started; sleep 60"}, limit);
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_TRUE(slow);
  EXPECT_TRUE(slow->timed_out);
  EXPECT_EQ(slow->exit_code, -1);
  EXPECT_EQ(slow->standard_output, "started");
  EXPECT_LT(took, std::chrono::seconds(30)) << "the child and its own children were killed";

  auto detached = runner.run({"sh", "-c", "exec >/dev/null 2>&1; sleep 60"}, limit);
  ASSERT_TRUE(detached);
  EXPECT_TRUE(detached->timed_out) << "closing its outputs does not escape the limit";
}

}  // namespace
}  // namespace brivanta::platform
