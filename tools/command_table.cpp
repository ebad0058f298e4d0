// Prints the host's command table as JSON: each row's name and its argument keys in reading order,
// each with whether it is required. scripts/check_commands holds it against the page's typed map.
#include <nlohmann/json.hpp>

#include <iostream>

#include "shell/command_table.h"

int main() {
  nlohmann::ordered_json rows = nlohmann::ordered_json::array();
  for (const auto& row : brivanta::shell::command_table()) {
    nlohmann::ordered_json args = nlohmann::ordered_json::array();
    for (const auto& param : row.params) args.push_back({{"key", param.key}, {"required", param.required}});
    rows.push_back({{"name", row.name}, {"args", std::move(args)}});
  }
  std::cout << rows.dump(2) << '\n';
  return std::cout.good() ? 0 : 1;
}
