// The rows of the command table, one group per subsystem; command_table() joins them. Each group
// lives in a file of its own so that no one file instantiates every command's body.
#pragma once
#include <vector>

#include "shell/command_dispatch.h"

namespace brivanta::shell {

std::vector<CommandRow> shell_command_rows();       // log, small commands, reveal and open, listings, probes
std::vector<CommandRow> webdav_command_rows();      // the WebDAV drive's state, mount and switch
std::vector<CommandRow> auth_command_rows();        // sign-in and the saved session
std::vector<CommandRow> upload_command_rows();      // uploads, the local folder tree, zip upload
std::vector<CommandRow> local_file_command_rows();  // drag cache, drag-out, export, download to a path
std::vector<CommandRow> office_command_rows();      // the Office save answer, configuration, registration

}  // namespace brivanta::shell
