// What the download-based transfers (drag cache, export, zip upload, download to a path) reach
// out to: the Graph root, the HTTP client's settings, the hosts a download address may name and
// the marker of downloaded files. Tests put their own in place.
#pragma once
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "net/http_client.h"
#include "platform/file_marker.h"

namespace brivanta::transfers {

// DOWNLOAD_HOST_ALLOW_LIST: a host passes when it equals an exact host, or ends with "." and a
// parent domain (a strict sub-domain). Entries are lower-case DNS names.
struct DownloadHostPolicy {
  std::vector<std::string> exact_hosts;
  std::vector<std::string> parent_domains;
  // Whole origins ("http://localhost:17801") that pass whatever their scheme or host: the fake
  // services of a test build. Empty in release builds.
  std::vector<std::string> extra_origins;
};

// The shipped list, with the Graph host taken from `graph_root` and the maker's web domain.
DownloadHostPolicy release_download_hosts(std::string_view graph_root, std::string_view maker_domain);

// This build's list: the release list, plus the plain-http origins of a test build.
DownloadHostPolicy build_download_hosts();

struct TransferServices {
  std::string graph_root;  // the Graph v1.0 root, without a trailing "/"
  net::HttpClientOptions http;
  DownloadHostPolicy download_hosts;
  const platform::DownloadMarker* marker = nullptr;  // none: files are not marked
  // Whether a download may write to the target the page named; none: any target. Asked once
  // the address has passed, before anything is touched.
  std::function<std::expected<void, std::string>(std::string_view target)> allow_target;
};

// The build's services.
TransferServices default_transfer_services();

}  // namespace brivanta::transfers
