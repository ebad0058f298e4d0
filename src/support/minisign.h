// Minisign public keys and signatures: Ed25519 over the data, or over its BLAKE2b-512 digest
// (the prehashed form), with a global signature that binds the trusted comment.
#pragma once
#include <array>
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace brivanta {

struct MinisignPublicKey {
  std::array<unsigned char, 8> key_id{};
  std::array<unsigned char, 32> key{};
};

// The two-line public-key file: "untrusted comment: …" and the base64 key line.
std::expected<MinisignPublicKey, std::string> parse_minisign_public_key(std::string_view file_text);

// Checks a minisign signature file (both the legacy "Ed" and the prehashed "ED" form) over
// `data`, including the global signature that covers the trusted comment. Answers the trusted
// comment (the text after "trusted comment: "), which the signature vouches for.
std::expected<std::string, std::string> verify_minisign(std::span<const unsigned char> data,
                                                        std::string_view signature_file_text,
                                                        const MinisignPublicKey& key);

// The same with both files given as base64 of their whole text.
std::expected<std::string, std::string> verify_minisign_base64(std::span<const unsigned char> data,
                                                               std::string_view signature_base64,
                                                               std::string_view public_key_base64);

}  // namespace brivanta
