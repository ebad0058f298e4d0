/*
 * Tests the pure sign-in helpers: PKCE verifier, challenge and state; login-window labels;
 * authority checking against an identity origin; scope completion; token error text; token reply
 * parsing; and authorize-address building. Each test runs a table of inputs with expected outputs
 * through the helper.
 */
#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <nlohmann/json.hpp>
#include <set>

#include "auth/pkce.h"
#include "auth/sign_in.h"
#include "auth/token_endpoint.h"
#include "net/form.h"
#include "support/base64.h"

namespace brivanta::auth {
namespace {

// The origin is a scheme and a host; check_authority accepts only authorities under it.
const IdentityOrigin PUBLIC_CLOUD{"https", "login.microsoftonline.com"};

// The base64url alphabet with no '=' padding.
bool is_base64url(const std::string& s) {
  return s.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_") == std::string::npos;
}

TEST(Pkce, VerifierChallengeAndStateHaveTheirForms) {
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    auto v = generate_pkce_verifier();
    auto s = generate_oauth_state();
    EXPECT_EQ(v.size(), 43u);
    EXPECT_EQ(s.size(), 22u);
    EXPECT_TRUE(is_base64url(v) && is_base64url(s)) << v << " " << s;
    seen.insert(v);
    seen.insert(s);
  }
  // 50 rounds give 100 distinct strings: no verifier or state repeats, and none equals another.
  EXPECT_EQ(seen.size(), 100u);
  // RFC 7636, appendix B.
  EXPECT_EQ(pkce_challenge_s256("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
            "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
}

TEST(WindowLabel, KeepsOnlyAsciiLettersAndDigits) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"main", "main"},
      {"office-save", "office-save"},
      {"a.b_c", "a-b-c"},
      {"janela-ção", "janela---o"},
      {"x\xF0\x9F\x98\x80y", "x-y"},
      {"", ""},
  };
  // Each character outside ASCII letters and digits becomes one '-', even multibyte ones:
  // "janela-ção" keeps its '-' and adds one each for ç and ã, and the 4-byte emoji in "x…y" gives
  // one.
  for (const auto& [in, out] : cases) EXPECT_EQ(sanitize_window_label(in), out) << in;
  auto first = next_login_window_label("main");
  auto second = next_login_window_label("main");
  ASSERT_TRUE(first.starts_with("microsoft-login-main-"));
  // The prefix "microsoft-login-main-" is 21 characters; the number after it grows by one per
  // call.
  EXPECT_EQ(std::stoull(second.substr(21)), std::stoull(first.substr(21)) + 1);
}

TEST(Authority, OnlyTheIdentityHostWithATenant) {
  struct Case {
    std::string authority;
    std::optional<std::string> trimmed;
  };
  const std::vector<Case> cases = {
      {"https://login.microsoftonline.com/common", "https://login.microsoftonline.com/common"},
      {"https://login.microsoftonline.com/contoso.onmicrosoft.com///",
       "https://login.microsoftonline.com/contoso.onmicrosoft.com"},
      {"https://login.microsoftonline.com/", std::nullopt},
      {"https://login.microsoftonline.com", std::nullopt},
      {"https://LOGIN.microsoftonline.com/common", std::nullopt},
      {"HTTPS://login.microsoftonline.com/common", std::nullopt},
      {"http://login.microsoftonline.com/common", std::nullopt},
      {"https://login.microsoftonline.com.evil.example/common", std::nullopt},
      {" https://login.microsoftonline.com/common", std::nullopt},
  };
  // A trailing run of slashes is cut; a missing tenant, other scheme or host case, a host with a
  // suffix, or a leading space fails with the same message.
  for (const auto& c : cases) {
    auto r = check_authority(c.authority, PUBLIC_CLOUD);
    if (!c.trimmed) {
      ASSERT_FALSE(r) << c.authority;
      EXPECT_EQ(r.error(), "Authority inválida: apenas login.microsoftonline.com.");
      continue;
    }
    ASSERT_TRUE(r) << c.authority;
    EXPECT_EQ(r->authority, *c.trimmed);
    EXPECT_EQ(r->authorize_url, *c.trimmed + "/oauth2/v2.0/authorize");
    EXPECT_EQ(r->token_url, *c.trimmed + "/oauth2/v2.0/token");
  }
  // The prefix rule holds for the test build's origin too.
  EXPECT_TRUE(check_authority("http://localhost:17801/common", {"http", "localhost:17801"}));
  EXPECT_FALSE(check_authority("http://localhost:17802/common", {"http", "localhost:17801"}));
}

TEST(Scopes, CompletedWithTheThreeSignInScopes) {
  using V = std::vector<std::string>;
  const std::vector<std::pair<V, std::string>> cases = {
      {{"User.Read", "OPENID"}, "User.Read OPENID profile offline_access"},
      {{" openid", "User.Read"}, "openid User.Read openid profile offline_access"},
      {{}, "openid profile offline_access"},
      {{"   ", "Files.ReadWrite.All"}, "Files.ReadWrite.All openid profile offline_access"},
      {{"offline_access", "Profile", "openid"}, "offline_access Profile openid"},
      {{"\u00a0Sites.Read.All\t"}, "Sites.Read.All openid profile offline_access"},
  };
  // Spaces around each scope, including a no-break space and a tab, are stripped and blank entries
  // dropped; openid, profile and offline_access are appended after the given scopes, and a given
  // "OPENID" or "Profile" stops its own from being appended.
  for (const auto& [in, out] : cases) EXPECT_EQ(complete_scopes(in), out);
}

