// GET and HEAD: one file of a library streamed from Graph as it arrives, and the table of
// content types by extension.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "net/loopback_server.h"
#include "webdav/state.h"

namespace brivanta::webdav {

// The type of a lower-case extension (without its dot); "application/octet-stream" when the
// table has none.
std::string_view content_type_for_extension(std::string_view extension);

// Made only of visible ASCII (0x20 to 0x7E) and tabs; the empty text included.
bool visible_ascii_or_tab(std::string_view s);
// Decimal digits after an optional '+', at most `max`; anything else (a sign alone, '-', other
// characters, overflow) is none.
std::optional<uint64_t> read_decimal(std::string_view s, uint64_t max);

// Graph's Content-Type when present and made of visible ASCII and tabs (the empty text
// included), else "application/octet-stream".
std::string upstream_content_type(const std::string* header);
// Graph's Content-Length: visible ASCII, an optional '+', decimal digits, within 64 bits.
std::optional<uint64_t> upstream_content_length(std::string_view header);

boost::asio::awaitable<net::LoopbackResponse> stream_file(const net::LoopbackRequest& request, WebDavState& state,
                                                          bool is_head);

}  // namespace brivanta::webdav
