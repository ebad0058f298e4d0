// What the sign-in commands share when they talk to the identity platform's token endpoint: the
// authority rule, the scope list, the records of its replies and of the result given to the web
// interface, the error texts of a refused request, and the refresh-token grant.
#pragma once
#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "net/http_client.h"
#include "support/runtime.h"

namespace brivanta::auth {

// Where the identity platform lives: "{scheme}://{host}/" begins every accepted authority.
struct IdentityOrigin {
  std::string scheme;
  std::string host;
};
// The build's identity platform (https and the public host in release builds).
IdentityOrigin build_identity_origin();

struct CheckedAuthority {
  std::string authority;  // without trailing "/"
  std::string authorize_url;
  std::string token_url;
};

// Strips every trailing "/"; the rest must begin with "{scheme}://{host}/" byte for byte; else
// "Authority inválida: apenas {host}.".
std::expected<CheckedAuthority, std::string> check_authority(std::string_view authority, const IdentityOrigin& origin);

// Each entry trimmed of white space; empty ones dropped; order kept.
std::vector<std::string> normalize_scopes(const std::vector<std::string>& scopes);
// Appends "openid", "profile" and "offline_access" when missing (compared without ASCII case,
// on the entries as given), normalises, joins with one space.
std::string complete_scopes(std::vector<std::string> scopes);

struct TokenSuccessResponse {
  std::string access_token;
  uint64_t expires_in = 0;
  std::optional<std::string> refresh_token;
  std::optional<std::string> id_token;
};

struct TokenErrorResponse {
  std::string error;
  std::optional<std::string> error_description;
  std::optional<std::vector<int64_t>> error_codes;
};

// A JSON object with the required keys and types; null optional fields count as absent.
std::optional<TokenSuccessResponse> read_token_success(std::string_view body, std::string* parse_error = nullptr);
// Anything that is not such a record reads as "unknown_error" without description or codes.
TokenErrorResponse read_token_error(std::string_view body);

enum class TokenRequestForm { Exchange, Refresh };
std::string token_error_text(TokenRequestForm form, const TokenErrorResponse& error);

// The result of both sign-in commands; travels as {access_token, expires_in, username}.
struct AuthResult {
  std::string access_token;
  uint64_t expires_in = 0;
  std::string username;
};
nlohmann::ordered_json to_json(const AuthResult& r);

// The client settings of a sign-in command: connect time-out 10 s, 20 s per request.
net::HttpClientOptions sign_in_http_options(net::HttpClientOptions base = net::default_http_options());

// Why a token request failed; only a refusal by the endpoint may end a saved session.
enum class TokenFailure { Transport, Body, Refused, Reply };
struct TokenRequestError {
  TokenFailure kind;
  std::string message;
};

// A request whose failure tells a transport failure before the final response from one while
// its body was arriving (an unreadable body).
struct SentRequest {
  std::optional<net::HttpResponse> response;
  std::optional<std::string> transport_error;
  bool body_failed = false;
};
asio::awaitable<SentRequest> send_request(Runtime& runtime, const net::HttpClient& client, net::HttpRequest request);

// A POST with an application/x-www-form-urlencoded body.
net::HttpRequest form_post(std::string url, const std::vector<std::pair<std::string, std::string>>& fields);

// The refresh-token grant: client_id, grant_type, refresh_token, scope.
asio::awaitable<std::expected<TokenSuccessResponse, TokenRequestError>> refresh_access_token(
    Runtime& runtime, const net::HttpClient& client, std::string token_url, std::string client_id,
    std::string refresh_token, std::string scope);

}  // namespace brivanta::auth
