// The native drag-out of local copies (drag-cache files) out of the program's window.
#pragma once
#include <expected>
#include <string>
#include <vector>

#include "platform/drag_out.h"

namespace brivanta::transfers {

// Body of `start_native_drag` (user-interface thread): checks every path, then runs one copy
// drag of the files through the platform's drag, and returns when the drag has ended. A drop
// and a cancellation are both success. Fails with "Nenhum arquivo para arrastar.", "Arquivo não
// encontrado: {path}", "Não foi possível iniciar o arrasto: {}" (the drag cannot start at all)
// or "Falha ao arrastar os arquivos: {}" (the platform's words).
std::expected<void, std::string> start_native_drag(platform::DragOut& drag, std::vector<std::string> paths);

}  // namespace brivanta::transfers
