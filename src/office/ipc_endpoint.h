// The IPC endpoint through which the Office add-in reaches the running program: a loopback
// HTTP/1.1 and HTTP/2 server on a port the system picks, guarded by a token made anew at every
// start; port and token are published in "ipc.json" in the local data folder.
#pragma once
#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "net/loopback_server.h"
#include "office/ipc_request.h"
#include "platform/app_handle.h"
#include "webdav/state.h"

namespace brivanta::office {

// 24 bytes of the system's secure random source in URL-safe base64 without padding: 32
// characters of A-Z, a-z, 0-9, "-" and "_". None when the random source fails.
std::optional<std::string> make_ipc_token();

// The content of "ipc.json": {"port":N,"token":"…"} with no blank and no line feed.
std::string ipc_endpoint_info_text(uint16_t port, const std::string& token);

// "Brivanta/ipc.json" in the local application-data folder; none when that folder is unknown.
std::optional<std::filesystem::path> ipc_json_path();

// Replaces the file whole with `text`: a temporary file of mode 0600 in the same folder, renamed
// over it; the folder is created with mode 0700 (and an existing one of this user tightened to
// it), as for every secret file. False when anything failed; an earlier file then stays.
bool write_secret_file(const std::filesystem::path& path, const std::string& text);

// Deletes "ipc.json"; every failure is ignored.
void remove_ipc_json();

using IpcBind = std::function<std::expected<std::shared_ptr<net::LoopbackServer>, std::string>(
    std::vector<boost::asio::any_io_executor>, net::LoopbackHandler, net::ServerOptions)>;

// What the start uses; tests point it at their own folder, log, state and wait.
struct IpcSettings {
  std::function<std::optional<std::filesystem::path>()> endpoint_file = ipc_json_path;
  // One diagnostic line without its line feed ("[ipc] …"); standard error by default.
  std::function<void(const std::string&)> log_line;
  const webdav::WebDavState* webdav = nullptr;  // the drive's state: never null
  OfficeSaves* saves = nullptr;                 // the save requests: never null
  std::chrono::milliseconds save_wait = OFFICE_SAVE_WAIT;
  IpcBind bind;  // net::LoopbackServer::bind by default
};

// The server limits of the endpoint, each tighter than the drive's.
net::ServerOptions ipc_server_limits();

// The program's settings over the drive's `webdav` state and the save requests `saves`, both of
// which outlive the endpoint.
IpcSettings default_ipc_settings(const webdav::WebDavState& webdav, OfficeSaves& saves);

// Binds 127.0.0.1 on a free port, makes the token, writes "ipc.json" and serves in a detached
// task until the process ends. A bind failure is written as "[ipc] server start failed
// (non-fatal): IPC: falha ao bindar: {}" and answers null; a later fatal error of the server as
// "[ipc] server error: {}". The token never appears in a line. The answer is the running server
// (the program keeps it for its whole life; tests stop it).
boost::asio::awaitable<std::shared_ptr<net::LoopbackServer>> start_ipc_server(platform::AppHandle& app,
                                                                              IpcSettings settings);

}  // namespace brivanta::office
