/*
 * Routes every WebDAV request of the drive. answer_webdav_request_at_once settles everything it
 * can without awaiting: origin refusals, OPTIONS, LOCK, UNLOCK, the methods the drive does not
 * serve, and whatever PROPFIND propfind_at_once answers. handle_webdav_request runs that first and
 * awaits the listing or the file stream only for the requests it leaves open. The response
 * builders fix the headers each kind of answer carries, and handle_lock writes the locked path
 * into the shared WebDavState before it answers. The origin check comes before any method test, so
 * a refused request never reaches the lock table or a listing.
 */
#include "webdav/dispatch.h"

#include "webdav/paths.h"
#include "webdav/propfind.h"
#include "webdav/stream_file.h"

namespace brivanta::webdav {

namespace {

constexpr std::string_view XML_DECLARATION = R"(<?xml version="1.0" encoding="utf-8"?>)";
constexpr std::string_view XML_CONTENT_TYPE = "application/xml; charset=utf-8";

// These methods would change the drive, so they get 405 with an Allow list. Any method not known
// at all gets 501 instead.
bool is_write_method(const std::string& m) {
  return m == "PUT" || m == "DELETE" || m == "POST" || m == "PATCH" || m == "COPY" || m == "MOVE" || m == "MKCOL";
}

}  // namespace

net::LoopbackResponse options_response() {
  net::LoopbackResponse r = net::LoopbackResponse::empty(200);
  // "DAV: 1, 2" advertises class 2, which means locking is supported, and matches the LOCK and
  // UNLOCK this file answers. MS-Author-Via tells Office clients to author over DAV.
  r.headers = {{"DAV", "1, 2"}, {"Allow", std::string(ALLOWED_METHODS)}, {"MS-Author-Via", "DAV"}};
  return r;
}

net::LoopbackResponse empty_response(unsigned status) {
  return net::LoopbackResponse::empty(status);
}

net::LoopbackResponse multistatus_response(std::vector<std::string> entries) {
  // The 128 spare bytes cover the XML declaration (38), the opening tag (30) and the closing tag
  // (16), so the body is built with a single allocation.
  size_t size = 128;
  for (const auto& e : entries) size += e.size();
  std::string body;
  body.reserve(size);
  body.append(XML_DECLARATION).append(R"(<D:multistatus xmlns:D="DAV:">)");
  // Entries are appended unchanged, so each one must already be escaped and complete.
  for (auto& e : entries) body.append(e);
  body.append("</D:multistatus>");
  net::LoopbackResponse r = net::LoopbackResponse::empty(207);
  r.headers = {{"Content-Type", std::string(XML_CONTENT_TYPE)}, {"DAV", "1, 2"}};
  r.body = std::move(body);
  return r;
}

net::LoopbackResponse handle_lock(const net::LoopbackRequest& request, WebDavState& state) {
  // The table is what one client could grow, so it takes only LOCKs that could matter: while a
  // dialog may read the drive, and of a path that can exist.
  if (!picker_gate_open(state)) return empty_response(403);
  // The length is counted in UTF-8 characters, not bytes: a path of 300 two-byte characters counts
  // as 300.
  const std::string key = stripped_request_path(request.target);
  if (utf8_length(key) > MAX_SERVED_PATH_CHARS) return empty_response(414);
  // The lock is recorded before the answer is built, stamped with the state's clock.
  state.record_lock(key, state.now());
  // The path comes from the request, so it is XML-escaped before it goes into the href.
  const std::string root_href = xml_escape(std::string(DAV_ROOT) + key);
  std::string body;
  // Every path gets the same exclusive write lock, token and 30-second timeout, so no per-path
  // token has to be kept.
  body.append(XML_DECLARATION)
      .append(R"(<D:prop xmlns:D="DAV:"><D:lockdiscovery><D:activelock>)")
      .append("<D:locktype><D:write/></D:locktype>")
      .append("<D:lockscope><D:exclusive/></D:lockscope>")
      .append("<D:depth>0</D:depth>")
      .append("<D:timeout>Second-30</D:timeout>")
      .append("<D:locktoken><D:href>")
      .append(LOCK_TOKEN)
      .append("</D:href></D:locktoken>")
      .append("<D:lockroot><D:href>")
      .append(root_href)
      .append("</D:href></D:lockroot>")
      .append("</D:activelock></D:lockdiscovery></D:prop>");
  net::LoopbackResponse r = net::LoopbackResponse::empty(200);
  // The header carries the token in angle brackets as a Coded-URL, while the body's href holds it
  // bare.
  r.headers = {{"Content-Type", std::string(XML_CONTENT_TYPE)}, {"Lock-Token", "<" + std::string(LOCK_TOKEN) + ">"}};
  r.body = std::move(body);
  return r;
}

std::optional<net::LoopbackResponse> answer_webdav_request_at_once(const net::LoopbackRequest& request,
                                                                   WebDavState& state) {
  // Refusals come first, whatever the method.
  if (auto refused = request_origin_refusal(request.target, request.headers)) return empty_response(*refused);
  const std::string& m = request.method;
  if (m == "OPTIONS") return options_response();
  if (m == "PROPFIND") return propfind_at_once(request, state);
  // GET and HEAD always need the awaited file stream, so nothing is answered here.
  if (m == "GET" || m == "HEAD") return std::nullopt;
  if (m == "LOCK") return handle_lock(request, state);
  // Any UNLOCK gets 204 whatever its token or path, and the recorded lock is left in place.
  if (m == "UNLOCK") return empty_response(204);
  if (is_write_method(m)) {
    net::LoopbackResponse r = empty_response(405);
    r.headers = {{"Allow", std::string(ALLOWED_METHODS)}};
    return r;
  }
  return empty_response(501);
}

boost::asio::awaitable<net::LoopbackResponse> handle_webdav_request(net::LoopbackRequest request, WebDavState& state) {
  if (auto answer = answer_webdav_request_at_once(request, state)) co_return std::move(*answer);
  const std::string& m = request.method;
  if (m == "PROPFIND") co_return co_await handle_propfind(request, state);
  if (m == "GET") co_return co_await stream_file(request, state, false);
  // Only HEAD can reach this line: every other method has been answered or routed above.
  co_return co_await stream_file(request, state, true);  // HEAD
}

}  // namespace brivanta::webdav
