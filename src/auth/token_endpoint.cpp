#include "auth/token_endpoint.h"

#include <atomic>
#include <memory>
#include <nlohmann/json.hpp>

#include "brivanta/build_config.h"
#include "net/form.h"
#include "support/text.h"

namespace brivanta::auth {
namespace {

using nlohmann::json;

// The fixed text for AADSTS9002327: a sign-in with the client id of a single-page application.
constexpr std::string_view SPA_CLIENT_MESSAGE =
    "Login Microsoft falhou (AADSTS9002327): o client id usado é de um app registration SPA. Para o app desktop, "
    "crie ou ative um registro \"Mobile and desktop applications\" (public client) com redirect URI "
    "http://localhost e use esse client id no client id desktop da interface.";

constexpr int64_t SPA_CLIENT_CODE = 9002327;

// The reader's own message could quote a piece of the body (a token), so the description
// names only the position.
json parse_json(std::string_view body, std::string* error) {
  try {
    return json::parse(utf8_lossy(body));
  } catch (const json::parse_error& e) {
    if (error) *error = "the reply is not valid JSON (byte " + std::to_string(e.byte) + ")";
  } catch (const json::exception&) {
    if (error) *error = "the reply is not valid JSON";
  }
  return json();
}

// An optional text field: absent or null is none; another type makes the record invalid.
bool read_optional_text(const json& obj, const char* key, std::optional<std::string>& out) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return true;
  if (!it->is_string()) return false;
  out = it->get<std::string>();
  return true;
}

}  // namespace

IdentityOrigin build_identity_origin() {
  return {std::string(build::IDENTITY_SCHEME), std::string(build::IDENTITY_HOST)};
}

std::expected<CheckedAuthority, std::string> check_authority(std::string_view authority, const IdentityOrigin& origin) {
  while (!authority.empty() && authority.back() == '/') authority.remove_suffix(1);
  const std::string prefix = origin.scheme + "://" + origin.host + "/";
  if (!authority.starts_with(prefix)) return std::unexpected("Authority inválida: apenas " + origin.host + ".");
  CheckedAuthority out;
  out.authority = std::string(authority);
  out.authorize_url = out.authority + "/oauth2/v2.0/authorize";
  out.token_url = out.authority + "/oauth2/v2.0/token";
  return out;
}

std::vector<std::string> normalize_scopes(const std::vector<std::string>& scopes) {
  std::vector<std::string> out;
  for (const auto& s : scopes) {
    auto trimmed = trim_white_space(s);
    if (!trimmed.empty()) out.emplace_back(trimmed);
  }
  return out;
}

std::string complete_scopes(std::vector<std::string> scopes) {
  for (std::string_view required : {"openid", "profile", "offline_access"}) {
    bool present = false;
    for (const auto& s : scopes) {
      if (equals_ignore_ascii_case(s, required)) present = true;
    }
    if (!present) scopes.emplace_back(required);
  }
  std::string out;
  for (const auto& s : normalize_scopes(scopes)) {
    if (!out.empty()) out.push_back(' ');
    out += s;
  }
  return out;
}

std::optional<TokenSuccessResponse> read_token_success(std::string_view body, std::string* parse_error) {
  json j = parse_json(body, parse_error);
  auto invalid = [&](const char* why) -> std::optional<TokenSuccessResponse> {
    if (parse_error && parse_error->empty()) *parse_error = why;
    return std::nullopt;
  };
  if (j.is_discarded() || j.is_null()) return invalid("not JSON");
  if (!j.is_object()) return invalid("the reply is not a JSON object");
  TokenSuccessResponse r;
  auto at = j.find("access_token");
  if (at == j.end() || !at->is_string()) return invalid("missing or invalid field `access_token`");
  r.access_token = at->get<std::string>();
  auto exp = j.find("expires_in");
  if (exp == j.end() || !exp->is_number_unsigned()) return invalid("missing or invalid field `expires_in`");
  r.expires_in = exp->get<uint64_t>();
  if (!read_optional_text(j, "refresh_token", r.refresh_token)) return invalid("invalid field `refresh_token`");
  if (!read_optional_text(j, "id_token", r.id_token)) return invalid("invalid field `id_token`");
  return r;
}

