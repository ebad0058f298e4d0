// Whether this machine or its user is joined to Microsoft Entra, read from the registry. On
// Linux nothing writes those keys, so the answer is false.
#pragma once
#include "platform/registry.h"

namespace brivanta::auth {

inline constexpr const char* ENTRA_DEVICE_JOIN_KEY = "SYSTEM\\CurrentControlSet\\Control\\CloudDomainJoin\\JoinInfo";
inline constexpr const char* WORKPLACE_JOIN_KEY =
    "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\WorkplaceJoin\\JoinInfo";

// True when the machine's device-join key or the user's Workplace Join key has a subkey; logs
// which of the three cases it found.
bool detect_entra_join(const platform::Registry& registry);

}  // namespace brivanta::auth
