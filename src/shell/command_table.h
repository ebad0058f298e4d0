// The table of every command the web interface may invoke; `dispatch_command` runs its rows.
#pragma once
#include <span>

#include "shell/command_dispatch.h"

namespace brivanta::shell {

std::span<const CommandRow> command_table();

}  // namespace brivanta::shell
