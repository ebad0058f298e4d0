// The WebDAV request-path decoding and the Graph path encoding: any target decodes to UTF-8
// segments without empty ones, the lock key is the stripped path, encoding a path and decoding
// it again gives it back, and the request-origin rule answers for any Host header and target.
#include <string>
#include <vector>

#include "fuzz/fuzz_target.h"
#include "support/text.h"
#include "webdav/drive_lookup.h"
#include "webdav/paths.h"

namespace {

using namespace brivanta::webdav;
using brivanta::fuzz::require;

// localhost (any case), 127.0.0.1 or [::1], then nothing or ":" and one to five digits.
bool is_loopback_host(std::string_view host) {
  for (std::string_view name : {"localhost", "127.0.0.1", "[::1]"}) {
    if (host.size() < name.size()) continue;
    bool same = true;
    for (size_t i = 0; i < name.size(); ++i) {
      const char c = host[i] >= 'A' && host[i] <= 'Z' ? static_cast<char>(host[i] - 'A' + 'a') : host[i];
      same = same && c == name[i];
    }
    if (!same) continue;
    const std::string_view rest = host.substr(name.size());
    if (rest.empty()) return true;
    const std::string_view port = rest.substr(1);
    return rest.front() == ':' && !port.empty() && port.size() <= 5 &&
           port.find_first_not_of("0123456789") == std::string_view::npos;
  }
  return false;
}

}  // namespace

BRIVANTA_FUZZ_TARGET(webdav_paths) {
  const std::string raw = raw_request_path(input);
  require(!raw.empty() && raw.find('?') == std::string::npos, "a raw path is never empty and has no query");
  const std::string decoded = percent_decode_path(raw);
  require(brivanta::is_valid_utf8(decoded), "a decoded path is UTF-8");
  const std::string stripped = strip_dav_root(decoded);
  require(stripped == stripped_request_path(input), "the lock key is the stripped path of the target");
  const auto segments = path_segments(stripped);
  for (const auto& s : segments) {
    require(!s.empty() && s.find('/') == std::string::npos, "segments are non-empty and hold no slash");
  }

  // What the listing writes into its hrefs comes back as it was when the client asks for it.
  const std::string text = brivanta::utf8_lossy(input);
  const std::string encoded = encode_graph_path(text);
  require(percent_decode_path(encoded) == text, "an encoded path decodes to itself");
  for (char c : encoded) {
    require(static_cast<unsigned char>(c) > 0x20 && static_cast<unsigned char>(c) < 0x7F, "an encoded path is ASCII");
    require(c != '?' && c != '#' && c != ' ', "an encoded path has no query, fragment or space");
  }

  // A target in absolute form is served only when its authority is the Host's.
  const bool absolute = !input.empty() && input.front() != '/' && input.front() != '*';
  if (absolute && !request_origin_refusal(input, {{"Host", "localhost"}})) {
    require(brivanta::ascii_lower(input).find("://localhost") != std::string::npos,
            "an absolute target names the Host's authority");
  }

  const std::vector<std::string> hosts = {text, text + ":80", "[" + text + "]"};
  for (const auto& host : hosts) {
    const bool allowed = request_origin_allowed({{"Host", host}});
    require(allowed == is_loopback_host(host), "only the loopback names are allowed, with or without a port");
    require(!request_origin_allowed({{"Host", host}, {"Origin", "http://localhost"}}), "a page's request is refused");
  }
}
