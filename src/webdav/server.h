// Start-up of the WebDAV server and the clean-up of drive mappings left by earlier runs.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "net/loopback_server.h"
#include "support/runtime.h"
#include "webdav/state.h"

namespace brivanta::webdav {

// The clean-up this platform's drive mounter runs at start: what an earlier run that did not end
// cleanly left of the drive (on Linux its place in the file dialogs).
std::function<void()> default_stale_mapping_cleanup();

// The drive's server settings: a handler whose client goes away is cancelled, and the server's
// own faults go to the state's log as "[webdav] " lines, without the Graph token.
net::ServerOptions webdav_server_options(const WebDavState& state);

// Runs `remove_stale_mappings` on the blocking pool (its failure ignored), binds the server to
// 127.0.0.1 on a free port, publishes the port in `state.port` and serves in a detached task.
// On a bind failure writes "[webdav] server start failed (non-fatal): WebDAV: failed to bind:
// {}" and answers null; a later fatal error of the server is written as "[webdav] server
// error: {}". The answer is the running server (the program keeps it for its whole life).
asio::awaitable<std::shared_ptr<net::LoopbackServer>> start_webdav_server(Runtime& runtime, WebDavState& state,
                                                                          std::function<void()> remove_stale_mappings);

}  // namespace brivanta::webdav
