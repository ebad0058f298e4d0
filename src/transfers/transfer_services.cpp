#include "transfers/transfer_services.h"

#include "brivanta/build_config.h"

namespace brivanta::transfers {
namespace {

std::string host_of(std::string_view root) {
  auto origin = net::origin_of(root);
  if (!origin) return {};
  std::string host = origin->substr(origin->find("://") + 3);
  if (auto colon = host.rfind(':'); colon != std::string::npos && host.find(']') == std::string::npos)
    host.resize(colon);
  return host;
}

}  // namespace

DownloadHostPolicy release_download_hosts(std::string_view graph_root, std::string_view maker_domain) {
  DownloadHostPolicy p;
  if (auto graph = host_of(graph_root); !graph.empty()) p.exact_hosts.push_back(graph);
  p.exact_hosts.emplace_back(maker_domain);
  p.parent_domains = {
      "sharepoint.com",        // every tenant's sites and personal OneDrive sites
      "sharepointonline.com",  // the service's own domain
      "svc.ms",                // preview and download links of SharePoint and OneDrive
      "microsoft.com",
      "office.com",
      "office365.com",
      "1drv.com",  // OneDrive file downloads
      "live.com",  // Microsoft accounts
  };
  p.parent_domains.emplace_back(maker_domain);
  return p;
}

DownloadHostPolicy build_download_hosts() {
  DownloadHostPolicy p = release_download_hosts(build::GRAPH_V1_ROOT, build::csp::MAKER_SITE1);
  if constexpr (build::TEST_ENDPOINTS) p.extra_origins = net::build_http_allowed_origins();
  return p;
}

TransferServices default_transfer_services() {
  TransferServices s;
  s.graph_root = std::string(build::GRAPH_V1_ROOT);
  s.http = net::default_http_options();
  s.download_hosts = build_download_hosts();
  s.marker = &platform::system_download_marker();
  return s;
}

}  // namespace brivanta::transfers
