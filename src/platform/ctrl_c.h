// A terminal's Ctrl-C. The terminal sends SIGINT to its whole foreground process group: the program,
// and also WebKit's web and network processes, which would die at once while the program is still
// on its way out (and a web process WebKit starts again meanwhile aborts the program). So the
// program holds SIGINT from its first line on: every thread and every child process started later
// inherits the held signal, and the program alone reads it, then ends in order; its WebKit
// processes end with it.
#pragma once
#include <boost/asio/awaitable.hpp>

namespace brivanta::platform {

// Holds (blocks) SIGINT in the calling thread and so in every thread and child it starts later.
// Called first in main, before any thread or child process exists. False when it cannot be held.
bool hold_ctrl_c();

// Waits for SIGINT. Where the calling thread holds it, it is read from a signal descriptor (one
// that arrived before the call counts); elsewhere through a handler of the program's own. False
// when neither can be set up.
boost::asio::awaitable<bool> wait_for_ctrl_c();

}  // namespace brivanta::platform
