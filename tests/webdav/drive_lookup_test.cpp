/*
 * Tests three helpers. encode_graph_path percent-encodes a path for Graph the way
 * dav_percent_encode does, except that ':' is always encoded. resolve_drive_id turns a slug or a
 * white-space-trimmed id into the id of a drive held in the state, refusing ids that could leave
 * their URL segment. slice_web_url_value cuts a text at a byte position, but only at a character
 * boundary within the text.
 */
#include "webdav/drive_lookup.h"

#include <gtest/gtest.h>

namespace brivanta::webdav {
namespace {

TEST(EncodeGraphPath, Table) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"Relatório final/Q1 #2.docx", "Relat%C3%B3rio%20final/Q1%20%232.docx"},
      {"a+b&c/100%", "a%2Bb%26c/100%25"},
      {"/a//b/", "/a//b/"},
      {"", ""},
      {"(copy);x=1!", "(copy);x=1!"},
      // ':' ends the path in Graph's syntax: a name holding one stays a name.
      {"Plano.docx:/versions", "Plano.docx%3A/versions"},
      {"a:b/:/c:", "a%3Ab/%3A/c%3A"},
      {"\"'<>?@[\\]^`{|},", "%22%27%3C%3E%3F%40%5B%5C%5D%5E%60%7B%7C%7D%2C"},
      {"$*-._~=", "$*-._~="},
      {"\x01\x1f\x7f", "%01%1F%7F"},
  };
  for (const auto& c : cases) EXPECT_EQ(encode_graph_path(c.in), c.out) << c.in;
}

// Checks all 256 bytes. For example, 'A' (65) reads word 65/32 = 2, bit 65%32 = 1, and must be
// clear because 'A' is alphanumeric.
TEST(EncodeGraphPath, EveryByteFollowsTheFourWordMap) {
  for (int b = 0; b < 256; ++b) {
    const std::string one(1, static_cast<char>(b));
    // Bytes at or above 0x80 are encoded without consulting the map.
    const bool in_set = b >= 0x80 || ((DAV_PATH_ENCODE_MAP[b / 32] >> (b % 32)) & 1u);
    EXPECT_EQ(DAV_PATH_ENCODE_SET.contains(static_cast<unsigned char>(b)), in_set) << "byte " << b;
    char hex[4];
    // Four bytes hold '%', two hex digits and the terminating NUL.
    std::snprintf(hex, sizeof hex, "%%%02X", b);
    EXPECT_EQ(dav_percent_encode(one), in_set ? std::string(hex) : one) << "byte " << b;
    const bool unreserved =
        std::isalnum(b) || std::string_view("!$()*-./:;=_~").find(static_cast<char>(b)) != std::string_view::npos;
    // '/' and ':' fall in the unreserved list, so only encode_graph_path's own rule encodes ':'.
    EXPECT_EQ(in_set, !unreserved || b >= 0x80) << "byte " << b;
    EXPECT_EQ(encode_graph_path(one), b == ':' ? "%3A" : dav_percent_encode(one)) << "byte " << b;
  }
}

struct ResolveDriveId : ::testing::Test {
  WebDavState state{[] {
    WebDavSettings s;
    s.graph_base = "http://localhost:1";
    return s;
  }()};
};

TEST_F(ResolveDriveId, SlugsIdsAndWhiteSpace) {
  // Two drives share the slug "documentos", and the drive with an empty slug is what "" resolves
  // to.
  state.set_drives(
      {{"documentos", "Documentos", "b!docs"}, {"documentos", "Outra", "b!second"}, {"", "Vazia", "b!empty"}});
  struct Case {
    const char* in;
    std::optional<std::string> out;
  } cases[] = {
      {"documentos", "b!docs"},       // first of two equal slugs
      {"Documentos", "Documentos"},   // not a slug text: taken as the id
      {"financeiro", std::nullopt},   // a slug that names nothing
      {" documentos", "documentos"},  // no trimming before the comparison, trimmed after
      {"b!kX_3", "b!kX_3"},          {"\tb!kX_3 \xE2\x80\x83", "b!kX_3"},  // U+2003 is white space
      {"   ", std::nullopt},         {"", "b!empty"},
      {"b!a/b", std::nullopt},  // could leave its drive in a URL
      {"b!a?x", std::nullopt},       {"b!a#x", std::nullopt},
      {"b!a%2F", std::nullopt},      {"b!a b", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(resolve_drive_id(state, c.in), c.out) << '"' << c.in << '"';
  state.set_drives({});
  // With no drives, even the empty text names nothing.
  EXPECT_EQ(resolve_drive_id(state, ""), std::nullopt);
  state.set_drives({{"lib", "Lib", "b!x/../../me"}});
  EXPECT_EQ(resolve_drive_id(state, "lib"), std::nullopt) << "a stored id that could leave the drive is refused";
}

TEST(SliceWebUrlValue, Positions) {
  const std::string text = "https://x/Relat\xC3\xB3rio\"rest";
  EXPECT_EQ(slice_web_url_value(text, 0), "");
  EXPECT_EQ(slice_web_url_value(text, text.size()), text);
  EXPECT_EQ(slice_web_url_value(text, text.find('"')), "https://x/Relat\xC3\xB3rio");
  // '\xB3' is the second byte of the two-byte 'ó', so the cut would split a character.
  EXPECT_EQ(slice_web_url_value(text, text.find('\xB3')), std::nullopt) << "inside a character";
  EXPECT_EQ(slice_web_url_value(text, text.size() + 1), std::nullopt);
}

}  // namespace
}  // namespace brivanta::webdav
