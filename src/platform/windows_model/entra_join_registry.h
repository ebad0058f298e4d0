// The Windows form of the Entra join probe: the machine's device-join key or the user's
// Workplace Join key with at least one subkey. A portable model over the registry interface,
// built and tested here; no Linux code path uses it.
#pragma once
#include "platform/entra_join.h"
#include "platform/windows_model/registry.h"

namespace brivanta::platform::windows_model {

inline constexpr const char* ENTRA_DEVICE_JOIN_KEY = "SYSTEM\\CurrentControlSet\\Control\\CloudDomainJoin\\JoinInfo";
inline constexpr const char* WORKPLACE_JOIN_KEY =
    "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\WorkplaceJoin\\JoinInfo";

class RegistryEntraJoin final : public EntraJoinProbe {
 public:
  explicit RegistryEntraJoin(const Registry& registry) : registry_(registry) {}
  EntraJoin join() const override;

 private:
  const Registry& registry_;
};

}  // namespace brivanta::platform::windows_model
