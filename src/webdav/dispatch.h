// The one entry point of every request of the drive: the method table, OPTIONS, LOCK and UNLOCK,
// and the response builders the listing and the streaming share.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "net/loopback_server.h"
#include "webdav/state.h"

namespace brivanta::webdav {

inline constexpr std::string_view LOCK_TOKEN = "urn:uuid:brivanta-dav-lock";
inline constexpr std::string_view ALLOWED_METHODS = "OPTIONS, PROPFIND, GET, HEAD, LOCK, UNLOCK";

// Answers every request; never fails. A request that is not addressed to a loopback name, or
// that comes from a web page (an Origin or Sec-Fetch header), gets 403 before the method is
// looked at.
boost::asio::awaitable<net::LoopbackResponse> handle_webdav_request(net::LoopbackRequest request, WebDavState& state);
// The same answer for the requests answered without waiting for Graph (the refusals, OPTIONS,
// LOCK, UNLOCK, the methods the drive does not serve, PROPFIND of the root); none for the others
// (a listing or a file of a library), which only handle_webdav_request answers. The server tries
// it first (net::ServerOptions::answer_at_once).
std::optional<net::LoopbackResponse> answer_webdav_request_at_once(const net::LoopbackRequest& request,
                                                                   WebDavState& state);

net::LoopbackResponse options_response();
net::LoopbackResponse empty_response(unsigned status);
// 207 with the entries (each one complete "<D:response>" element) in order.
net::LoopbackResponse multistatus_response(std::vector<std::string> entries);

// Records the LOCK of the request's path and answers the fixed lock discovery. Like the content,
// only while the picker gate is open (403 otherwise); a path longer than any the drive can serve
// is refused with 414.
net::LoopbackResponse handle_lock(const net::LoopbackRequest& request, WebDavState& state);

}  // namespace brivanta::webdav
