// PKCE (RFC 7636, method S256), the OAuth state and the sign-in window label.
#pragma once
#include <string>
#include <string_view>

namespace brivanta::auth {

// 32 secure random bytes, base64url without padding (43 characters).
std::string generate_pkce_verifier();
// SHA-256 of the verifier's ASCII text, base64url without padding (43 characters).
std::string pkce_challenge_s256(std::string_view verifier);
// 16 secure random bytes, base64url without padding (22 characters).
std::string generate_oauth_state();

// Every ASCII letter and digit stays; every other character (one Unicode character, however many
// bytes it takes; an invalid byte counts as one) becomes one "-".
std::string sanitize_window_label(std::string_view label);

}  // namespace brivanta::auth
