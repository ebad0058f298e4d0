// Download of an allowed HTTPS address to a local path chosen by the user: streamed into a
// ".part" file beside the target, which then replaces the target in one step.
#pragma once
#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "support/runtime.h"
#include "transfers/transfer_services.h"

namespace brivanta::transfers {

enum class DownloadUrlCheck { Allowed, Invalid, NotHttps, HostNotAllowed };

// The address rule of the command, applied to the first address and to every redirect hop:
// an absolute URL (surrounding control characters and spaces, and tabs and line breaks inside,
// are dropped first), scheme "https", and a host that passes `policy` (an IP address never
// does). An origin listed in `policy.extra_origins` passes as a whole.
DownloadUrlCheck check_download_url(const DownloadHostPolicy& policy, std::string_view url);

// True when the lower-case `host` equals an exact host or is a strict sub-domain of a parent
// domain.
bool download_host_allowed(const DownloadHostPolicy& policy, std::string_view host);

struct DownloadToPathResult {
  std::string path;                    // as received
  std::optional<uint64_t> size_bytes;  // the answer's Content-Length, when it gave one
};
nlohmann::ordered_json to_json(const DownloadToPathResult& r);

// Body of `download_url_to_path`. Fails with one message text; a failed transfer leaves the
// ".part" file (never the target) behind, and the next download to the same target removes it.
asio::awaitable<std::expected<DownloadToPathResult, std::string>> download_url_to_path(Runtime& runtime,
                                                                                       std::string url,
                                                                                       std::string file_path,
                                                                                       TransferServices services);

}  // namespace brivanta::transfers
