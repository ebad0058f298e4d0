// Keeping the files of one transfer apart: per-call work folders that are never shared, names
// made unique within one folder ("name (2).ext"), and the temporary names that downloads use.
#pragma once
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace brivanta::transfers {

// The text after the last "." of a file name; none (empty) for a name without one or whose only
// "." is its first character (".part").
std::string_view file_extension(std::string_view name);

// `name` with its extension replaced by "part" ("Plano.docx" → "Plano.part", "a.b.c" → "a.b.part",
// "notes" → "notes.part").
std::string with_part_extension(std::string_view name);

// Names already taken in one folder, compared without regard to ASCII letter case (archives and
// exports end up on systems that do not tell "A.txt" from "a.txt").
class NameSet {
 public:
  NameSet() = default;
  explicit NameSet(std::vector<std::string> taken) : taken_(std::move(taken)) {}

  bool contains(std::string_view name) const;
  void add(std::string name) { taken_.push_back(std::move(name)); }

  // `name` when it is free, else the first free of "stem (2).ext", "stem (3).ext", …; the
  // answer is not added.
  std::string unique(std::string_view name) const;
  // unique(), then taken.
  std::string take(std::string_view name) {
    std::string n = unique(name);
    add(n);
    return n;
  }

 private:
  std::vector<std::string> taken_;
};

// Creates `parent` / `stamp` as a new folder (never one that exists already). When that name is
// taken (two calls in one millisecond), "stamp-2", "stamp-3", … follow, so the name still begins
// with the stamp. `parent` must exist. Answers the folder created, or the system's error.
std::expected<std::filesystem::path, std::error_code> create_fresh_dir(const std::filesystem::path& parent,
                                                                       const std::string& stamp);

// "{ms}-{pid}" for a time read earlier (the form of time_pid_stamp()).
std::string stamp_for(uint64_t unix_ms);

// The system's description of an error, without any path in it.
std::string error_text(const std::error_code& ec);

// The number a work folder's name begins with: the text before its first "-" (the whole name
// without one), an unsigned decimal number with an optional leading "+" that fits 64 bits.
std::optional<uint64_t> leading_stamp_number(std::string_view folder_name);

}  // namespace brivanta::transfers
