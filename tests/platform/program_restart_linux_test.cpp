#include "platform/program_restart.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace brivanta::platform {
namespace {

// This process's arguments after the program name, as echo prints them.
std::string own_arguments_echoed() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string cmdline((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string out;
  size_t i = cmdline.find('\0');
  while (i != std::string::npos && i + 1 < cmdline.size()) {
    const size_t end = cmdline.find('\0', i + 1);
    if (!out.empty()) out += ' ';
    out += cmdline.substr(i + 1, end - i - 1);
    i = end;
  }
  return out + "\n";
}

struct ChildRun {
  std::string output;
  int exit_code = -1;
};

// A child that prints unflushed text, then restarts as `program`; what it wrote and how it ended.
ChildRun restart_child_as(const std::filesystem::path& program) {
  int fds[2];
  if (::pipe(fds) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(fds[1], STDOUT_FILENO);
    ::close(fds[0]);
    ::close(fds[1]);
    std::fputs("before|", stdout);  // a pipe: fully buffered, still in the buffer
    restart_program(program);
  }
  ::close(fds[1]);
  ChildRun run;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) != 0;) {
    if (n < 0) break;
    run.output.append(buffer, static_cast<size_t>(n));
  }
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (WIFEXITED(status)) run.exit_code = WEXITSTATUS(status);
  return run;
}

TEST(ProgramRestart, TheNewRunGetsThisRunsArgumentsAfterTheFlushedOutput) {
  struct Case {
    const char* name;
    std::filesystem::path program;
    std::string output;
  };
  const Case cases[] = {
      {"a program that starts", "/bin/echo", "before|" + own_arguments_echoed()},
      // Nothing to start: the process ends, successfully, after its output.
      {"no such program", "/nonexistent/brivanta", "before|"},
  };
  for (const auto& c : cases) {
    const ChildRun run = restart_child_as(c.program);
    EXPECT_EQ(run.output, c.output) << c.name;
    EXPECT_EQ(run.exit_code, 0) << c.name;
  }
}

}  // namespace
}  // namespace brivanta::platform
