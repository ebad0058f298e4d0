/*
 * Tests minisign signature checking against fixture files: a package, signatures of it in the
 * prehashed and legacy forms, one made by another key, and two public keys. Signatures derives bad
 * signature files from good ones, either by editing text lines or, through with_signature_line, by
 * changing the decoded bytes of the second line, and each refusal is checked by its exact message.
 * verify_minisign takes the raw files, while verify_minisign_base64 takes both files
 * base64-encoded.
 */
#include "support/minisign.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "support/minisign_fixtures.h"

namespace brivanta {
namespace {

using brivanta::testing::base64;
using brivanta::testing::Bytes;
using brivanta::testing::read_bytes;
using brivanta::testing::read_text;

namespace fs = std::filesystem;

const fs::path FIXTURES = brivanta::testing::MINISIGN_FIXTURES;

// EVP_DecodeBlock writes 3 bytes for every 4 characters and counts '=' padding as zero bytes, so
// the padding is subtracted: 8 characters ending in "==" give 6 bytes, trimmed to 4.
Bytes unbase64(std::string_view text) {
  Bytes out(text.size());
  int n =
      EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  out.resize(static_cast<size_t>(n) - std::count(text.begin(), text.end(), '='));
  return out;
}

// getline drops each '\n'; a trailing '\r' would stay in the line.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Every line gets a '\n', so a rebuilt file ends with a newline whether or not the original did.
std::string join_lines(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& line : lines) out += line + "\n";
  return out;
}

// A parse failure is reported, but the test goes on with a default key, so later checks fail
// instead of stopping the run.
MinisignPublicKey load_key(const char* name) {
  auto key = parse_minisign_public_key(read_text(FIXTURES / name));
  EXPECT_TRUE(key.has_value()) << key.error();
  return key.value_or(MinisignPublicKey{});
}

class Signatures : public ::testing::Test {
 protected:
  Bytes package = read_bytes(FIXTURES / "package.bin");
  std::string prehashed = read_text(FIXTURES / "package.bin.minisig");
  std::string legacy = read_text(FIXTURES / "package.bin.legacy.minisig");
  std::string by_other_key = read_text(FIXTURES / "package.bin.other-key.minisig");
  MinisignPublicKey key = load_key("test-key.pub");
  MinisignPublicKey other_key = load_key("other-key.pub");

  // The signature file with its second line's bytes changed by `edit`.
  static std::string with_signature_line(const std::string& file, const std::function<void(Bytes&)>& edit) {
    auto lines = lines_of(file);
    Bytes raw = unbase64(lines[1]);
    edit(raw);
    lines[1] = base64(std::string_view(reinterpret_cast<const char*>(raw.data()), raw.size()));
    return join_lines(lines);
  }
};

TEST_F(Signatures, FixturesAreInBothForms) {
  EXPECT_TRUE(lines_of(prehashed)[1].starts_with("RUS"));  // "ED": prehashed
  EXPECT_TRUE(lines_of(legacy)[1].starts_with("RWS"));     // "Ed": legacy
}

TEST_F(Signatures, GoodSignaturesVerify) {
  for (const auto* sig : {&prehashed, &legacy}) {
    auto ok = verify_minisign(package, *sig, key);
    EXPECT_TRUE(ok) << ok.error();
  }
  // CRLF line ends are read like LF ones.
  std::string crlf;
  for (const auto& line : lines_of(prehashed)) crlf += line + "\r\n";
  // Rebuilding every line with "\r\n" checks that the carriage return is stripped before the lines
  // are decoded.
  EXPECT_TRUE(verify_minisign(package, crlf, key));
}

TEST_F(Signatures, RefusedSignatures) {
  Bytes tampered = package;
  // Both a flipped lowest bit in the last byte and an appended newline must fail for each
  // signature form.
  tampered.back() ^= 0x01;
  Bytes longer = package;
  longer.push_back('\n');
  auto patched_other_key = other_key;
  patched_other_key.key_id = key.key_id;  // same id, different key: the id alone proves nothing

  auto changed_trusted = lines_of(prehashed);
  changed_trusted[2] = "trusted comment: package 9.9.9";
  auto swapped_global = lines_of(prehashed);
  swapped_global[3] = lines_of(legacy)[3];

  struct Case {
    const char* name;
    Bytes data;
    std::string signature;
    MinisignPublicKey key;
    std::string error;
  };
  const Case cases[] = {
      {"prehashed, one bit of the package changed", tampered, prehashed, key,
       "the signature does not match the package"},
      {"legacy, one bit of the package changed", tampered, legacy, key, "the signature does not match the package"},
      {"prehashed, a byte appended", longer, prehashed, key, "the signature does not match the package"},
      {"legacy, a byte appended", longer, legacy, key, "the signature does not match the package"},
      {"signed by another key", package, by_other_key, key, "the signature was made with another key"},
      {"checked against another key", package, prehashed, other_key, "the signature was made with another key"},
      {"another key under the right id", package, prehashed, patched_other_key,
       "the signature does not match the package"},
      {"trusted comment changed", package, join_lines(changed_trusted), key,
       "the trusted comment of the signature has been altered"},
      {"global signature of another file", package, join_lines(swapped_global), key,
       "the trusted comment of the signature has been altered"},
      {"prehashed signature relabelled legacy", package,
       with_signature_line(prehashed, [](Bytes& raw) { raw[1] = 'd'; }), key,
       "the signature does not match the package"},
      {"legacy signature relabelled prehashed", package, with_signature_line(legacy, [](Bytes& raw) { raw[1] = 'D'; }),
       key, "the signature does not match the package"},
      {"signature bytes changed", package, with_signature_line(prehashed, [](Bytes& raw) { raw[40] ^= 0x80; }), key,
       "the signature does not match the package"},
      {"unknown algorithm", package, with_signature_line(prehashed, [](Bytes& raw) { raw[0] = 'X'; }), key,
       "the signature uses an unsupported algorithm"},
      {"signature line cut short", package, with_signature_line(prehashed, [](Bytes& raw) { raw.pop_back(); }), key,
       "the signature is not a minisign signature file"},
      {"no trusted comment", package, join_lines({lines_of(prehashed)[0], lines_of(prehashed)[1]}), key,
       "the signature is not a minisign signature file"},
      {"not base64", package, "untrusted comment: x\n!!!!\ntrusted comment: x\n!!!!\n", key,
       "the signature is not a minisign signature file"},
      {"empty", package, "", key, "the signature is not a minisign signature file"},
  };
  // A differing key id is reported as another key, while a matching id with the wrong key, a
  // relabelled form or a changed byte all surface as a mismatch with the package; a shortened
  // signature line, a missing line, bad base64 or empty text count as a malformed file.
  for (const auto& c : cases) {
    auto r = verify_minisign(c.data, c.signature, c.key);
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error(), c.error) << c.name;
  }
}

