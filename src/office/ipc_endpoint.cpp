#include "office/ipc_endpoint.h"

#include <openssl/rand.h>

#include <nlohmann/json.hpp>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

#include <array>
#include <cerrno>
#include <iostream>

#include "support/base64.h"
#include "support/fd_io.h"
#include "support/folders.h"
#include "support/json_text.h"
#include "support/log_file.h"
#include "support/runtime.h"

namespace brivanta::office {

namespace asio = boost::asio;
namespace fs = std::filesystem;

std::optional<std::string> make_ipc_token() {
  std::array<unsigned char, 24> bytes{};
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) return std::nullopt;
  return base64url_encode(bytes);
}

std::string ipc_endpoint_info_text(uint16_t port, const std::string& token) {
  return json_text(nlohmann::ordered_json{{"port", port}, {"token", token}});
}

std::optional<fs::path> ipc_json_path() {
  auto base = local_app_data_dir();
  if (!base) return std::nullopt;
  return *base / "Brivanta" / "ipc.json";
}

bool write_secret_file(const fs::path& path, const std::string& text) {
  return ensure_private_folder(path.parent_path()) && replace_file(path, text).has_value();
}

void remove_ipc_json() {
  try {
    auto path = ipc_json_path();
    if (!path) return;
    std::error_code ec;
    fs::remove(*path, ec);
  } catch (...) {
    // The file stays and the exit goes on: a later start writes it anew.
  }
}

net::ServerOptions ipc_server_limits() {
  // The add-in sends a request or two at a time with small heads: every limit is tighter than
  // the drive's, so that a local process holds less here than there.
  net::ServerOptions o;
  o.max_connections = 32;
  o.header_limit = 16 * 1024;
  o.head_timeout = std::chrono::seconds(5);
  o.idle_timeout = std::chrono::seconds(30);
  o.body_timeout = std::chrono::seconds(10);
  o.write_timeout = std::chrono::seconds(10);
  o.max_pipelined = 8;
  o.h2_max_streams = 8;
  o.h2_max_answering = 4;
  o.server_max_answering = 16;
  o.h2_connection_buffer = 1024 * 1024;
  o.server_buffer = 8 * 1024 * 1024;
  o.h2_header_budget = 32 * 1024;
  o.h2_request_timeout = std::chrono::seconds(10);
  o.h2_stall_timeout = std::chrono::seconds(10);
  return o;
}

IpcSettings default_ipc_settings(const webdav::WebDavState& webdav, OfficeSaves& saves) {
  IpcSettings s;
  s.webdav = &webdav;
  s.saves = &saves;
  s.log_line = [](const std::string& line) { std::cerr << line << '\n' << std::flush; };
  s.bind = [](std::vector<asio::any_io_executor> ex, net::LoopbackHandler handler, net::ServerOptions options) {
    return net::LoopbackServer::bind(std::move(ex), std::move(handler), std::move(options));
  };
  return s;
}

asio::awaitable<std::shared_ptr<net::LoopbackServer>> start_ipc_server(platform::AppHandle& app, IpcSettings settings) {
  const IpcSettings defaults = default_ipc_settings(*settings.webdav, *settings.saves);  // only its log and bind
  if (!settings.log_line) settings.log_line = defaults.log_line;
  if (!settings.bind) settings.bind = defaults.bind;

  // Made before the bind rather than after it: either failure leaves the endpoint unstarted and
  // writes no file, and the server's service holds a token that never changes.
  auto made = make_ipc_token();
  if (!made) co_return nullptr;
  auto token = std::make_shared<const std::string>(std::move(*made));

  IpcContext context{&app, settings.webdav, settings.saves, settings.save_wait};
  net::ServerOptions options = ipc_server_limits();
  options.body_limit = IPC_BODY_LIMIT;
  options.too_large = [] { return json_response(413, std::string(TOO_LARGE_REPLY)); };
  // A save request whose add-in has gone stops waiting and leaves the table of pending saves.
  options.cancel_on_disconnect = true;
  options.wants_body = [token](const net::LoopbackRequest& head) { return ipc_wants_body(head, *token); };
  // The server's own faults, without the endpoint's token or the drive's Graph token.
  options.on_failure = [log = settings.log_line, token, webdav = settings.webdav](const std::string& line) {
    log(without_secrets("[ipc] " + line, {*token, webdav->token()}));
  };
  auto handler = [token, context](net::LoopbackRequest request) {
    return handle_ipc_request(std::move(request), *token, context);
  };
  auto server = settings.bind(app.runtime().executors(), handler, std::move(options));
  if (!server) {
    settings.log_line("[ipc] server start failed (non-fatal): IPC: falha ao bindar: " + server.error());
    co_return nullptr;
  }
  const uint16_t port = (*server)->port();

  if (settings.endpoint_file) {
    if (auto path = settings.endpoint_file()) (void)write_secret_file(*path, ipc_endpoint_info_text(port, *token));
  }

  asio::co_spawn(
      app.runtime().executor(),
      [server = *server, log = settings.log_line]() -> asio::awaitable<void> {
        auto running = server->run();
        if (auto error = co_await std::move(running)) log("[ipc] server error: " + *error);
      },
      asio::detached);
  co_return *server;
}

}  // namespace brivanta::office
