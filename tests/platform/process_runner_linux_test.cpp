#include "platform/process_runner.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <string>

#include "support/manual_clock.h"
#include "testing/temp_dir.h"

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
  // The limit is measured on the test's clock, moved past it only once the child has printed
  // and made the ready file and the runner has looked at the clock, however long the machine
  // takes to start the shell. The sleeps end long before the limit would on the real clock, so
  // a run that ends with them did not measure on the clock it was given; one that ends well
  // before them was killed.
  using namespace std::chrono_literals;
  const auto limit = std::chrono::milliseconds(10min);
  struct Case {
    std::string script;
    std::string output;
    const char* what;
  };
  const Case cases[] = {
      {"sleep 60 & printf started; : > \"$0\"; sleep 60", "started", "the child and its own children are killed"},
      {"exec >/dev/null 2>&1; : > \"$0\"; sleep 60", "", "closing its outputs does not escape the limit"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    brivanta::testing::TempDir dir;
    const auto ready = dir.path() / "ready";
    brivanta::testing::ManualClock clock;
    auto runner = process_runner_on(clock.function());
    const auto start = std::chrono::steady_clock::now();
    auto run = std::async(std::launch::async, [&] {
      return runner->run({"sh", "-c", c.script, ready.string()}, limit);
    });
    while (!std::filesystem::exists(ready) && std::chrono::steady_clock::now() - start < 30s) {
      ASSERT_EQ(run.wait_for(2ms), std::future_status::timeout) << "ended before its limit";
    }
    ASSERT_TRUE(std::filesystem::exists(ready)) << "the child never started";
    // The child can make the file before the runner has taken its deadline from the clock.
    while (clock.reads() == 0 && std::chrono::steady_clock::now() - start < 30s) {
      ASSERT_EQ(run.wait_for(2ms), std::future_status::timeout) << "ended before its limit";
    }
    clock.advance(limit);
    auto ended = run.get();
    ASSERT_TRUE(ended) << ended.error();
    EXPECT_TRUE(ended->timed_out);
    EXPECT_EQ(ended->exit_code, -1);
    EXPECT_EQ(ended->standard_output, c.output);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
  }
}

}  // namespace
}  // namespace brivanta::platform
