/*
 * Reports the machine's device join first, then the user's Workplace Join, else none; each counts
 * only when its registry key lists at least one subkey.
 */
#include "platform/windows_model/entra_join_registry.h"

namespace brivanta::platform::windows_model {

EntraJoin RegistryEntraJoin::join() const {
  auto has_subkey = [&](RegistryRoot root, const char* key) {
    auto names = registry_.subkeys(root, key);  // a key that cannot be opened has none
    return names && !names->empty();
  };
  // Device join wins even when the user's Workplace Join key also has subkeys.
  if (has_subkey(RegistryRoot::LocalMachine, ENTRA_DEVICE_JOIN_KEY)) return EntraJoin::Device;
  if (has_subkey(RegistryRoot::CurrentUser, WORKPLACE_JOIN_KEY)) return EntraJoin::Workplace;
  return EntraJoin::None;
}

}  // namespace brivanta::platform::windows_model
