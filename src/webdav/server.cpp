#include "webdav/server.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

#include "support/log_file.h"
#include "webdav/dispatch.h"
#include "webdav/mount.h"

namespace brivanta::webdav {

std::function<void()> default_stale_mapping_cleanup() {
  return [] { platform::system_drive_mounter().remove_stale(webdav_share(0)); };
}

net::ServerOptions webdav_server_options(const WebDavState& state) {
  net::ServerOptions options;
  // A client that goes away (or resets its HTTP/2 stream) while its answer is still being
  // prepared stops the Graph request behind it at once.
  options.cancel_on_disconnect = true;
  options.on_failure = [&state](const std::string& line) {
    state.log(without_secrets("[webdav] " + line, {state.token()}));
  };
  return options;
}

asio::awaitable<std::shared_ptr<net::LoopbackServer>> start_webdav_server(Runtime& runtime, WebDavState& state,
                                                                          std::function<void()> remove_stale_mappings) {
  if (remove_stale_mappings) {
    auto cleanup = [&remove_stale_mappings] {
      try {
        remove_stale_mappings();
      } catch (...) {
        // What is left stays: the drive is served all the same, and each mount clears again.
      }
    };
    co_await runtime.run_blocking(cleanup);
  }
  net::ServerOptions options = webdav_server_options(state);
  options.answer_at_once = [&state](const net::LoopbackRequest& r) { return answer_webdav_request_at_once(r, state); };
  auto server = net::LoopbackServer::bind(
      runtime.executors(), [&state](net::LoopbackRequest r) { return handle_webdav_request(std::move(r), state); },
      std::move(options));
  if (!server) {
    state.log("[webdav] server start failed (non-fatal): WebDAV: failed to bind: " + server.error());
    co_return nullptr;
  }
  state.port.store((*server)->port(), std::memory_order_relaxed);
  asio::co_spawn(
      runtime.executor(),
      [server = *server, &state]() -> asio::awaitable<void> {
        if (auto error = co_await server->run()) state.log("[webdav] server error: " + *error);
      },
      asio::detached);
  co_return *server;
}

}  // namespace brivanta::webdav
