/*
 * Turns request targets into the drive's paths, escapes text for its XML answers and decides
 * whether a request's addressing may be served. A target goes through raw_request_path, then
 * percent_decode_path, then strip_dav_root, and path_segments splits the result into the pieces
 * callers check with has_dot_segment. append_xml_escaped copies runs of harmless bytes in bulk and
 * only rewrites the bytes that needs_xml_escape flags. request_origin_refusal checks the
 * absolute-form authority first and then hands over to request_origin_allowed, which reads the
 * Host through request_host and find_header.
 */
#include "webdav/paths.h"

#include <boost/url/parse.hpp>

#include <cctype>

#include "support/percent.h"
#include "support/text.h"

namespace brivanta::webdav {

namespace {

// The empty string counts as all digits, which lets a Host with no port pass the port check below.
bool all_digits(std::string_view s) {
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Neither the origin form ("/a") nor the asterisk form: the absolute form ("http://host/a").
bool absolute_form(std::string_view target) {
  // An empty target is not absolute form, so it keeps the origin-form path.
  return !target.empty() && target.front() != '/' && target.front() != '*';
}

// The authority a request names in its headers: HTTP/2's ":authority", else Host.
const std::string* request_host(const net::Headers& headers) {
  const std::string* host = find_header(headers, ":authority");
  // An ":authority" that is present but empty falls back to Host.
  if (!host || host->empty()) host = find_header(headers, "host");
  return host;
}

}  // namespace

std::string raw_request_path(std::string_view target) {
  if (absolute_form(target)) {
    auto uri = boost::urls::parse_absolute_uri(target);
    if (!uri) return "/";
    target = uri->encoded_path();
  }
  // The query is cut after the absolute-form parse, so for an absolute target only a '?' inside
  // the encoded path could still match here.
  if (auto q = target.find('?'); q != std::string_view::npos) target = target.substr(0, q);
  if (target.empty()) return "/";
  return std::string(target);
}

std::string percent_decode_path(std::string_view raw) {
  return utf8_lossy(percent_decode(raw));
}

// Matches by bytes on decoded text. The root alone needs equality, and a prefix match needs at
// least one byte more, so "/Brivanta" never falls through to the unchanged case.
std::string strip_dav_root(std::string_view path) {
  if (path == DAV_ROOT) return "/";
  if (path.size() > DAV_ROOT.size() && path.starts_with(DAV_ROOT)) return std::string(path.substr(DAV_ROOT.size()));
  return std::string(path);
}

// "/a//b/" gives {"a", "b"}; "/" and "" give no segments.
std::vector<std::string> path_segments(std::string_view path) {
  const std::vector<std::string_view> pieces = split(path, '/', EmptyPieces::drop);
  return {pieces.begin(), pieces.end()};
}

bool has_dot_segment(const std::vector<std::string>& segments) {
  for (const auto& s : segments) {
    // "a\..\b" splits into "a", "..", "b" and so counts as a dot segment even though '/' never
    // separated it.
    for (std::string_view piece : split(s, '\\')) {
      if (piece == "." || piece == "..") return true;
    }
  }
  return false;
}

std::size_t utf8_length(std::string_view text) {
  std::size_t n = 0;
  // Counts every byte that is not a continuation byte (10xxxxxx): "é" is C3 A9 and counts 1, "ab"
  // counts 2.
  for (char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

std::string stripped_request_path(std::string_view target) {
  // The root is stripped after decoding, so the lock key and the segments are compared on the
  // decoded path.
  return strip_dav_root(percent_decode_path(raw_request_path(target)));
}

namespace {

// True for the bytes that xml_escape does not pass on as they are.
bool needs_xml_escape(unsigned char u) {
  // 0xEF is flagged only so the loop can look at the two bytes after it; a lone 0xEF still goes
  // out unchanged.
  switch (u) {
    case '&':
    case '<':
    case '>':
    case '"':
    case 0xEF:  // may begin U+FFFE or U+FFFF
      return true;
    case '\t':
    case '\n':
    case '\r':
      return false;
    default:
      return u < 0x20;
  }
}

}  // namespace

void append_xml_escaped(std::string& out, std::string_view text) {
  // Each flagged byte flushes the pending run and moves `plain` past itself, so unflagged bytes
  // are copied in slices rather than one by one.
  std::size_t plain = 0;  // text[plain, i) goes out as it is
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto u = static_cast<unsigned char>(text[i]);
    if (!needs_xml_escape(u)) continue;
    out.append(text.substr(plain, i - plain));
    plain = i + 1;
    // U+FFFE and U+FFFF (EF BF BE, EF BF BF) are no characters of XML 1.0 either.
    if (u == 0xEF) {
      // Needs both following bytes in range; masking with 0xFE matches both BE and BF, so EF BF BE
      // and EF BF BF become one U+FFFD and the loop skips the two bytes.
      if (i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xBF &&
          (static_cast<unsigned char>(text[i + 2]) & 0xFE) == 0xBE) {
        out += "\xEF\xBF\xBD";
        i += 2;
        plain = i + 1;
      } else {
        // An EF that starts any other sequence is copied back as it was, since it already left the
        // plain run.
        out.push_back(text[i]);
      }
      continue;
    }
    switch (u) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += "\xEF\xBF\xBD";  // a control character
    }
  }
  // Flushes the run after the last flagged byte, or the whole text when nothing was flagged.
  out.append(text.substr(plain));
}

std::string xml_escape(std::string_view text) {
  std::string out;
  // The 16 bytes of slack leave room for a few entity expansions before the string has to grow.
  out.reserve(text.size() + 16);
  append_xml_escaped(out, text);
  return out;
}

// A linear scan that returns the first match, so a repeated header is judged by its first value
// only.
const std::string* find_header(const net::Headers& headers, std::string_view name) {
  for (const auto& [k, v] : headers) {
    if (equals_ignore_ascii_case(k, name)) return &v;
  }
  return nullptr;
}

bool request_origin_allowed(const net::Headers& headers) {
  // Any one of these headers refuses the request, whatever its value.
  for (std::string_view browser_only : {"origin", "sec-fetch-site", "sec-fetch-mode"}) {
    if (find_header(headers, browser_only)) return false;
  }
  const std::string* host = request_host(headers);
  if (!host) return false;
  std::string_view h = *host;
  std::string_view name = h;
  std::string_view port;
  // A bracketed IPv6 host keeps its brackets in `name`, so it is compared against "[::1]". Text
  // after ']' must be ':' followed by a non-empty port.
  if (h.starts_with('[')) {
    auto close = h.find(']');
    if (close == std::string_view::npos) return false;
    name = h.substr(0, close + 1);
    std::string_view after = h.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return false;
      port = after.substr(1);
      if (port.empty()) return false;
    }
  } else if (auto colon = h.find(':'); colon != std::string_view::npos) {
    name = h.substr(0, colon);
    port = h.substr(colon + 1);
    if (port.empty()) return false;
  }
  // "localhost:8080" passes. "localhost:123456" fails on length, and "localhost:8a" fails on
  // digits. A name with no port passes because the port is empty.
  if (!all_digits(port) || port.size() > 5) return false;
  return equals_ignore_ascii_case(name, "localhost") || name == "127.0.0.1" || name == "[::1]";
}

std::optional<unsigned> request_origin_refusal(std::string_view target, const net::Headers& headers) {
  if (absolute_form(target)) {
    auto uri = boost::urls::parse_absolute_uri(target);
    // Rejects an absolute target that does not parse, has no authority or an empty host, or
    // carries userinfo.
    if (!uri || !uri->has_authority() || uri->has_userinfo() || uri->encoded_host().empty()) return 400;
    const std::string* host = request_host(headers);
    if (!host || !equals_ignore_ascii_case(uri->encoded_host_and_port(), *host)) return 400;
  }
  if (!request_origin_allowed(headers)) return 403;
  return std::nullopt;
}

}  // namespace brivanta::webdav
