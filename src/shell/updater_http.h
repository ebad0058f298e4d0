// The updater's network access over libcurl.
#pragma once
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "shell/updater.h"

namespace brivanta::shell {

struct UpdateHttpOptions {
  // Origins ("http://localhost:17801") that may be reached over plain http; every other address
  // must be https. Empty in release builds.
  std::vector<std::string> http_allowed_origins;
  std::size_t max_feed_bytes = 1024 * 1024;
  std::size_t max_package_bytes = 512 * 1024 * 1024;
  std::chrono::seconds connect_timeout{30};
  std::chrono::seconds feed_timeout{60};
  // A download that moves fewer than 1,024 bytes per second for this long is given up.
  std::chrono::seconds stall_timeout{60};
  int max_redirects = 5;
};

// The options of this build (its http origins from the build settings).
UpdateHttpOptions default_update_http_options();

// True when the updater may request `url`: https, or an origin listed in `http_allowed_origins`.
bool update_url_allowed(std::string_view url, const std::vector<std::string>& http_allowed_origins);

std::unique_ptr<UpdateTransport> make_curl_update_transport(UpdateHttpOptions options);

}  // namespace brivanta::shell
