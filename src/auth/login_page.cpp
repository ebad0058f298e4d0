#include "auth/login_page.h"

namespace brivanta::auth {

using platform::LoadFailureKind;

std::string login_page_failure_text(LoadFailureKind kind) {
  const std::string lead = "Não foi possível abrir a página de login da Microsoft: ";
  switch (kind) {
    case LoadFailureKind::TimedOut:
      return lead +
             "o servidor de login não respondeu a tempo. Verifique sua conexão com a internet e tente novamente.";
    case LoadFailureKind::UntrustedCertificate:
      return lead +
             "o certificado do servidor de login não é confiável. A rede pode estar interceptando a conexão (como "
             "a página de acesso de um Wi-Fi público): conecte-se a ela pelo navegador e tente novamente.";
    case LoadFailureKind::SecureConnectionFailed:
      return lead +
             "a conexão segura com o servidor de login falhou. Verifique sua conexão com a internet e tente "
             "novamente.";
    case LoadFailureKind::NameNotResolved:
    case LoadFailureKind::ConnectionRefused:
    case LoadFailureKind::Unreachable:
    case LoadFailureKind::ConnectionLost:
    case LoadFailureKind::NetworkFailed:
      break;
  }
  return lead + "sem conexão com a internet ou com o servidor de login. Verifique sua conexão e tente novamente.";
}

std::string_view login_page_failure_name(LoadFailureKind kind) {
  switch (kind) {
    case LoadFailureKind::NameNotResolved:
      return "name_not_resolved";
    case LoadFailureKind::ConnectionRefused:
      return "connection_refused";
    case LoadFailureKind::Unreachable:
      return "unreachable";
    case LoadFailureKind::TimedOut:
      return "timed_out";
    case LoadFailureKind::ConnectionLost:
      return "connection_lost";
    case LoadFailureKind::UntrustedCertificate:
      return "untrusted_certificate";
    case LoadFailureKind::SecureConnectionFailed:
      return "secure_connection_failed";
    case LoadFailureKind::NetworkFailed:
      break;
  }
  return "network_failed";
}

std::string without_address_queries(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool in_query = false;
  for (char c : text) {
    const bool space = c == ' ' || c == '\t' || c == '\r' || c == '\n';
    if (c == '?') in_query = true;
    if (space) in_query = false;
    if (!in_query) out += c;
  }
  return out;
}

bool LoginPageFailure::record(const platform::LoadFailure& failure) {
  std::lock_guard lock(mutex_);
  if (failure_) return false;
  failure_ = failure;
  return true;
}

std::optional<platform::LoadFailure> LoginPageFailure::get() const {
  std::lock_guard lock(mutex_);
  return failure_;
}

}  // namespace brivanta::auth
