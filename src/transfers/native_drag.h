// The native drag-out of local copies (drag-cache files) out of the program's window.
#pragma once
#include <expected>
#include <string>
#include <vector>

#include "platform/drag_out.h"

namespace brivanta::transfers {

// Body of `start_native_drag` (user-interface thread): checks every path, then runs one copy
// drag of the files through the platform with the drag-out objects, and returns when the drag
// has ended. A drop and a cancellation are both success. Fails with "Nenhum arquivo para
// arrastar.", "Arquivo não encontrado: {path}", "Falha ao inicializar OLE: {}" (the drag
// cannot start at all) or "Falha no DoDragDrop (HRESULT=0x{8 hex digits})".
std::expected<void, std::string> start_native_drag(platform::DragOut& drag, std::vector<std::string> paths);

}  // namespace brivanta::transfers
