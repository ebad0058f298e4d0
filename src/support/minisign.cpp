/*
 * Checks minisign signatures with Ed25519 from OpenSSL: parse_minisign_public_key takes the key
 * and its id out of a public-key file, and verify_minisign checks the signature over the data, or
 * over its BLAKE2b-512 digest in the prehashed form, then the global signature over signature and
 * trusted comment, answering the trusted comment text. verify_minisign_base64 takes both files as
 * base64 and chains the two.
 */
#include "support/minisign.h"

#include <openssl/evp.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "support/base64.h"
#include "support/text.h"

namespace brivanta {

namespace {

using Bytes = std::vector<unsigned char>;

bool ed25519_verify(const std::array<unsigned char, 32>& public_key, std::span<const unsigned char> message,
                    std::span<const unsigned char> signature) {
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, public_key.data(), public_key.size()), EVP_PKEY_free);
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!pkey || !ctx) return false;
  // No digest is given because Ed25519 signs the message in one pass, so EVP_DigestVerify takes
  // the whole message at once.
  if (EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) return false;
  static const unsigned char empty = 0;
  // An empty message still gets a non-null pointer, since an empty span's data() may be null.
  const unsigned char* msg = message.empty() ? &empty : message.data();
  return EVP_DigestVerify(ctx.get(), signature.data(), signature.size(), msg, message.size()) == 1;
}

std::optional<Bytes> blake2b_512(std::span<const unsigned char> data) {
  std::unique_ptr<EVP_MD, decltype(&EVP_MD_free)> md(EVP_MD_fetch(nullptr, "BLAKE2B-512", nullptr), EVP_MD_free);
  if (!md) return std::nullopt;
  // The buffer is sized for any digest and cut to the length the call reports, 64 bytes for
  // BLAKE2b-512.
  Bytes out(EVP_MAX_MD_SIZE);
  unsigned int len = 0;
  if (EVP_Digest(data.data(), data.size(), out.data(), &len, md.get(), nullptr) != 1) return std::nullopt;
  out.resize(len);
  return out;
}

constexpr std::string_view UNTRUSTED_PREFIX = "untrusted comment: ";
constexpr std::string_view TRUSTED_PREFIX = "trusted comment: ";

// Splits a minisign file into its lines, accepting CRLF and trailing empty lines.
std::vector<std::string_view> file_lines(std::string_view text) {
  std::vector<std::string_view> lines = split(text, '\n');
  for (auto& line : lines)
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

std::string_view text_of(const Bytes& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace

std::expected<MinisignPublicKey, std::string> parse_minisign_public_key(std::string_view file_text) {
  auto lines = file_lines(file_text);
  if (lines.size() != 2 || !lines[0].starts_with(UNTRUSTED_PREFIX))
    return std::unexpected("the public key is not a minisign public-key file");
  auto raw = base64_decode(lines[1]);
  // A key decodes to 42 bytes: the algorithm "Ed", an 8-byte key id and the 32-byte Ed25519 key.
  if (!raw || raw->size() != 2 + 8 + 32 || (*raw)[0] != 'E' || (*raw)[1] != 'd')
    return std::unexpected("the public key is not an Ed25519 minisign key");
  MinisignPublicKey key;
  std::copy_n(raw->begin() + 2, 8, key.key_id.begin());
  std::copy_n(raw->begin() + 10, 32, key.key.begin());
  return key;
}

std::expected<std::string, std::string> verify_minisign(std::span<const unsigned char> data,
                                                        std::string_view signature_file_text,
                                                        const MinisignPublicKey& key) {
  auto lines = file_lines(signature_file_text);
  if (lines.size() != 4 || !lines[0].starts_with(UNTRUSTED_PREFIX) || !lines[2].starts_with(TRUSTED_PREFIX))
    return std::unexpected("the signature is not a minisign signature file");
  auto sig = base64_decode(lines[1]);
  // A signature line decodes to 74 bytes, 2 for the algorithm, 8 for the key id and 64 for the
  // signature; the global signature line is 64 bytes alone.
  if (!sig || sig->size() != 2 + 8 + 64) return std::unexpected("the signature is not a minisign signature file");
  auto global = base64_decode(lines[3]);
  if (!global || global->size() != 64) return std::unexpected("the signature is not a minisign signature file");

  bool prehashed;
  // "Ed" signs the data itself; "ED" signs its BLAKE2b-512 digest, so the data is hashed first.
  if ((*sig)[0] == 'E' && (*sig)[1] == 'd')
    prehashed = false;
  else if ((*sig)[0] == 'E' && (*sig)[1] == 'D')
    prehashed = true;
  else
    return std::unexpected("the signature uses an unsupported algorithm");
  // Comparing key ids first gives a distinct reason for a signature made with a different key,
  // before any cryptographic check.
  if (!std::equal(key.key_id.begin(), key.key_id.end(), sig->begin() + 2))
    return std::unexpected("the signature was made with another key");

  std::span<const unsigned char> signature(sig->data() + 10, 64);
  std::optional<Bytes> digest;
  std::span<const unsigned char> message = data;
  if (prehashed) {
    digest = blake2b_512(data);
    if (!digest) return std::unexpected("BLAKE2b-512 is not available");
    message = *digest;
  }
  if (!ed25519_verify(key.key, message, signature)) return std::unexpected("the signature does not match the package");

  // The global signature binds the trusted comment to the signature.
  std::string_view trusted = lines[2].substr(TRUSTED_PREFIX.size());
  // The global signature covers the 64 signature bytes followed by the trusted comment's text
  // after its prefix, so altering either fails here.
  Bytes signed_comment(signature.begin(), signature.end());
  signed_comment.insert(signed_comment.end(), trusted.begin(), trusted.end());
  if (!ed25519_verify(key.key, signed_comment, *global))
    return std::unexpected("the trusted comment of the signature has been altered");
  return std::string(trusted);
}

std::expected<std::string, std::string> verify_minisign_base64(std::span<const unsigned char> data,
                                                               std::string_view signature_base64,
                                                               std::string_view public_key_base64) {
  // Both arguments are base64 of the whole file texts, not of the raw key or signature bytes.
  auto key_file = base64_decode(public_key_base64);
  if (!key_file) return std::unexpected("the update verification key is not valid base64");
  auto key = parse_minisign_public_key(text_of(*key_file));
  if (!key) return std::unexpected(key.error());
  auto sig_file = base64_decode(signature_base64);
  if (!sig_file) return std::unexpected("the update signature is not valid base64");
  return verify_minisign(data, text_of(*sig_file), *key);
}

}  // namespace brivanta
