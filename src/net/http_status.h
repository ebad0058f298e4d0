// An HTTP status as messages and logs write it: the three-digit code, a space and the standard
// reason phrase ("409 Conflict"; "599 <unknown status code>" for a code without one).
#pragma once
#include <string>

namespace brivanta::net {

std::string status_text(long status);

}  // namespace brivanta::net
