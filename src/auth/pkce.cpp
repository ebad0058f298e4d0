#include "auth/pkce.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <array>
#include <stdexcept>

#include "support/base64.h"
#include "support/text.h"

namespace brivanta::auth {
namespace {

template <size_t N>
std::string random_base64url() {
  std::array<unsigned char, N> bytes{};
  // Without secure random bytes no sign-in may go on; the command reports the exception's text.
  if (RAND_bytes(bytes.data(), static_cast<int>(N)) != 1) throw std::runtime_error("no secure random bytes");
  std::string out = base64url_encode(bytes);
  OPENSSL_cleanse(bytes.data(), bytes.size());
  return out;
}

}  // namespace

std::string generate_pkce_verifier() {
  return random_base64url<32>();
}

std::string pkce_challenge_s256(std::string_view verifier) {
  std::array<unsigned char, SHA256_DIGEST_LENGTH> digest{};
  SHA256(reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size(), digest.data());
  return base64url_encode(digest);
}

std::string generate_oauth_state() {
  return random_base64url<16>();
}

std::string sanitize_window_label(std::string_view label) {
  std::string out;
  for (size_t i = 0; i < label.size();) {
    const auto c = static_cast<unsigned char>(label[i]);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
      out.push_back(static_cast<char>(c));
      ++i;
      continue;
    }
    out.push_back('-');
    i += decode_utf8_at(label, i).length;
  }
  return out;
}

}  // namespace brivanta::auth
