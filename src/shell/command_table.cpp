#include "shell/command_table.h"

#include <iterator>
#include <vector>

#include "shell/command_rows.h"

namespace brivanta::shell {
namespace {

std::vector<CommandRow> build_table() {
  std::vector<CommandRow> table;
  for (auto group : {shell_command_rows, webdav_command_rows, auth_command_rows, upload_command_rows,
                     local_file_command_rows, office_command_rows}) {
    auto rows = group();
    table.insert(table.end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
  }
  return table;
}

}  // namespace

std::span<const CommandRow> command_table() {
  static const std::vector<CommandRow> table = build_table();
  return table;
}

void dispatch_command(platform::AppHandle& app, CommandServicesPtr services, CommandCall call) {
  dispatch_from_table(command_table(), app, std::move(services), std::move(call));
}

}  // namespace brivanta::shell
