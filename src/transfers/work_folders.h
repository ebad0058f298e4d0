// The time-and-process stamp that names per-call work folders (and is the default upload batch
// id), and the zip upload's work folder.
#pragma once
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

namespace brivanta::transfers {

// Milliseconds since 1970-01-01 00:00 UTC by the system clock, rounded down; 0 before 1970.
uint64_t now_unix_ms();

// now_unix_ms(), "-", and the process id, both decimal: "1718000000000-4242".
std::string time_pid_stamp();

// "Brivanta/ZipTemp" under the local application-data folder; only computed, never created.
// Fails with "Não foi possível resolver %LOCALAPPDATA%." when that folder is unknown.
std::expected<std::filesystem::path, std::string> zip_temp_dir();

}  // namespace brivanta::transfers
