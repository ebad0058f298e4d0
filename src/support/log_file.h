// The program's plain-text log file: "Brivanta/logs/brivanta.log" under the per-user local
// data folder. Every writer opens the file in append mode and writes one whole line with one
// write, so lines of concurrent writers (threads or processes) never mix within a line.
#pragma once
#include <chrono>
#include <expected>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>

namespace brivanta {

// The log file's path, or "Não foi possível resolver local_data_dir".
std::expected<std::filesystem::path, std::string> log_file_path();

// Appends `line` and a line feed, creating the file and its folders when missing. Answers the
// log path or one of "Falha ao criar pasta de logs: {}", "Falha ao abrir arquivo de log: {}",
// "Falha ao escrever log: {}". `line` is written as given: callers pass cleaned messages.
std::expected<std::filesystem::path, std::string> append_log_line(std::string_view line);

// `message` with every carriage return and line feed turned into one space each.
std::string clean_log_message(std::string_view message);

// `line` with every occurrence of each non-empty secret (a token) replaced by "[hidden]": for a
// line that carries a text made elsewhere, such as an exception's.
std::string without_secrets(std::string line, std::initializer_list<std::string_view> secrets);

// "unix:" and the whole seconds since 1970 (0 before 1970).
std::string log_time_stamp(std::chrono::system_clock::time_point now);

// Creates the log's folder; "Falha ao criar pasta de logs: {}" when it cannot be made.
std::expected<void, std::string> ensure_log_folder(const std::filesystem::path& log_path);

// A path as UTF-8 text, invalid bytes replaced.
std::string log_path_text(const std::filesystem::path& p);

}  // namespace brivanta
