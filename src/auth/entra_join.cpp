#include "auth/entra_join.h"

#include "auth/auth_log.h"

namespace brivanta::auth {

bool detect_entra_join(const platform::EntraJoinProbe& probe) {
  switch (probe.join()) {
    case platform::EntraJoin::Device:
      auth_log("sso: dispositivo ingressado no Entra");
      return true;
    case platform::EntraJoin::Workplace:
      auth_log("sso: usuario com Workplace Join");
      return true;
    case platform::EntraJoin::None:
      break;
  }
  auth_log("sso: sem vinculo com o Entra nesta maquina");
  return false;
}

}  // namespace brivanta::auth
