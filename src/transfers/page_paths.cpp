#include "transfers/page_paths.h"

#include <algorithm>
#include <optional>

#include "support/path_rules.h"

namespace brivanta::transfers {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view READ_REFUSED = "Caminho local não autorizado: ";
constexpr std::string_view READ_HINT = ". Envie arquivos e pastas arrastando-os para a janela.";
constexpr std::string_view WRITE_REFUSED = "Destino de download não autorizado: ";
constexpr std::string_view WRITE_HINT = ". Escolha o destino na janela de salvar.";
constexpr std::string_view DRAG_REFUSED = "Só cópias preparadas pelo aplicativo podem ser arrastadas: ";

// The path the text names, canonical; none for a relative or unusable one.
std::optional<fs::path> canonical_form(std::string_view text) {
  if (text.empty() || text.find('\0') != std::string_view::npos) return std::nullopt;
  return canonical_absolute(fs::path{std::string(text)});
}

void add(std::vector<fs::path>& list, std::string_view text) {
  if (auto c = canonical_form(text); c && std::ranges::find(list, *c) == list.end()) list.push_back(std::move(*c));
}

std::unexpected<std::string> refuse(std::string_view text, std::string_view path, std::string_view hint = {}) {
  return std::unexpected(std::string(text) + std::string(path) + std::string(hint));
}

}  // namespace

void PagePaths::set_limits(Limits limits) {
  std::lock_guard lock(mutex_);
  limits_ = std::move(limits);
}

void PagePaths::grant_dropped(std::string_view path) {
  std::lock_guard lock(mutex_);
  add(dropped_, path);
}

void PagePaths::grant_save_target(std::string_view path) {
  std::lock_guard lock(mutex_);
  add(save_targets_, path);
}

void PagePaths::grant_drag_copy(std::string_view path) {
  std::lock_guard lock(mutex_);
  add(drag_copies_, path);
}

bool PagePaths::within_limits(const fs::path& canonical) const {
  return limits_ && limits_(canonical);
}

std::expected<void, std::string> PagePaths::check_read(std::string_view path) const {
  const auto c = canonical_form(path);
  std::lock_guard lock(mutex_);
  if (c && (std::ranges::any_of(dropped_, [&](const fs::path& d) { return is_within(*c, d); }) || within_limits(*c)))
    return {};
  return refuse(READ_REFUSED, path, READ_HINT);
}

std::expected<void, std::string> PagePaths::check_download_target(std::string_view path) const {
  const auto c = canonical_form(path);
  std::lock_guard lock(mutex_);
  if (c && (std::ranges::find(save_targets_, *c) != save_targets_.end() || within_limits(*c))) return {};
  return refuse(WRITE_REFUSED, path, WRITE_HINT);
}

std::expected<void, std::string> PagePaths::check_drag(std::string_view path) const {
  const auto c = canonical_form(path);
  std::lock_guard lock(mutex_);
  if (c && std::ranges::find(drag_copies_, *c) != drag_copies_.end()) return {};
  return refuse(DRAG_REFUSED, path);
}

void PagePaths::clear() {
  std::lock_guard lock(mutex_);
  dropped_.clear();
  save_targets_.clear();
  drag_copies_.clear();
}

PagePaths& page_paths() {
  static PagePaths paths;
  return paths;
}

}  // namespace brivanta::transfers
