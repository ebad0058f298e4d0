// The token endpoint's replies and the form coding of its requests: a reply reads as a token, or
// as a refusal whose text keeps to its two forms; a form decodes to UTF-8 pairs that encode and
// decode to themselves; the authority and scope rules answer for any text.
#include <string>
#include <vector>

#include "auth/token_endpoint.h"
#include "fuzz/fuzz_target.h"
#include "net/form.h"
#include "support/text.h"

namespace {

using namespace brivanta::auth;
using brivanta::ascii_lower;
using brivanta::fuzz::lines_of;
using brivanta::fuzz::require;

}  // namespace

BRIVANTA_FUZZ_TARGET(token_endpoint) {
  std::string why;
  if (!read_token_success(input, &why)) require(!why.empty(), "a reply that is no token says why");
  const TokenErrorResponse refusal = read_token_error(input);
  require(!refusal.error.empty() || input.find("\"error\"") != std::string_view::npos,
          "an unreadable refusal reads as unknown_error");
  const std::string refresh = token_error_text(TokenRequestForm::Refresh, refusal);
  require(refresh.starts_with("Falha ao renovar token (" + refusal.error + ")."), "the refresh form's text");
  const std::string exchange = token_error_text(TokenRequestForm::Exchange, refusal);
  require(exchange.starts_with("Falha no login Microsoft (" + refusal.error + ").") ||
              exchange.find("AADSTS9002327") != std::string::npos,
          "the exchange form's text");

  const auto fields = brivanta::net::form_decode(input);
  for (const auto& [name, value] : fields) {
    require(brivanta::is_valid_utf8(name) && brivanta::is_valid_utf8(value), "decoded form fields are UTF-8");
  }
  require(brivanta::net::form_decode(brivanta::net::form_encode(fields)) == fields, "a form survives encoding");

  const IdentityOrigin origin{"https", "login.example.test"};
  if (auto checked = check_authority(input, origin)) {
    require(checked->authority.starts_with("https://login.example.test/"), "an accepted authority is on the host");
    require(!checked->authority.ends_with('/'), "an accepted authority has no trailing slash");
    require(checked->token_url == checked->authority + "/oauth2/v2.0/token", "the token address");
  }
  const std::string scopes = complete_scopes(lines_of(input));
  require(!scopes.starts_with(' ') && !scopes.ends_with(' '), "scopes are trimmed and joined by spaces");
  require(ascii_lower(scopes).find("offline_access") != std::string::npos, "the scopes ask for a refresh token");
}
