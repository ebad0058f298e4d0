#include "transfers/native_drag.h"

#include <sys/stat.h>

namespace brivanta::transfers {

std::expected<void, std::string> start_native_drag(platform::DragOut& drag, std::vector<std::string> paths) {
  // Every path must exist: files and folders both pass; links are followed.
  if (paths.empty()) return std::unexpected(std::string("Nenhum arquivo para arrastar."));
  for (const auto& p : paths) {
    struct stat st {};
    if (p.find('\0') != std::string::npos || ::stat(p.c_str(), &st) != 0) {
      return std::unexpected("Arquivo não encontrado: " + p);
    }
  }

  // Every drop target gets the files as given; the drag ends with a drop when the left button
  // is let go, and is cancelled by Escape.
  platform::FileDragSource files;
  files.files = [paths = std::move(paths)]() -> std::optional<std::vector<std::string>> { return paths; };
  files.query_continue = [](bool escape, uint32_t keys) {
    if (escape) return platform::DragStep::Cancel;
    if ((keys & platform::DRAG_KEY_LEFT_BUTTON) != 0) return platform::DragStep::Continue;
    return platform::DragStep::Drop;
  };

  auto ended = drag.run_copy_drag(files);
  if (ended) return {};
  if (ended.error().kind == platform::DragOutError::Kind::Unavailable) {
    return std::unexpected("Não foi possível iniciar o arrasto: " + ended.error().description);
  }
  return std::unexpected("Falha ao arrastar os arquivos: " + ended.error().description);
}

}  // namespace brivanta::transfers
