/*
 * Replaces the running process with a new start of the program, keeping the arguments read from
 * /proc/self/cmdline.
 */
#include "platform/program_restart.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/fd_io.h"

namespace brivanta::platform {

[[noreturn]] void restart_program(const std::optional<std::filesystem::path>& program) {
  std::fflush(nullptr);
  std::vector<char*> argv;
  std::string self = program ? program->string() : std::string("/proc/self/exe");
  // The kernel gives /proc files no size: read until the end.
  std::string cmdline;
  if (Fd f{::open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC)}; f.get() >= 0)
    cmdline = read_all(f.get(), 1 << 20).value_or(std::string{});
  // Arguments end in NULs: "app\0--x\0" gives "app" and "--x".
  for (size_t i = 0; i < cmdline.size();) {
    argv.push_back(cmdline.data() + i);
    i += std::char_traits<char>::length(cmdline.data() + i) + 1;
  }
  if (argv.empty()) argv.push_back(self.data());
  argv.push_back(nullptr);
  ::execv(self.c_str(), argv.data());
  // Reached only when execv fails.
  _exit(0);
}

}  // namespace brivanta::platform
