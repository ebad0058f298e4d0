// What a failed load of a window's main frame was, read from WebKit's load errors.
#pragma once
// GError and the domains of a load's errors: GIO's, WebKit's and libsoup's.
#include <webkit2/webkit2.h>

#include <optional>
#include <string>

#include "platform/window_host.h"

namespace brivanta::platform {

// The network failure among WebKit's load errors that `error` is; none for a cancelled or
// replaced load, a navigation the policy stopped, a download or an unknown scheme.
std::optional<LoadFailureKind> network_failure_kind(const GError& error);

// "TLS certificate:" followed by the name of each problem among `errors`.
std::string certificate_problems(GTlsCertificateFlags errors);

}  // namespace brivanta::platform
