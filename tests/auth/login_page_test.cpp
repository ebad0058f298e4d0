// The texts and names of a sign-in page that could not be loaded.
#include <gtest/gtest.h>

#include <set>

#include "auth/login_page.h"

namespace brivanta::auth {
namespace {

using platform::LoadFailureKind;

// Every failure text starts with this lead, so the expected texts below are built from it instead
// of being spelled out whole.
const std::string LEAD = "Não foi possível abrir a página de login da Microsoft: ";
// One text shared by five kinds: name not resolved, connection refused, unreachable, connection
// lost and network failed.
const std::string NO_CONNECTION =
    LEAD + "sem conexão com a internet ou com o servidor de login. Verifique sua conexão e tente novamente.";

// Each kind must map to exactly the name and text in its case, and no two cases may share a name.
TEST(LoginPageFailure, EachKindHasItsTextAndName) {
  struct Case {
    LoadFailureKind kind;
    std::string name;
    std::string text;
  };
  const std::vector<Case> cases = {
      {LoadFailureKind::NameNotResolved, "name_not_resolved", NO_CONNECTION},
      {LoadFailureKind::ConnectionRefused, "connection_refused", NO_CONNECTION},
      {LoadFailureKind::Unreachable, "unreachable", NO_CONNECTION},
      {LoadFailureKind::ConnectionLost, "connection_lost", NO_CONNECTION},
      {LoadFailureKind::NetworkFailed, "network_failed", NO_CONNECTION},
      {LoadFailureKind::TimedOut, "timed_out",
       LEAD + "o servidor de login não respondeu a tempo. Verifique sua conexão com a internet e tente novamente."},
      {LoadFailureKind::UntrustedCertificate, "untrusted_certificate",
       LEAD + "o certificado do servidor de login não é confiável. A rede pode estar interceptando a conexão (como a "
              "página de acesso de um Wi-Fi público): conecte-se a ela pelo navegador e tente novamente."},
      {LoadFailureKind::SecureConnectionFailed, "secure_connection_failed",
       LEAD +
           "a conexão segura com o servidor de login falhou. Verifique sua conexão com a internet e tente novamente."},
  };
  // A set of the names seen: a duplicate name would leave it smaller than the case list in the
  // check after the loop.
  std::set<std::string> names;
  for (const auto& c : cases) {
    // Labels any failed expectation in this pass with the case's name, so it is clear which kind
    // broke.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(login_page_failure_name(c.kind), c.name);
    EXPECT_EQ(login_page_failure_text(c.kind), c.text);
    // Never the cancel marker, which the page would take for the user's own cancel.
    EXPECT_EQ(login_page_failure_text(c.kind).find("login_cancelado"), std::string::npos);
    names.insert(c.name);
  }
  EXPECT_EQ(names.size(), cases.size());
}

// As the cases show, each '?' and the text after it up to the next space or line break are
// dropped, and text with no '?' is kept whole: "a?b c?d\ne" becomes "a c\ne", and a lone "?"
// becomes empty.
TEST(LoginPageFailure, AddressQueriesLeaveTheDescription) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Could not connect to localhost: Connection refused", "Could not connect to localhost: Connection refused"},
      {"Error resolving \"login.example\": Name or service not known",
       "Error resolving \"login.example\": Name or service not known"},
      {"failed http://h/authorize?client_id=a&state=s&code_challenge=c [x 1]", "failed http://h/authorize [x 1]"},
      {"a?b c?d\ne", "a c\ne"},
      {"?", ""},
  };
  // The input is streamed into the failure message, so a mismatch names the text that caused it.
  for (const auto& [in, out] : cases) EXPECT_EQ(without_address_queries(in), out) << in;
}

// record answers true only for the first failure; a later one is refused, and get() still holds
// the first one's kind and description.
TEST(LoginPageFailure, OnlyTheFirstFailureIsKept) {
  LoginPageFailure page;
  EXPECT_FALSE(page.get());
  EXPECT_TRUE(page.record({LoadFailureKind::TimedOut, "first"}));
  EXPECT_FALSE(page.record({LoadFailureKind::ConnectionRefused, "second"}));
  ASSERT_TRUE(page.get());
  EXPECT_EQ(page.get()->kind, LoadFailureKind::TimedOut);
  EXPECT_EQ(page.get()->description, "first");
}

}  // namespace
}  // namespace brivanta::auth