TokenErrorResponse read_token_error(std::string_view body) {
  TokenErrorResponse unknown{"unknown_error", std::nullopt, std::nullopt};
  json j = parse_json(body, nullptr);
  if (!j.is_object()) return unknown;
  TokenErrorResponse r;
  auto err = j.find("error");
  if (err == j.end() || !err->is_string()) return unknown;
  r.error = err->get<std::string>();
  if (!read_optional_text(j, "error_description", r.error_description)) return unknown;
  if (auto codes = j.find("error_codes"); codes != j.end() && !codes->is_null()) {
    if (!codes->is_array()) return unknown;
    std::vector<int64_t> list;
    for (const auto& c : *codes) {
      if (!c.is_number_integer()) return unknown;
      if (c.is_number_unsigned() && c.get<uint64_t>() > static_cast<uint64_t>(INT64_MAX)) return unknown;
      list.push_back(c.get<int64_t>());
    }
    r.error_codes = std::move(list);
  }
  return r;
}

std::string token_error_text(TokenRequestForm form, const TokenErrorResponse& e) {
  if (form == TokenRequestForm::Exchange && e.error_codes) {
    for (int64_t code : *e.error_codes) {
      if (code == SPA_CLIENT_CODE) return std::string(SPA_CLIENT_MESSAGE);
    }
  }
  std::string out = form == TokenRequestForm::Exchange ? "Falha no login Microsoft (" + e.error + ")."
                                                       : "Falha ao renovar token (" + e.error + ").";
  if (e.error_description) {
    out += " ";
    out += trim_white_space(*e.error_description);
  }
  if (e.error_codes) {
    out += " (codes=[";
    for (size_t i = 0; i < e.error_codes->size(); ++i) {
      if (i) out += ", ";
      out += std::to_string((*e.error_codes)[i]);
    }
    out += "])";
  }
  return out;
}

nlohmann::ordered_json to_json(const AuthResult& r) {
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  j["access_token"] = r.access_token;
  j["expires_in"] = r.expires_in;
  j["username"] = r.username;
  return j;
}

net::HttpClientOptions sign_in_http_options(net::HttpClientOptions base) {
  base.connect_timeout = std::chrono::seconds(10);
  base.total_timeout = std::chrono::seconds(20);
  return base;
}

asio::awaitable<SentRequest> send_request(Runtime& runtime, const net::HttpClient& client, net::HttpRequest request) {
  auto started_body = std::make_shared<std::atomic<bool>>(false);
  auto caller_on_headers = std::move(request.on_headers);
  request.on_headers = [started_body, caller_on_headers](long status, const net::Headers& headers) {
    started_body->store(true);
    if (caller_on_headers) caller_on_headers(status, headers);
  };
  auto sent = client.async_perform(runtime, std::move(request));
  auto r = co_await std::move(sent);
  SentRequest out;
  if (r) {
    out.response = std::move(*r);
  } else {
    out.transport_error = r.error();
    out.body_failed = started_body->load();
  }
  co_return out;
}

net::HttpRequest form_post(std::string url, const std::vector<std::pair<std::string, std::string>>& fields) {
  net::HttpRequest request;
  request.method = "POST";
  request.url = std::move(url);
  request.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
  request.body = net::form_encode(fields);
  return request;
}

namespace {
net::HttpRequest refresh_request(std::string token_url, std::string client_id, std::string refresh_token,
                                 std::string scope) {
  return form_post(std::move(token_url), {{"client_id", std::move(client_id)},
                                          {"grant_type", "refresh_token"},
                                          {"refresh_token", std::move(refresh_token)},
                                          {"scope", std::move(scope)}});
}
}  // namespace

asio::awaitable<std::expected<TokenSuccessResponse, TokenRequestError>> refresh_access_token(
    Runtime& runtime, const net::HttpClient& client, std::string token_url, std::string client_id,
    std::string refresh_token, std::string scope) {
  // Built before the co_await: g++ 12 cannot keep a braced list alive across a suspension.
  net::HttpRequest request =
      refresh_request(std::move(token_url), std::move(client_id), std::move(refresh_token), std::move(scope));
  auto sent = send_request(runtime, client, std::move(request));
  SentRequest posted = co_await std::move(sent);
  if (!posted.response) {
    if (posted.body_failed)
      co_return std::unexpected(
          TokenRequestError{TokenFailure::Body, "Falha ao ler resposta do refresh token: " + *posted.transport_error});
    co_return std::unexpected(TokenRequestError{TokenFailure::Transport,
                                                "Falha ao renovar token (refresh_token): " + *posted.transport_error});
  }
  const net::HttpResponse& response = *posted.response;
  if (!response.ok()) {
    co_return std::unexpected(TokenRequestError{
        TokenFailure::Refused, token_error_text(TokenRequestForm::Refresh, read_token_error(response.body))});
  }
  std::string why;
  auto success = read_token_success(response.body, &why);
  if (!success)
    co_return std::unexpected(
        TokenRequestError{TokenFailure::Reply, "Falha ao interpretar refresh token Microsoft: " + why});
  co_return std::move(*success);
}

}  // namespace brivanta::auth
