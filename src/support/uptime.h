// How long the process has been running, from the kernel's record of its start.
#pragma once

namespace brivanta {

double process_uptime_ms();

}  // namespace brivanta
