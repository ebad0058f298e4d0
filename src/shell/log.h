// The program's plain-text log file: "Brivanta/logs/brivanta.log" under the per-user local
// data folder. Every writer opens the file in append mode and writes one whole line with one
// write, so lines of concurrent writers (threads or processes) never mix within a line.
#pragma once
#include <chrono>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace brivanta::platform {
class FileManager;
}

namespace brivanta::shell {

// The log file's path, or "Não foi possível resolver local_data_dir".
std::expected<std::filesystem::path, std::string> log_file_path();

// Appends `line` and a line feed, creating the file and its folders when missing. Answers the
// log path or one of "Falha ao criar pasta de logs: {}", "Falha ao abrir arquivo de log: {}",
// "Falha ao escrever log: {}". `line` is written as given: callers pass cleaned messages.
std::expected<std::filesystem::path, std::string> append_log_line(std::string_view line);

// `message` with every carriage return and line feed turned into one space each.
std::string clean_log_message(std::string_view message);

// "unix:" and the whole seconds since 1970 (0 before 1970).
std::string log_time_stamp(std::chrono::system_clock::time_point now);

// The commands. Each answers a text or its failure message.
// Writes "[{stamp}] {cleaned message}"; answers the log path.
std::expected<std::string, std::string> debug_log(std::string_view message);
// The whole log ("" when there is none yet).
std::expected<std::string, std::string> debug_get_log();
// Creates the log when missing ("[init] log created") and opens it in the default application;
// answers the log path.
std::expected<std::string, std::string> debug_open_log(platform::FileManager& files);

}  // namespace brivanta::shell
