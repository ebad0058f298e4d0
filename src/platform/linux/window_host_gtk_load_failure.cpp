/*
 * Maps a load's GError to the program's network failure kinds, and names the problems of a
 * certificate. network_failure_kind checks the error's domain and then its code, and returns none
 * for errors that do not count as network failures. certificate_problems lists the set flags in a
 * fixed order after a prefix.
 */
#include "platform/linux/window_host_gtk_load_failure.h"

#include <webkit2/webkit2.h>

#include <optional>
#include <string>
#include <utility>

namespace brivanta::platform {

std::optional<LoadFailureKind> network_failure_kind(const GError& e) {
  // Every resolver error counts as a name that could not be resolved.
  if (e.domain == G_RESOLVER_ERROR) return LoadFailureKind::NameNotResolved;
  if (e.domain == G_TLS_ERROR)
    return e.code == G_TLS_ERROR_BAD_CERTIFICATE ? LoadFailureKind::UntrustedCertificate
                                                 : LoadFailureKind::SecureConnectionFailed;
  if (e.domain == G_IO_ERROR) {
    switch (e.code) {
      case G_IO_ERROR_CANCELLED:
        // A cancelled load is not reported as a failure.
        return std::nullopt;
      case G_IO_ERROR_CONNECTION_REFUSED:
        return LoadFailureKind::ConnectionRefused;
      case G_IO_ERROR_HOST_NOT_FOUND:
      case G_IO_ERROR_HOST_UNREACHABLE:
      case G_IO_ERROR_NETWORK_UNREACHABLE:
      case G_IO_ERROR_PROXY_FAILED:
      case G_IO_ERROR_PROXY_AUTH_FAILED:
      case G_IO_ERROR_PROXY_NEED_AUTH:
      case G_IO_ERROR_PROXY_NOT_ALLOWED:
        return LoadFailureKind::Unreachable;
      case G_IO_ERROR_TIMED_OUT:
        return LoadFailureKind::TimedOut;
      case G_IO_ERROR_CONNECTION_CLOSED:  // also the broken pipe
      case G_IO_ERROR_NOT_CONNECTED:
        return LoadFailureKind::ConnectionLost;
      // Any other I/O error is reported as a generic network failure.
      default:
        return LoadFailureKind::NetworkFailed;
    }
  }
  if (e.domain == WEBKIT_NETWORK_ERROR) {
    if (e.code == WEBKIT_NETWORK_ERROR_TRANSPORT || e.code == WEBKIT_NETWORK_ERROR_FAILED)
      return LoadFailureKind::NetworkFailed;
    // Other WebKit network errors give none.
    return std::nullopt;
  }
  if (e.domain == SOUP_SESSION_ERROR) return LoadFailureKind::NetworkFailed;
  return std::nullopt;
}

std::string certificate_problems(GTlsCertificateFlags errors) {
  static constexpr std::pair<GTlsCertificateFlags, const char*> NAMES[] = {
      {G_TLS_CERTIFICATE_UNKNOWN_CA, "unknown issuer"},
      {G_TLS_CERTIFICATE_BAD_IDENTITY, "wrong host"},
      {G_TLS_CERTIFICATE_NOT_ACTIVATED, "not yet valid"},
      {G_TLS_CERTIFICATE_EXPIRED, "expired"},
      {G_TLS_CERTIFICATE_REVOKED, "revoked"},
      {G_TLS_CERTIFICATE_INSECURE, "insecure"},
      {G_TLS_CERTIFICATE_GENERIC_ERROR, "invalid"}};
  // For example, the unknown-CA and expired flags give "TLS certificate: unknown issuer expired",
  // while no flags give only the prefix.
  std::string out = "TLS certificate:";
  for (const auto& [flag, name] : NAMES) {
    if (errors & flag) out += std::string(" ") + name;
  }
  return out;
}

}  // namespace brivanta::platform
