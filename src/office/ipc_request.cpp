/*
 * Routes loopback requests for the add-in: only a POST to one of two paths, with the query
 * dropped, has a route. ipc_wants_body lets the server read a body only when the route exists and
 * the token header matches. handle_ipc_request checks the same two things again and answers 404
 * before 401. It then decodes the body as lossy UTF-8, awaits the matching handler and wraps its
 * reply as a 200 JSON answer.
 */
#include "office/ipc_request.h"

#include <openssl/crypto.h>

#include "office/office_upload.h"
#include "support/text.h"

namespace brivanta::office {

namespace asio = boost::asio;

IpcRoute ipc_route(const net::LoopbackRequest& head) {
  if (head.method != "POST") return IpcRoute::None;
  std::string_view target = head.target;
  // With no '?', find gives npos and the whole target stays; "/save-target?x=1" routes as
  // "/save-target".
  target = target.substr(0, target.find('?'));
  if (target == "/save-target") return IpcRoute::SaveTarget;
  if (target == "/office-upload") return IpcRoute::OfficeUpload;
  return IpcRoute::None;
}

bool ipc_token_matches(const net::LoopbackRequest& head, std::string_view token) {
  const std::string* value = head.header(IPC_TOKEN_HEADER);
  if (!value) return false;
  for (char c : *value) {
    const auto b = static_cast<unsigned char>(c);
    // A control byte other than tab, or any byte above 0x7E, fails the match before any
    // comparison.
    if (b != 0x09 && (b < 0x20 || b > 0x7E)) return false;
  }
  // The length is public (every token has 32 characters); the bytes are compared in constant time.
  return value->size() == token.size() && CRYPTO_memcmp(value->data(), token.data(), token.size()) == 0;
}

bool ipc_wants_body(const net::LoopbackRequest& head, std::string_view token) {
  return ipc_route(head) != IpcRoute::None && ipc_token_matches(head, token);
}

net::LoopbackResponse json_response(unsigned status, std::string body) {
  net::LoopbackResponse r;
  r.status = status;
  r.headers = {{"Content-Type", "application/json"}};
  r.body = std::move(body);
  return r;
}

asio::awaitable<net::LoopbackResponse> handle_ipc_request(net::LoopbackRequest request, std::string token,
                                                          IpcContext context) {
  const IpcRoute route = ipc_route(request);
  if (route == IpcRoute::None) co_return json_response(404, R"({"error":"not_found"})");
  if (!ipc_token_matches(request, token)) co_return json_response(401, R"({"error":"unauthorized"})");
  std::string text = utf8_lossy(request.body);
  std::string reply;
  if (route == IpcRoute::OfficeUpload) {
    auto upload = handle_office_upload(std::move(text), *context.webdav);
    reply = co_await std::move(upload);
  } else {
    auto save = handle_save_target(std::move(text), *context.app, *context.saves, context.save_wait);
    reply = co_await std::move(save);
  }
  co_return json_response(200, std::move(reply));
}

}  // namespace brivanta::office