TEST_F(Signatures, DeliveredFormsAreBase64OfTheFiles) {
  std::string pub = base64(read_text(FIXTURES / "test-key.pub"));
  // Both the signature file and the key file are passed as base64 of their whole text, and only
  // the truth of the result is checked here.
  EXPECT_TRUE(verify_minisign_base64(package, base64(prehashed), pub));
  EXPECT_TRUE(verify_minisign_base64(package, base64(legacy), pub));
  EXPECT_FALSE(verify_minisign_base64(package, base64(by_other_key), pub));
  // An empty key text is refused.
  EXPECT_FALSE(verify_minisign_base64(package, base64(prehashed), ""));
  EXPECT_FALSE(verify_minisign_base64(package, "not base64!", pub));
  // A key line alone is not the key file.
  EXPECT_FALSE(
      verify_minisign_base64(package, base64(prehashed), base64(lines_of(read_text(FIXTURES / "test-key.pub"))[1])));
}

TEST(MinisignPublicKey, ReadsTheKeyFile) {
  auto key = parse_minisign_public_key(read_text(FIXTURES / "test-key.pub"));
  ASSERT_TRUE(key) << key.error();
  // The id is printed in the comment line as a little-endian hex number.
  EXPECT_EQ(key->key_id, (std::array<unsigned char, 8>{0x93, 0x46, 0xc7, 0x3c, 0x00, 0x9e, 0xb2, 0x90}));
  // Each text lacks part of a key file: the comment line, the `untrusted comment:` prefix, the
  // full length of the key line, or the algorithm marker of a key.
  const char* invalid[] = {
      "",
      "RWSTRsc8AJ6ykPDqSzFb4N1xgcYEZEYMVT4W+aUdCdwYjc8miQOFGyKN\n",
      "comment\nRWSTRsc8AJ6ykPDqSzFb4N1xgcYEZEYMVT4W+aUdCdwYjc8miQOFGyKN\n",
      "untrusted comment: k\nRWSTRsc8AJ6ykPDqSzFb4N1xgcYEZEYMVT4W+aUdCdwYjc8miQOF\n",
      "untrusted comment: k\nRUSTRsc8AJ6ykPDqSzFb4N1xgcYEZEYMVT4W+aUdCdwYjc8miQOFGyKN\n",  // "ED" is no key
  };
  for (const char* text : invalid) EXPECT_FALSE(parse_minisign_public_key(text)) << text;
}

}  // namespace
}  // namespace brivanta
