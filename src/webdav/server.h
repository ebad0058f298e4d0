// Start-up of the WebDAV server and the clean-up of drive mappings left by earlier runs.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "net/loopback_server.h"
#include "platform/process_runner.h"
#include "support/runtime.h"
#include "webdav/state.h"

namespace brivanta::webdav {

// The targets ("Z:" or "\\localhost@…") to remove, in order, from the output of "net use": one
// per line that lists a mapping of this program (a network path
// "\\localhost@{port}\DavWWWRoot\Brivanta", any port, letters in any case), named by the
// line's first drive letter or network path. Mappings of other programs to localhost are left
// alone.
std::vector<std::string> stale_mapping_targets(std::string_view net_use_output);

// Lists the mappings with "net use" and deletes this program's stale ones with "net use {target}
// /delete /yes". Outcomes are ignored; never fails.
void remove_stale_webdav_mappings(platform::ProcessRunner& runner);

// The clean-up this platform runs at start; where there are no "net use" mappings, the drive's
// place in file dialogs that an earlier run left behind.
std::function<void()> default_stale_mapping_cleanup();

// Runs `remove_stale_mappings` on the blocking pool (its failure ignored), binds the server to
// 127.0.0.1 on a free port, publishes the port in `state.port` and serves in a detached task.
// On a bind failure writes "[webdav] server start failed (non-fatal): WebDAV: failed to bind:
// {}" and answers null; a later fatal error of the server is written as "[webdav] server
// error: {}". The answer is the running server (the program keeps it for its whole life).
asio::awaitable<std::shared_ptr<net::LoopbackServer>> start_webdav_server(Runtime& runtime, WebDavState& state,
                                                                          std::function<void()> remove_stale_mappings);

}  // namespace brivanta::webdav
