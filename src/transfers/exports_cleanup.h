// The exports folder ("Brivanta/Exports" under the local application-data folder): one day
// folder per day, one session folder per export, each session aged out after 24 hours.
#pragma once
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

#include "support/runtime.h"

namespace brivanta::transfers {

inline constexpr uint64_t EXPORT_MAX_AGE_MS = 86'400'000;  // a session this old or older goes

// Only computed. Fails with "Não foi possível resolver %LOCALAPPDATA%.".
std::expected<std::filesystem::path, std::string> exports_dir();

// Creates the folder and its missing parents (an existing folder is fine) on the blocking pool.
// Fails with "Falha ao criar pasta: {}".
asio::awaitable<std::expected<void, std::string>> ensure_dir(Runtime& runtime, std::filesystem::path folder);
std::expected<void, std::string> ensure_dir_now(const std::filesystem::path& folder);

// One pass over the exports folder `root` at the time `now_ms` (blocking): removes sessions at
// least EXPORT_MAX_AGE_MS old (by "meta.json", else by the number their name begins with),
// stale ".part" files directly in a day folder, then day folders left empty (not counted).
// Links are never followed or removed. A missing folder is 0; a folder that cannot be listed
// otherwise fails with "Falha ao listar Exports: {}".
std::expected<uint64_t, std::string> cleanup_exports_at(const std::filesystem::path& root, uint64_t now_ms);

// Body of `cleanup_exports` (and the daily loop's job): one pass over exports_dir() now.
asio::awaitable<std::expected<uint64_t, std::string>> cleanup_exports(Runtime& runtime);

// Body of `clear_exports_now`: removes the whole exports folder; 1 when that succeeded (the
// empty folder is then made again), 0 when it did not (a missing folder included). Fails only
// with the text of exports_dir().
asio::awaitable<std::expected<uint64_t, std::string>> clear_exports_now(Runtime& runtime);

}  // namespace brivanta::transfers
