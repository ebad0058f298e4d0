// Starting a named web browser on an address, never through a command shell. Linux: the program
// is looked up on PATH and started detached with the address as its only argument (GLib spawn).
// Opening an address in the user's default browser is FileManager::open_uri.
#pragma once
#include <expected>
#include <string>
#include <string_view>

namespace brivanta::platform {

// Fails with a description when the program is not installed or cannot be started.
std::expected<void, std::string> launch_browser_program(std::string_view program, const std::string& url);

}  // namespace brivanta::platform
