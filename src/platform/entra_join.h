// Whether this machine or its user is joined to Microsoft Entra: what single sign-on with the
// account the system knows needs. Windows reads it from the registry (windows_model/); Linux
// has no such join, so its answer is always None.
#pragma once

namespace brivanta::platform {

enum class EntraJoin {
  Device,     // the machine is joined
  Workplace,  // the user added a work account (Workplace Join)
  None,
};

class EntraJoinProbe {
 public:
  virtual ~EntraJoinProbe() = default;
  virtual EntraJoin join() const = 0;
};

// This platform's probe.
const EntraJoinProbe& system_entra_join();

}  // namespace brivanta::platform
