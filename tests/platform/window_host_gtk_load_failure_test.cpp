// Which of WebKit's load errors are network failures the program reports, and as what.
#include "platform/linux/window_host_gtk_load_failure.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/linux/glib_ptr.h"

namespace brivanta::platform {
namespace {

// `network_failure_kind` reads only the error's domain and code, since every case carries the same
// message. It maps each to the failure the program reports, or to none for errors that are not
// network failures.
TEST(LoadFailureKindTest, EachLoadErrorIsItsNetworkFailureOrNone) {
  using K = LoadFailureKind;
  struct Case {
    const char* what;
    GQuark domain;
    int code;
    std::optional<K> kind;
  };
  // Every G_IO_ERROR code without a kind of its own falls to NetworkFailed, permission denied
  // included. Cancellation is the exception and gives none. A domain the function does not handle
  // at all, such as G_FILE_ERROR, also gives none.
  const Case cases[] = {
      {"unknown host name", G_RESOLVER_ERROR, G_RESOLVER_ERROR_NOT_FOUND, K::NameNotResolved},
      {"resolver out of reach", G_RESOLVER_ERROR, G_RESOLVER_ERROR_TEMPORARY_FAILURE, K::NameNotResolved},
      {"untrusted certificate", G_TLS_ERROR, G_TLS_ERROR_BAD_CERTIFICATE, K::UntrustedCertificate},
      {"failed handshake", G_TLS_ERROR, G_TLS_ERROR_HANDSHAKE, K::SecureConnectionFailed},
      {"secure connection cut", G_TLS_ERROR, G_TLS_ERROR_EOF, K::SecureConnectionFailed},
      {"load cancelled by GIO", G_IO_ERROR, G_IO_ERROR_CANCELLED, std::nullopt},
      {"nothing listening", G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED, K::ConnectionRefused},
      {"host not found", G_IO_ERROR, G_IO_ERROR_HOST_NOT_FOUND, K::Unreachable},
      {"no route to the host", G_IO_ERROR, G_IO_ERROR_HOST_UNREACHABLE, K::Unreachable},
      {"no network", G_IO_ERROR, G_IO_ERROR_NETWORK_UNREACHABLE, K::Unreachable},
      {"proxy failed", G_IO_ERROR, G_IO_ERROR_PROXY_FAILED, K::Unreachable},
      {"proxy refused the credentials", G_IO_ERROR, G_IO_ERROR_PROXY_AUTH_FAILED, K::Unreachable},
      {"proxy wants credentials", G_IO_ERROR, G_IO_ERROR_PROXY_NEED_AUTH, K::Unreachable},
      {"proxy refused the host", G_IO_ERROR, G_IO_ERROR_PROXY_NOT_ALLOWED, K::Unreachable},
      {"no answer in time", G_IO_ERROR, G_IO_ERROR_TIMED_OUT, K::TimedOut},
      {"connection closed", G_IO_ERROR, G_IO_ERROR_CONNECTION_CLOSED, K::ConnectionLost},
      {"broken pipe", G_IO_ERROR, G_IO_ERROR_BROKEN_PIPE, K::ConnectionLost},
      {"not connected", G_IO_ERROR, G_IO_ERROR_NOT_CONNECTED, K::ConnectionLost},
      {"another GIO failure", G_IO_ERROR, G_IO_ERROR_FAILED, K::NetworkFailed},
      {"a GIO failure of no network kind", G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, K::NetworkFailed},
      {"transport failure", WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_TRANSPORT, K::NetworkFailed},
      {"WebKit's network failure", WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_FAILED, K::NetworkFailed},
      {"load replaced by another", WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED, std::nullopt},
      {"unknown scheme", WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL, std::nullopt},
      {"missing file", WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_FILE_DOES_NOT_EXIST, std::nullopt},
      {"navigation stopped by the policy", WEBKIT_POLICY_ERROR,
       WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE, std::nullopt},
      {"a download", WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_CANNOT_SHOW_MIME_TYPE, std::nullopt},
      {"malformed answer", SOUP_SESSION_ERROR, SOUP_SESSION_ERROR_PARSING, K::NetworkFailed},
      {"too many redirections", SOUP_SESSION_ERROR, SOUP_SESSION_ERROR_TOO_MANY_REDIRECTS, K::NetworkFailed},
      {"not a network error", G_FILE_ERROR, G_FILE_ERROR_NOENT, std::nullopt},
  };
  for (const Case& c : cases) {
    // `ErrorPtr` takes ownership of each error and frees it at the end of its iteration.
    const ErrorPtr error(g_error_new_literal(c.domain, c.code, "failed"));
    EXPECT_EQ(network_failure_kind(*error), c.kind) << c.what;
  }
}

TEST(LoadFailureKindTest, CertificateProblemsAreNamedInOneOrder) {
  // With no flags set, only the prefix remains, with nothing after the colon.
  EXPECT_EQ(certificate_problems(GTlsCertificateFlags{}), "TLS certificate:");
  EXPECT_EQ(certificate_problems(G_TLS_CERTIFICATE_UNKNOWN_CA), "TLS certificate: unknown issuer");
  // The names follow the function's fixed order, not the order of the bits: BAD_IDENTITY as "wrong
  // host", then EXPIRED, then GENERIC_ERROR as "invalid", separated by single spaces.
  EXPECT_EQ(certificate_problems(static_cast<GTlsCertificateFlags>(
                G_TLS_CERTIFICATE_GENERIC_ERROR | G_TLS_CERTIFICATE_EXPIRED | G_TLS_CERTIFICATE_BAD_IDENTITY)),
            "TLS certificate: wrong host expired invalid");
}

}  // namespace
}  // namespace brivanta::platform