TEST(TokenErrorText, ExchangeAndRefreshForms) {
  struct Case {
    TokenRequestForm form;
    std::string body;
    std::string text;
  };
  const std::vector<Case> cases = {
      {TokenRequestForm::Refresh, "<html>oops</html>", "Falha ao renovar token (unknown_error)."},
      {TokenRequestForm::Refresh,
       R"({"error":"invalid_grant","error_description":"  AADSTS70008: expired.\r\n ","error_codes":[70008,50173]})",
       "Falha ao renovar token (invalid_grant). AADSTS70008: expired. (codes=[70008, 50173])"},
      {TokenRequestForm::Refresh, R"({"error":"invalid_grant","error_codes":[]})",
       "Falha ao renovar token (invalid_grant). (codes=[])"},
      {TokenRequestForm::Exchange, R"({"error":"invalid_request","error_description":"a\nb"})",
       "Falha no login Microsoft (invalid_request). a\nb"},
      {TokenRequestForm::Exchange, R"({"error":"x","error_description":""})", "Falha no login Microsoft (x). "},
      {TokenRequestForm::Exchange, R"({"error":"x","error_codes":null,"error_description":null})",
       "Falha no login Microsoft (x)."},
      {TokenRequestForm::Exchange, R"({"error":7})", "Falha no login Microsoft (unknown_error)."},
      {TokenRequestForm::Exchange, R"({"error":"x","error_codes":["1"]})", "Falha no login Microsoft (unknown_error)."},
      {TokenRequestForm::Refresh, R"({"error":"invalid_request","error_codes":[9002327]})",
       "Falha ao renovar token (invalid_request). (codes=[9002327])"},
  };
  // The form picks the prefix; a non-JSON body, a non-string error, or a non-integer code gives
  // unknown_error; the description is trimmed at its ends only, an empty one still adds ". ", and
  // codes follow as "(codes=[a, b])".
  for (const auto& c : cases) EXPECT_EQ(token_error_text(c.form, read_token_error(c.body)), c.text) << c.body;

  auto spa = token_error_text(TokenRequestForm::Exchange,
                              read_token_error(R"({"error":"invalid_request","error_codes":[1,9002327]})"));
  EXPECT_NE(spa.find("AADSTS9002327"), std::string::npos);
  EXPECT_NE(spa.find("http://localhost"), std::string::npos);
  EXPECT_EQ(spa.find("(codes="), std::string::npos);
}

TEST(TokenReply, RequiredAndOptionalFields) {
  auto ok = read_token_success(
      R"({"token_type":"Bearer","access_token":"at","expires_in":3599,"refresh_token":"rt","id_token":null})");
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->access_token, "at");
  EXPECT_EQ(ok->expires_in, 3599u);
  EXPECT_EQ(ok->refresh_token, "rt");
  EXPECT_FALSE(ok->id_token);

  // access_token must be a string, expires_in a non-negative integer, and refresh_token a string
  // when present; a null id_token reads as absent.
  for (std::string bad :
       {R"({"expires_in":1})", R"({"access_token":"a","expires_in":"1"})", R"({"access_token":"a","expires_in":-1})",
        R"({"access_token":"a","expires_in":1.5})", R"({"access_token":"a","expires_in":1,"refresh_token":5})",
        R"([1])", R"(not json "1.Asecret")"}) {
    std::string why;
    EXPECT_FALSE(read_token_success(bad, &why)) << bad;
    EXPECT_FALSE(why.empty());
    // The reason must not quote the body, which here holds a token-like text.
    EXPECT_EQ(why.find("secret"), std::string::npos) << why;  // the description never quotes the body
  }
  // to_json writes access_token, expires_in and username in that order.
  EXPECT_EQ(to_json(AuthResult{"t", 5, "u"}).dump(), R"({"access_token":"t","expires_in":5,"username":"u"})");
}

TEST(AuthorizeAddress, ParametersInOrderFormEncoded) {
  LoginRequest request{"client 1", "", {}, std::nullopt, std::string("  ana@contoso.com \t")};
  auto url = authorize_address("https://login.microsoftonline.com/common/oauth2/v2.0/authorize", request,
                               "http://localhost:5000", "User.Read openid", "st", "ch");
  ASSERT_TRUE(url);
  // Parameters come in fixed order, form-encoded: space becomes '+', ':' and '/' become %3A and
  // %2F, '@' becomes %40, and the login hint is trimmed first.
  EXPECT_EQ(*url,
            "https://login.microsoftonline.com/common/oauth2/v2.0/authorize?client_id=client+1&response_type=code"
            "&redirect_uri=http%3A%2F%2Flocalhost%3A5000&response_mode=query&scope=User.Read+openid&state=st"
            "&code_challenge=ch&code_challenge_method=S256&prompt=select_account&login_hint=ana%40contoso.com");

  // An absent or blank hint leaves login_hint out, so the address ends at prompt.
  for (std::optional<std::string> hint : {std::optional<std::string>(), std::optional<std::string>(" \t ")}) {
    request.login_hint = hint;
    auto no_hint = authorize_address("https://h/t/oauth2/v2.0/authorize", request, "r", "s", "st", "ch");
    ASSERT_TRUE(no_hint);
    EXPECT_TRUE(no_hint->ends_with("&prompt=select_account"));
  }
  // A base address with a space in it is refused.
  EXPECT_FALSE(authorize_address("https://h/a b", request, "r", "s", "st", "ch"));
}

}  // namespace
}  // namespace brivanta::auth
