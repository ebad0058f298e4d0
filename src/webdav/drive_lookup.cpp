#include "webdav/drive_lookup.h"

#include "support/text.h"

namespace brivanta::webdav {

namespace {

bool in_encode_set(unsigned char b) {
  if (b >= 0x80) return true;
  return (DAV_PATH_ENCODE_SET[b / 32] >> (b % 32)) & 1u;
}

bool slug_characters_only(std::string_view s) {
  for (char c : s) {
    if (!(c == '-' || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}

std::string percent_encode(std::string_view text, bool encode_colon) {
  static constexpr char HEX[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() + text.size() / 2);
  for (char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (in_encode_set(b) || (encode_colon && c == ':')) {
      out.push_back('%');
      out.push_back(HEX[b >> 4]);
      out.push_back(HEX[b & 0x0F]);
    } else {
      out.push_back(c);
    }
  }
  return out;
}

}  // namespace

std::string dav_percent_encode(std::string_view text) {
  return percent_encode(text, false);
}

std::string encode_graph_path(std::string_view path) {
  // '/' is outside the set, so encoding the whole path at once keeps every separator in place.
  return percent_encode(path, true);
}

bool drive_id_is_safe(std::string_view drive_id) {
  if (drive_id.empty()) return false;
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
  if (auto drive = state.drive_for_slug(slug)) {
    if (!drive_id_is_safe(drive->drive_id)) return std::nullopt;
    return std::move(drive->drive_id);
  }
  if (slug_characters_only(slug)) return std::nullopt;
  std::string_view trimmed = trim_white_space(slug);
  if (trimmed.empty() || !drive_id_is_safe(trimmed)) return std::nullopt;
  return std::string(trimmed);
}

std::optional<std::string> slice_web_url_value(std::string_view text, std::size_t position) {
  if (position > text.size()) return std::nullopt;
  if (position < text.size() && (static_cast<unsigned char>(text[position]) & 0xC0) == 0x80) return std::nullopt;
  return std::string(text.substr(0, position));
}

}  // namespace brivanta::webdav
