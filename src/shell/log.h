// The log commands over the log file.
#pragma once
#include <chrono>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "support/log_file.h"

namespace brivanta::platform {
class FileManager;
}

namespace brivanta::shell {

using brivanta::append_log_line;
using brivanta::clean_log_message;
using brivanta::log_file_path;
using brivanta::log_time_stamp;

// The commands. Each answers a text or its failure message.
// Writes "[{stamp}] {cleaned message}"; answers the log path.
std::expected<std::string, std::string> debug_log(std::string_view message);
// The whole log ("" when there is none yet).
std::expected<std::string, std::string> debug_get_log();
// Creates the log when missing ("[init] log created") and opens it in the default application;
// answers the log path.
std::expected<std::string, std::string> debug_open_log(platform::FileManager& files);

}  // namespace brivanta::shell
