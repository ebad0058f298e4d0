// The tree of a local folder that the user dropped: its sub-folders, parents before children,
// and its files with their sizes, for the web interface to recreate and upload file by file.
#pragma once
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/json_text.h"
#include "support/runtime.h"
#include "transfers/page_paths.h"

namespace brivanta::transfers {

struct LocalFolderFile {
  std::string relative_path;  // "/"-separated below the dropped folder, without its name
  std::string absolute_path;  // the file's full path
  uint64_t size = 0;
};

struct LocalFolderTree {
  std::string root_name;               // the dropped folder's own name
  std::vector<std::string> dirs;       // relative paths, in the order of compare_relative_dirs
  std::vector<LocalFolderFile> files;  // by relative path, byte-wise
  uint32_t total_files = 0;
  uint64_t total_bytes = 0;          // held at 2^64 − 1 instead of overflowing
  std::vector<std::string> skipped;  // full paths passed over, in the order met
};

// The record as JSON text, keys in declaration order (a file: "relativePath", "absolutePath",
// "size"), written in one pass: a tree may hold a hundred thousand files.
std::string to_json_text(const LocalFolderTree& t);

// True when relative folder path `a` sorts before `b`: fewer "/"-separated pieces first (empty
// pieces count), then byte-wise lower UTF-8 text first. Every folder so follows its parent.
bool compare_relative_dirs(std::string_view a, std::string_view b);

// "desktop.ini", "thumbs.db", ".ds_store" and "icon" + CR, after lower-casing ASCII letters only.
bool is_ignored_system_file(std::string_view name);

// The name that `path` ends in, when it has one: trailing "/" and "." components do not count;
// a path ending in ".." or made only of separators has none.
std::optional<std::string> last_path_name(std::string_view path);

// Walks the folder that `folder_path` names depth first (blocking), opened at `local` (its grant's
// recorded path, PagePaths::check_read) following no link, and every folder below it inside the
// one that listed it. Links are neither listed nor followed; folders that cannot be listed and
// entries that cannot be looked at are recorded in `skipped`. Paths in the tree begin with
// `folder_path` as given. Fails only when the folder is not there or has no usable name: "Pasta
// não encontrada: {}", "O caminho não é uma pasta: {}", "Não foi possível ler o nome da pasta:
// {}", {} being `folder_path` as given.
std::expected<LocalFolderTree, std::string> list_local_folder_tree(const std::string& folder_path,
                                                                   const std::filesystem::path& local);

// The same walk answering to_json_text() of its tree, written straight from the listings of the
// folders (a tree may hold a hundred thousand files: no record of each is built).
std::expected<JsonText, std::string> list_local_folder_tree_text(const std::string& folder_path,
                                                                 const std::filesystem::path& local);

// The command row's body: list_local_folder_tree_text() on the blocking pool, for a folder
// `page_paths` lets the page read.
asio::awaitable<std::expected<JsonText, std::string>> list_local_folder_tree_command(Runtime& runtime,
                                                                                     const PagePaths& page_paths,
                                                                                     std::string folder_path);

// A probe command that does nothing: always "stub".
std::string upload_file_stub();

}  // namespace brivanta::transfers
