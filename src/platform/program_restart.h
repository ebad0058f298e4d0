// Starting the program again in place of the running process, with the arguments this run was
// started with. Linux (linux/program_restart_linux.cpp): the arguments of /proc/self/cmdline, then
// execv of the program file.
#pragma once
#include <filesystem>
#include <optional>

namespace brivanta::platform {

// Flushes the standard streams and replaces the process with a new run of `program` (none: the
// running image's own file). Where it cannot be started, the process ends with code 0.
[[noreturn]] void restart_program(const std::optional<std::filesystem::path>& program);

}  // namespace brivanta::platform
