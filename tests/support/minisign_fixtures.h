// The test key pair's files (tests/support/fixtures/minisign) and what the tests of signatures
// build from them. Base64 here is OpenSSL's, not the code under test.
#pragma once
#include <openssl/evp.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "support/files.h"

namespace brivanta::testing {

using Bytes = std::vector<unsigned char>;

inline const std::filesystem::path MINISIGN_FIXTURES =
    std::filesystem::path(BRIVANTA_SOURCE_DIR) / "tests/support/fixtures/minisign";

inline Bytes read_bytes(const std::filesystem::path& path) {
  std::string text = read_text(path);
  return Bytes(text.begin(), text.end());
}

inline std::string base64(std::string_view data) {
  std::string out(4 * ((data.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
  out.resize(static_cast<size_t>(n));
  return out;
}

}  // namespace brivanta::testing
