// The ZIP building job: local files packed into one archive with Deflate, on the calling
// (blocking) thread.
#pragma once
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace brivanta::transfers {

// Largest content of one entry (no ZIP64 entries are written).
inline constexpr uint64_t ZIP_ENTRY_MAX_BYTES = 0xFFFF'FFFFull;

// Creates the archive at `archive` (replacing a file there) with one entry per source, in list
// order: named by the source's last component ("file" when it has none or it is not UTF-8; a
// name met twice becomes "name (2).ext"), Deflate at level 6, time 1980-01-01 00:00:00, Unix
// mode 0644. The archive appears at its path complete or not at all: it is written beside it
// and moved into place at the end. Sources are never deleted.
//
// Failures, {} being the system's or the writer's description:
//   "Falha ao criar ZIP: {}"       the archive cannot be created
//   "Falha ao adicionar ao ZIP: {}" an entry cannot be started
//   "Falha ao ler arquivo: {}"     a source cannot be opened or read
//   "Falha ao gravar ZIP: {}"      an entry cannot be written (also a source above the limit)
//   "Falha ao finalizar ZIP: {}"   the archive cannot be completed
std::expected<void, std::string> build_zip_file(const std::filesystem::path& archive,
                                                const std::vector<std::filesystem::path>& sources);

}  // namespace brivanta::transfers
