// The minisign public-key and signature files: whatever the text, reading them answers a key or
// a reason, and a signature file checks out only when it holds the package's real signature.
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/fuzz_target.h"
#include "support/base64.h"
#include "support/minisign.h"

namespace {

using namespace brivanta;
using brivanta::fuzz::require;

std::string read_fixture(const char* name) {
  std::ifstream in(std::string(BRIVANTA_SOURCE_DIR) + "/tests/support/fixtures/minisign/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The lines of a signature file, without their line ends.
std::vector<std::string> signature_lines(std::string_view text) {
  std::vector<std::string> lines = brivanta::fuzz::lines_of(text);
  for (auto& line : lines) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
  }
  return lines;
}

struct Fixture {
  std::vector<unsigned char> package;
  MinisignPublicKey key;
  std::string key_file;
  std::string signature_file;                     // prehashed
  std::vector<std::vector<std::string>> genuine;  // the lines of both genuine signature files
};

const Fixture& fixture() {
  static const Fixture f = [] {
    Fixture out;
    const std::string package = read_fixture("package.bin");
    out.package.assign(package.begin(), package.end());
    out.key_file = read_fixture("test-key.pub");
    auto key = parse_minisign_public_key(out.key_file);
    require(key.has_value(), "the fixture key reads");
    out.key = *key;
    out.signature_file = read_fixture("package.bin.minisig");
    out.genuine = {signature_lines(out.signature_file), signature_lines(read_fixture("package.bin.legacy.minisig"))};
    return out;
  }();
  return f;
}

}  // namespace

BRIVANTA_FUZZ_TARGET(minisign) {
  const Fixture& f = fixture();
  if (auto key = parse_minisign_public_key(input)) {
    require(key->key.size() == 32 && key->key_id.size() == 8, "a key has its id and its 32 bytes");
  }
  const auto checked = verify_minisign(f.package, input, f.key);
  if (checked) {
    // Ed25519 signatures cannot be altered and still verify, so a file that checks out holds the
    // one genuine signature, whichever of its two forms it is.
    const auto lines = signature_lines(input);
    bool genuine = false;
    for (const auto& real : f.genuine) {
      genuine = genuine || (brivanta::base64_decode(lines.at(1)) == brivanta::base64_decode(real.at(1)) &&
                            lines.at(2) == real.at(2));
    }
    require(genuine, "a file that checks out holds a genuine signature and its trusted comment");
  }
  // The same text in the form the feed delivers it, against the build's form of the key.
  const std::string key_base64 = brivanta::base64_encode(f.key_file);
  (void)verify_minisign_base64(f.package, input, key_base64);
  (void)verify_minisign_base64(f.package, brivanta::base64_encode(input), key_base64);
  // And the text as the key that a signature is checked against.
  (void)verify_minisign_base64(f.package, brivanta::base64_encode(f.signature_file), brivanta::base64_encode(input));
}
