// Single-sign-on availability: whether the platform reports an Entra join.
#pragma once
#include "platform/entra_join.h"

namespace brivanta::auth {

// True when the machine or its user is joined to Microsoft Entra; logs which of the three cases
// it found.
bool detect_entra_join(const platform::EntraJoinProbe& probe);

}  // namespace brivanta::auth
