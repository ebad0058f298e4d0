#include "webdav/drive_lookup.h"

namespace brivanta::webdav {

namespace {

bool in_encode_set(unsigned char b) {
  if (b >= 0x80) return true;
  return (DAV_PATH_ENCODE_SET[b / 32] >> (b % 32)) & 1u;
}

// The Unicode White_Space property.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Length of the UTF-8 sequence starting with `lead` (the text is valid UTF-8: it came from JSON).
std::size_t sequence_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 1;
}

char32_t decode_at(std::string_view s, std::size_t i, std::size_t n) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (n == 1) return b0;
  char32_t c = n == 2 ? (b0 & 0x1F) : n == 3 ? (b0 & 0x0F) : (b0 & 0x07);
  for (std::size_t k = 1; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  return c;
}

std::string_view trim_white_space(std::string_view s) {
  // From the front.
  while (!s.empty()) {
    const std::size_t n = sequence_length(static_cast<unsigned char>(s[0]));
    if (n > s.size() || !is_white_space(decode_at(s, 0, n))) break;
    s.remove_prefix(n);
  }
  // From the back: find the start of the last character.
  while (!s.empty()) {
    std::size_t start = s.size() - 1;
    while (start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
    const std::size_t n = s.size() - start;
    if (sequence_length(static_cast<unsigned char>(s[start])) != n || !is_white_space(decode_at(s, start, n))) break;
    s.remove_suffix(n);
  }
  return s;
}

bool slug_characters_only(std::string_view s) {
  for (char c : s) {
    if (!(c == '-' || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}

}  // namespace

std::string dav_percent_encode(std::string_view text) {
  static constexpr char HEX[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() + text.size() / 2);
  for (char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (in_encode_set(b)) {
      out.push_back('%');
      out.push_back(HEX[b >> 4]);
      out.push_back(HEX[b & 0x0F]);
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::string encode_graph_path(std::string_view path) {
  // '/' is outside the set, so encoding the whole path at once keeps every separator in place.
  return dav_percent_encode(path);
}

bool drive_id_is_safe(std::string_view drive_id) {
  if (drive_id.empty()) return false;
  for (std::size_t i = 0; i < drive_id.size();) {
    const char c = drive_id[i];
    if (c == '/' || c == '?' || c == '#' || c == '%' || c == 0x7F) return false;
    std::size_t n = sequence_length(static_cast<unsigned char>(c));
    if (i + n > drive_id.size()) n = 1;
    const char32_t cp = decode_at(drive_id, i, n);
    if (cp < 0x20 || is_white_space(cp)) return false;
    i += n;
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
