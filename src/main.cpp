#include "platform/ctrl_c.h"
#include "shell/app.h"

namespace {

// Ctrl-C is held before the shared libraries' initialisers run, since some of them start threads
// (JavaScriptCore's): a thread that did not hold it would take a terminal's Ctrl-C and end the
// program at once. The executable's pre-initialisers run before any library's.
void hold_ctrl_c_first(int, char**, char**) {
  (void)brivanta::platform::hold_ctrl_c();
}
[[gnu::section(".preinit_array"), gnu::used]] void (*const HOLD_CTRL_C_FIRST)(int, char**, char**) = hold_ctrl_c_first;

}  // namespace

int main(int argc, char** argv) {
  return brivanta::shell::run_main(argc, argv);
}
