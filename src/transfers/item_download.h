// The content of one drive item streamed into a temporary file, as the export and the zip
// upload fetch their items: the item's content request first and, when the caller's rule says
// so, the pre-authenticated address named by the item's download-address lookup.
#pragma once
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "support/runtime.h"
#include "transfers/streamed_download.h"

namespace brivanta::transfers {

// graph_root + "/drives/{drive}/items/{item}", the ids put in as they are.
std::string drive_item_url(std::string_view graph_root, std::string_view drive_id, std::string_view item_id);

// Where the download of an item stopped, for the caller to put in its own words.
struct ItemDownloadFailure {
  enum class Step {
    Content,      // the content request failed in a way that is not retried: see `stream`
    Lookup,       // the lookup got no answer (the client's words) or not 2xx (status_text)
    LookupReply,  // the lookup's reply cannot be read: the reader's words
    NoAddress,    // the reply names no download address
    Address,      // the request to the download address failed: see `stream`
  };
  Step step;
  StreamError stream{};     // Content, Address
  std::string description;  // Lookup, LookupReply
};

struct ItemDownloadRules {
  // Whether a failed content request is tried again through the download address.
  bool (*falls_back)(const StreamError& content_failure);
  // The address in the lookup's reply (each caller reads it as its own record); none when the
  // reply names none.
  std::expected<std::optional<std::string>, std::string> (*read_address)(std::string_view reply);
};

// A `read_address` made of a record reader whose result has `download_url`.
template <auto Read>
std::expected<std::optional<std::string>, std::string> download_address_of(std::string_view reply) {
  auto record = Read(reply);
  if (!record) return std::unexpected(std::move(record.error()));
  return std::move(record->download_url);
}

// GET {item}/content with the bearer `token` into `temp`; should that fail and
// `rules.falls_back` hold, GET {item}?$select=@microsoft.graph.downloadUrl with the token, then
// the address it names without one, into `temp` again. Blocking work runs on the pool.
asio::awaitable<std::expected<StreamedBody, ItemDownloadFailure>> download_item_to_temp(
    Runtime& runtime, const net::HttpClient& client, const std::string& graph_root, const std::string& token,
    const std::string& drive_id, const std::string& item_id, const std::filesystem::path& temp,
    const ItemDownloadRules& rules);

}  // namespace brivanta::transfers
