#include "auth/entra_join.h"

#include "auth/auth_log.h"

namespace brivanta::auth {

bool detect_entra_join(const platform::Registry& registry) {
  auto has_subkey = [&](platform::RegistryRoot root, const char* key) {
    auto names = registry.subkeys(root, key);  // a key that cannot be opened has none
    return names && !names->empty();
  };
  if (has_subkey(platform::RegistryRoot::LocalMachine, ENTRA_DEVICE_JOIN_KEY)) {
    auth_log("sso: dispositivo ingressado no Entra");
    return true;
  }
  if (has_subkey(platform::RegistryRoot::CurrentUser, WORKPLACE_JOIN_KEY)) {
    auth_log("sso: usuario com Workplace Join");
    return true;
  }
  auth_log("sso: sem vinculo com o Entra nesta maquina");
  return false;
}

}  // namespace brivanta::auth
