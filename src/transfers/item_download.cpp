#include "transfers/item_download.h"

#include "net/http_status.h"

namespace brivanta::transfers {

std::string drive_item_url(std::string_view graph_root, std::string_view drive_id, std::string_view item_id) {
  std::string url;
  url.reserve(graph_root.size() + drive_id.size() + item_id.size() + 15);
  url.append(graph_root).append("/drives/").append(drive_id).append("/items/").append(item_id);
  return url;
}

asio::awaitable<std::expected<StreamedBody, ItemDownloadFailure>> download_item_to_temp(
    Runtime& runtime, const net::HttpClient& client, const std::string& graph_root, const std::string& token,
    const std::string& drive_id, const std::string& item_id, const std::filesystem::path& temp,
    const ItemDownloadRules& rules) {
  using Failed = std::unexpected<ItemDownloadFailure>;
  using Step = ItemDownloadFailure::Step;
  const std::string item_url = drive_item_url(graph_root, drive_id, item_id);

  net::HttpRequest content;
  content.url = item_url + "/content";
  content.bearer = token;
  auto body = co_await runtime.run_blocking([&] { return stream_to_temp_file(client, content, temp); });
  if (body) co_return *body;
  if (!rules.falls_back(body.error())) co_return Failed(ItemDownloadFailure{Step::Content, body.error()});

  net::HttpRequest lookup;
  lookup.url = item_url + "?$select=@microsoft.graph.downloadUrl";
  lookup.bearer = token;
  auto reply = co_await client.async_perform(runtime, std::move(lookup));
  if (!reply) co_return Failed(ItemDownloadFailure{Step::Lookup, {}, reply.error()});
  if (!reply->ok()) co_return Failed(ItemDownloadFailure{Step::Lookup, {}, net::status_text(reply->status)});
  auto address = rules.read_address(reply->body);
  if (!address) co_return Failed(ItemDownloadFailure{Step::LookupReply, {}, address.error()});
  if (!*address) co_return Failed(ItemDownloadFailure{Step::NoAddress});

  net::HttpRequest fetch;
  fetch.url = **address;  // pre-authenticated: no Authorization header
  body = co_await runtime.run_blocking([&] { return stream_to_temp_file(client, fetch, temp); });
  if (!body) co_return Failed(ItemDownloadFailure{Step::Address, body.error()});
  co_return *body;
}

}  // namespace brivanta::transfers
