// The program's composition: the desktop shell, the run time and every subsystem's start.
#pragma once

namespace brivanta::shell {

// The process entry: returns the exit code (0, or 101 when the application cannot be built).
int run_main(int argc, char** argv);

}  // namespace brivanta::shell
