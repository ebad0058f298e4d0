// The one request handler of the IPC endpoint: route, token, body, then the route's reply.
#pragma once
#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "net/loopback_server.h"
#include "office/office_save.h"
#include "platform/app_handle.h"
#include "webdav/state.h"

namespace brivanta::office {

inline constexpr std::string_view IPC_TOKEN_HEADER = "x-brivanta-token";
// The add-in's requests are small flat JSON objects; a larger body is refused with status 413
// and this reply.
inline constexpr std::size_t IPC_BODY_LIMIT = 1024 * 1024;
inline constexpr std::string_view TOO_LARGE_REPLY = R"({"error":"payload_too_large"})";

// What the routes use besides the request and the token.
struct IpcContext {
  platform::AppHandle* app = nullptr;
  const webdav::WebDavState* webdav = nullptr;  // the drive's state: never null
  OfficeSaves* saves = nullptr;                 // the save requests: never null
  std::chrono::milliseconds save_wait = OFFICE_SAVE_WAIT;
};

enum class IpcRoute { None, SaveTarget, OfficeUpload };

// POST "/save-target" or POST "/office-upload" (the path of the target, without its query, as it
// stands); anything else is no route.
IpcRoute ipc_route(const net::LoopbackRequest& head);

// The first "X-Brivanta-Token" value is exactly `token`: only TAB and visible ASCII, the same
// length, the same bytes (compared in constant time).
bool ipc_token_matches(const net::LoopbackRequest& head, std::string_view token);

// The server reads a body only for a request with a route and the right token.
bool ipc_wants_body(const net::LoopbackRequest& head, std::string_view token);

// `body` with status `status` and "Content-Type: application/json".
net::LoopbackResponse json_response(unsigned status, std::string body);

// 404 {"error":"not_found"} without a route, 401 {"error":"unauthorized"} without the token
// (nothing else of the request is looked at then), else 200 with the route's reply.
boost::asio::awaitable<net::LoopbackResponse> handle_ipc_request(net::LoopbackRequest request, std::string token,
                                                                 IpcContext context);

}  // namespace brivanta::office
