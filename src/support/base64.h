// Base64 (RFC 4648 §4) and base64url without padding (§5).
#pragma once
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace brivanta {

std::string base64_encode(std::span<const unsigned char> data);
std::string base64_encode(std::string_view data);
// Accepts padded base64; whitespace between groups is ignored. Null when the text is not base64.
std::optional<std::vector<unsigned char>> base64_decode(std::string_view text);

std::string base64url_encode(std::span<const unsigned char> data);

}  // namespace brivanta
