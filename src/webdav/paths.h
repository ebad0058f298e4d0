// Request paths of the drive, the XML escaping of its answers and the request-origin rule.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/http_client.h"

namespace brivanta::webdav {

// The share every path of the drive lies below.
inline constexpr std::string_view DAV_ROOT = "/Brivanta";

// The path of a request target without its query ("/" for an empty one); the path of an
// absolute-form target ("http://host/a?b" gives "/a"; "/" when it is no URI).
std::string raw_request_path(std::string_view target);

// Every "%" with two hex digits becomes that byte, any other "%" stays; then invalid UTF-8
// sequences become U+FFFD.
std::string percent_decode_path(std::string_view raw);

// "/Brivanta" → "/", "/Brivanta/x" → "/x", "/BrivantaX/y" → "X/y", anything else unchanged.
std::string strip_dav_root(std::string_view path);

// The pieces between '/' characters, empty pieces dropped.
std::vector<std::string> path_segments(std::string_view path);

// True when one of the segments is "." or "..", or holds one between '\' characters (Graph takes
// '\' for a separator as well): such a path could step out of the library it names inside a
// path-addressed Graph URL, so it is never sent.
bool has_dot_segment(const std::vector<std::string>& segments);

// The longest stripped path, in characters, that can name anything the drive serves: "/", a
// library's slug (made from a SharePoint library name, at most 255 characters), "/", a path of
// at most 400 characters inside the library (SharePoint's own limit) and a closing "/".
inline constexpr std::size_t MAX_SERVED_PATH_CHARS = 1 + 255 + 1 + 400 + 1;

// Characters (code points) of UTF-8 text.
std::size_t utf8_length(std::string_view text);

// The stripped path of a request target (forms 1 to 3 of a request path): the lock key.
std::string stripped_request_path(std::string_view target);

// "&" → "&amp;", "<" → "&lt;", ">" → "&gt;", '"' → "&quot;". Characters that XML 1.0 cannot
// carry (controls below U+0020 except TAB, LF and CR; U+FFFE and U+FFFF) become U+FFFD first,
// so every document built from escaped text stays well-formed.
std::string xml_escape(std::string_view text);
// The same, appended to `out`.
void append_xml_escaped(std::string& out, std::string_view text);

// The first value of a header (names compared without regard to case).
const std::string* find_header(const net::Headers& headers, std::string_view name);

// Only requests addressed to the loopback names by a client that is not a web page: the Host
// (":authority" in HTTP/2) is localhost, 127.0.0.1 or [::1], with or without a port, and none
// of the headers only browsers send (Origin, Sec-Fetch-Site, Sec-Fetch-Mode) is present. This
// keeps pages in a browser from reading the drive through a DNS name rebound to 127.0.0.1,
// also with a request a browser sends without an Origin (a plain GET of a page or a link).
bool request_origin_allowed(const net::Headers& headers);

// The status that refuses a request for where it says it goes, or none when it may be served:
// 400 when the target is in absolute form ("http://host:port/path") and is no URI with an
// authority, carries userinfo, or names another authority than the Host (the target's authority
// is what a server must go by, so it has to pass the same rule); else 403 unless
// request_origin_allowed.
std::optional<unsigned> request_origin_refusal(std::string_view target, const net::Headers& headers);

}  // namespace brivanta::webdav
