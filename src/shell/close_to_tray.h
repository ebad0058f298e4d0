// Whether closing "main" hides it to the tray (true at start) or ends the program.
#pragma once

namespace brivanta::shell {

bool close_to_tray();
void set_close_to_tray(bool enabled);

}  // namespace brivanta::shell
