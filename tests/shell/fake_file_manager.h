// A file manager that records what it was asked to do.
#pragma once
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/file_manager.h"

namespace brivanta::testing {

class FakeFileManager : public platform::FileManager {
 public:
  // "show_item PATH", "open_folder PATH", "open_file PATH", "open_uri URI", in order.
  std::vector<std::string> calls;
  std::optional<std::string> fail_with;  // every action fails with this description
  std::set<std::string> extra_blocked;   // extensions this platform blocks besides the common list
  std::set<std::string> programs;        // paths counted as files that run code
  std::set<std::string> no_handler_for;  // schemes no application is registered for

  std::expected<void, std::string> show_item(const std::filesystem::path& item) override {
    return act("show_item " + item.string());
  }
  std::expected<void, std::string> open_folder(const std::filesystem::path& folder) override {
    return act("open_folder " + folder.string());
  }
  std::expected<void, std::string> open_file(const std::filesystem::path& file) override {
    return act("open_file " + file.string());
  }
  std::expected<void, std::string> open_uri(const std::string& uri) override { return act("open_uri " + uri); }
  bool has_scheme_handler(std::string_view scheme) const override {
    return no_handler_for.count(std::string(scheme)) == 0;
  }
  bool blocks_extension(std::string_view lower_ext) const override {
    return extra_blocked.count(std::string(lower_ext)) > 0;
  }
  bool runs_as_program(const std::filesystem::path& file) const override { return programs.count(file.string()) > 0; }

 private:
  std::expected<void, std::string> act(std::string call) {
    calls.push_back(std::move(call));
    if (fail_with) return std::unexpected(*fail_with);
    return {};
  }
};

}  // namespace brivanta::testing
