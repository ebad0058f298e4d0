/*
 * Turns drive slugs or raw ids into drive ids that can stand in Graph URLs, and percent-encodes
 * paths for hrefs and for Graph. resolve_drive_id prefers the state's slug table. It falls back to
 * treating the text itself as an id only when that text holds a character no slug can.
 */
#include "webdav/drive_lookup.h"

#include "support/text.h"

namespace brivanta::webdav {

namespace {

// Only lower-case ASCII letters, digits and '-' count; an empty string passes.
bool slug_characters_only(std::string_view s) {
  for (char c : s) {
    if (!(c == '-' || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}

}  // namespace

std::string dav_percent_encode(std::string_view text) {
  return percent_encode(text, DAV_PATH_ENCODE_SET);
}

std::string encode_graph_path(std::string_view path) {
  // '/' is outside the set, so encoding the whole path at once keeps every separator in place.
  return percent_encode(path, GRAPH_PATH_ENCODE_SET);
}

bool drive_id_is_safe(std::string_view drive_id) {
  if (drive_id.empty()) return false;
  // The forbidden ASCII bytes are tested before decoding; controls and Unicode white space are
  // tested on the decoded code point. A sequence that does not decode as valid UTF-8 is not
  // refused here. For example, "b!a c" fails at the space.
  for (std::size_t i = 0; i < drive_id.size();) {
    const char c = drive_id[i];
    if (c == '/' || c == '?' || c == '#' || c == '%' || c == 0x7F) return false;
    const Utf8Char ch = decode_utf8_at(drive_id, i);
    if (ch.valid && (ch.code_point < 0x20 || is_white_space(ch.code_point))) return false;
    i += ch.length;
  }
  return true;
}

std::optional<std::string> resolve_drive_id(const WebDavState& state, std::string_view slug) {
  // A slug that is found never falls back to the raw text: if its id is not safe, the answer is
  // none.
  if (auto drive = state.drive_for_slug(slug)) {
    if (!drive_id_is_safe(drive->drive_id)) return std::nullopt;
    return std::move(drive->drive_id);
  }
  // Text shaped like a slug but naming no drive is refused rather than sent as an id. "team-docs"
  // gives none, while "b!Xy9" is tried as an id.
  if (slug_characters_only(slug)) return std::nullopt;
  std::string_view trimmed = trim_white_space(slug);
  if (trimmed.empty() || !drive_id_is_safe(trimmed)) return std::nullopt;
  return std::string(trimmed);
}

std::optional<std::string> slice_web_url_value(std::string_view text, std::size_t position) {
  if (position > text.size()) return std::nullopt;
  // A byte of the form 10xxxxxx continues a multi-byte character. A position equal to the size is
  // allowed and returns the whole text.
  if (position < text.size() && (static_cast<unsigned char>(text[position]) & 0xC0) == 0x80) return std::nullopt;
  return std::string(text.substr(0, position));
}

}  // namespace brivanta::webdav
