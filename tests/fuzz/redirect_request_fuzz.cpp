// The sign-in receiver's reading of one request: whatever the bytes, the answer is one of the
// fixed replies (or none) and an outcome that agrees with it.
#include <string>

#include "auth/redirect_receiver.h"
#include "fuzz/fuzz_target.h"
#include "support/text.h"

namespace {

using namespace brivanta::auth;
using brivanta::fuzz::require;

constexpr std::string_view STATE = "abcdefghijklmnopqrstuv";

bool is_page(const std::string& reply, bool ok, std::string_view body) {
  return reply == page_reply(ok, body);
}

}  // namespace

BRIVANTA_FUZZ_TARGET(redirect_request) {
  const RedirectAnswer answer = answer_redirect_request(input, STATE);
  const auto* code = std::get_if<AuthorizationCode>(&answer.outcome);
  const auto* error = std::get_if<RedirectError>(&answer.outcome);
  const bool waiting = std::holds_alternative<KeepWaiting>(answer.outcome);

  if (!answer.reply) {
    // Closed without a reply: a request that is not one, or a redirect with its state but no code.
    require(!code, "a code is only taken with the completed page");
    if (error)
      require(error->message == "Callback inválido (sem code).", "the only error without a reply is the missing code");
    return;
  }
  const std::string& reply = *answer.reply;
  if (reply == FAVICON_REPLY || reply == BAD_TARGET_REPLY || is_page(reply, true, NEUTRAL_PAGE)) {
    require(waiting, "the favicon, bad-target and neutral replies keep the wait going");
  } else if (is_page(reply, true, COMPLETED_PAGE)) {
    require(code != nullptr, "the completed page goes with the code");
    require(input.find(STATE) != std::string_view::npos || input.find('%') != std::string_view::npos ||
                input.find('+') != std::string_view::npos,
            "a code is taken only with the expected state in the request");
  } else if (is_page(reply, true, CANCELLED_PAGE)) {
    require(error && error->message.starts_with("Login cancelado/negado ("), "the cancelled page ends the sign-in");
    require(input.find(STATE) != std::string_view::npos || input.find('%') != std::string_view::npos ||
                input.find('+') != std::string_view::npos,
            "an error answer ends the sign-in only with the expected state in the request");
  } else if (is_page(reply, false, INVALID_PAGE)) {
    require(waiting, "an answer without the attempt's state is refused and the wait goes on");
  } else {
    require(false, "the reply is one of the fixed replies");
  }
  if (error) require(brivanta::is_valid_utf8(error->message), "the error text is UTF-8");
  if (code) require(brivanta::is_valid_utf8(code->code), "the code is UTF-8");
}
