// The drive's Graph requests: run on the state's transfer lanes (so that listings and downloads
// never occupy the run time's threads or its blocking pool, and reuse their connections), and the
// two Graph records the listing reads.
#pragma once
#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/http_client.h"

namespace brivanta::webdav {

class WebDavState;

// Performs `request` on the state's transfer lanes; resumes the awaiting task on its own
// executor with the outcome.
boost::asio::awaitable<std::expected<net::HttpResponse, std::string>> graph_perform(const WebDavState& state,
                                                                                    net::HttpRequest request);

// A Graph drive item as the listing reads it.
struct GraphItem {
  std::string name;
  std::optional<std::string> last_modified;  // "lastModifiedDateTime"
  std::optional<uint64_t> size;
  bool folder = false;  // "folder" present and not null
};

// One object by key: "name" (required string), "lastModifiedDateTime" (string or null), "size"
// (non-negative integer or null), "folder" (any value); other keys skipped; a known key given
// twice, a missing "name" or a value of another type is an error naming the record.
std::expected<GraphItem, std::string> read_graph_item(std::string_view json_text);
// {"value": [GraphItem…]} with the same rules; an error in any item fails the whole list.
std::expected<std::vector<GraphItem>, std::string> read_graph_list(std::string_view json_text);

}  // namespace brivanta::webdav
