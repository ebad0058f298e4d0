// PROPFIND: the root listing of the libraries and the listings inside a library from Graph.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "net/loopback_server.h"
#include "webdav/graph.h"
#include "webdav/state.h"

namespace brivanta::webdav {

inline constexpr std::string_view FIXED_HTTP_DATE = "Thu, 21 May 2026 00:00:00 GMT";
inline constexpr std::string_view NOTICE_FILE_NAME = "Brivanta - Apenas para sites.txt";
inline constexpr std::string_view NOTICE_FILE_HREF = "/Brivanta/Brivanta%20-%20Apenas%20para%20sites.txt";
inline constexpr uint64_t NOTICE_FILE_LENGTH = 1060;

boost::asio::awaitable<net::LoopbackResponse> handle_propfind(const net::LoopbackRequest& request, WebDavState& state);
// The answer to a PROPFIND of the root, which needs no Graph request; none for any other path.
std::optional<net::LoopbackResponse> propfind_at_once(const net::LoopbackRequest& request, const WebDavState& state);
net::LoopbackResponse propfind_root(const WebDavState& state, const std::string& depth);
// `slug` and `rest` percent-decoded; `rest` empty for the library's root, else without '/' at
// its ends and without empty segments.
boost::asio::awaitable<net::LoopbackResponse> propfind_in_drive(WebDavState& state, const std::string& slug,
                                                                const std::string& rest, const std::string& depth);

// The item at `path` (none when Graph answers 404), or the error text.
boost::asio::awaitable<std::expected<std::optional<GraphItem>, std::string>> graph_get_item(const WebDavState& state,
                                                                                            const std::string& drive_id,
                                                                                            const std::string& path,
                                                                                            const std::string& token);
// The first page of the folder's children (at most 500), or the error text.
boost::asio::awaitable<std::expected<std::vector<GraphItem>, std::string>> graph_list(const WebDavState& state,
                                                                                      const std::string& drive_id,
                                                                                      const std::string& path,
                                                                                      const std::string& token);

// The entries of `children`, in their order, for the folder `rest` of library `slug` (both
// decoded; `rest` empty for the library's root), appended to `entries`.
void append_children_entries(std::vector<std::string>& entries, std::string_view slug, std::string_view rest,
                             const std::vector<GraphItem>& children);

std::string collection_entry_xml(std::string_view href, std::string_view name);
std::string file_entry_xml(std::string_view href, std::string_view name, uint64_t size, std::string_view modified);
std::string not_found_entry_xml(std::string_view href);

// Graph's ISO 8601 date-time as an HTTP date ("2025-11-03T14:07:09Z" → "Mon, 03 Nov 2025
// 14:07:09 GMT"); FIXED_HTTP_DATE for the empty text or a date without three parts.
std::string http_date_from_iso(std::string_view text);

// The lower-cased text after the last '.' of `name` (all of it without a '.').
std::string extension_of(std::string_view name);

}  // namespace brivanta::webdav
