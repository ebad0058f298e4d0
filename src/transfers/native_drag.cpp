#include "transfers/native_drag.h"

#include <sys/stat.h>

#include <cstdio>

#include "transfers/drag_out_objects.h"

namespace brivanta::transfers {
namespace {

std::string drag_failure(com::HRESULT hr) {
  char hex[9];
  std::snprintf(hex, sizeof hex, "%08X", static_cast<unsigned>(static_cast<uint32_t>(hr)));
  return std::string("Falha no DoDragDrop (HRESULT=0x") + hex + ")";
}

}  // namespace

std::expected<void, std::string> start_native_drag(platform::DragOut& drag, std::vector<std::string> paths) {
  // 1, 2: files and folders both pass; links are followed.
  if (paths.empty()) return std::unexpected(std::string("Nenhum arquivo para arrastar."));
  for (const auto& p : paths) {
    struct stat st {};
    if (p.find('\0') != std::string::npos || ::stat(p.c_str(), &st) != 0) {
      return std::unexpected("Arquivo não encontrado: " + p);
    }
  }

  // 3, 4: the data object takes the paths over; the platform's drop targets get them through
  // its CF_HDROP list, which holds a reference for as long as it asks.
  auto data = com::make_object<com::HdropDataObject>(std::move(paths));
  auto source = com::make_object<com::DragDropSource>();
  platform::FileDragSource files;
  files.files = [data]() -> std::optional<std::vector<std::string>> {
    com::StgMedium medium;
    if (data->GetData(&com::HDROP_FORMAT, &medium) != com::S_OK || !medium.hGlobal) return std::nullopt;
    return com::hdrop_paths(medium.hGlobal->lock());
  };
  files.query_continue = [source](bool escape, uint32_t keys) {
    const com::HRESULT hr = source->QueryContinueDrag(escape, keys);
    if (hr == com::DRAGDROP_S_CANCEL) return platform::DragStep::Cancel;
    if (hr == com::DRAGDROP_S_DROP) return platform::DragStep::Drop;
    return platform::DragStep::Continue;
  };

  // 5 to 7
  auto ended = drag.run_copy_drag(files);
  if (ended) return {};
  if (ended.error().kind == platform::DragOutError::Kind::Unavailable) {
    return std::unexpected("Falha ao inicializar OLE: " + ended.error().description);
  }
  return std::unexpected(drag_failure(com::E_FAIL));
}

}  // namespace brivanta::transfers
