#include "transfers/page_paths.h"

#include <algorithm>

#include "support/folders.h"
#include "support/path_rules.h"

namespace brivanta::transfers {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view READ_REFUSED = "Caminho local não autorizado: ";
constexpr std::string_view READ_HINT = ". Envie arquivos e pastas arrastando-os para a janela.";
constexpr std::string_view WRITE_REFUSED = "Destino de download não autorizado: ";
constexpr std::string_view WRITE_HINT = ". Escolha o destino na janela de salvar.";
constexpr std::string_view DRAG_REFUSED = "Só cópias preparadas pelo aplicativo podem ser arrastadas: ";

constexpr std::string_view NOT_LOCAL = "Não é um arquivo deste computador.";
constexpr std::string_view WHOLE_SYSTEM = "A pasta raiz do sistema não é enviada.";
constexpr std::string_view WHOLE_HOME = "A pasta pessoal inteira não é enviada.";
constexpr std::string_view HIDDEN_IN_HOME = "Arquivos e pastas ocultos da pasta pessoal não são enviados.";

// The path the text names, canonical; none for a relative or unusable one.
std::optional<fs::path> canonical_form(std::string_view text) {
  if (text.empty() || text.find('\0') != std::string_view::npos) return std::nullopt;
  return canonical_absolute(fs::path{std::string(text)});
}

// The path the text names as written, absolute and normal without a look at the disk ("." and
// ".." taken away by their spelling, a trailing "/" dropped); none for a relative or unusable one.
std::optional<fs::path> spelled_form(std::string_view text) {
  if (text.empty() || text.find('\0') != std::string_view::npos) return std::nullopt;
  fs::path p = fs::path(std::string(text)).lexically_normal();
  if (!p.is_absolute()) return std::nullopt;
  if (!p.has_filename() && p.has_relative_path()) p = p.parent_path();
  return p;
}

std::unexpected<std::string> refuse(std::string_view text, std::string_view path, std::string_view hint = {}) {
  return std::unexpected(std::string(text) + std::string(path) + std::string(hint));
}

std::unexpected<RefusedPath> refused(std::string_view path, std::string_view reason) {
  return std::unexpected(RefusedPath{std::string(path), std::string(reason)});
}

// Why a dropped folder or file (canonical) may not be granted as a tree; none when it may.
std::optional<std::string_view> tree_refusal(const fs::path& c, const std::optional<fs::path>& home) {
  if (c == c.root_path()) return WHOLE_SYSTEM;
  if (!home) return std::nullopt;
  if (is_within(*home, c)) return WHOLE_HOME;
  if (is_within(c, *home)) {
    // The first name below the home folder: its dotfiles and dotfolders hold keys, tokens and
    // settings that start programs.
    const auto below = std::next(c.begin(), std::distance(home->begin(), home->end()));
    if (below != c.end() && below->native().starts_with('.')) return HIDDEN_IN_HOME;
  }
  return std::nullopt;
}

// The ancestors of `spelled` from itself up to the root, each looked up in `grants`: the nearest
// one's recorded path with the rest of `spelled` below it.
std::optional<fs::path> recorded_for(const fs::path& spelled,
                                     const std::unordered_map<std::string, std::string>& grants) {
  if (grants.empty()) return std::nullopt;
  for (fs::path p = spelled;; p = p.parent_path()) {
    if (auto found = grants.find(p.native()); found != grants.end()) {
      // Below a granted folder what follows its name begins with "/" (the root is never granted).
      return fs::path(found->second + spelled.native().substr(p.native().size()));
    }
    if (!p.has_relative_path()) return std::nullopt;
  }
}

}  // namespace

void PagePaths::set_limits(Limits limits) {
  std::lock_guard lock(mutex_);
  limits_ = std::move(limits);
}

void PagePaths::set_home(fs::path home) {
  std::lock_guard lock(mutex_);
  home_ = std::move(home);
  canonical_home_.reset();
}

std::optional<fs::path> PagePaths::canonical_home() const {
  std::lock_guard lock(mutex_);
  if (!canonical_home_) {
    auto home = home_ ? home_ : brivanta::home_dir();
    canonical_home_.emplace(home && !home->empty() ? canonical_absolute(*home) : std::nullopt);
  }
  return *canonical_home_;
}

std::expected<void, RefusedPath> PagePaths::grant_one(std::string_view path, const std::optional<fs::path>& home) {
  auto c = canonical_form(path);
  auto spelled = spelled_form(path);
  if (!c || !spelled) return refused(path, NOT_LOCAL);
  if (auto why = tree_refusal(*c, home)) return refused(path, *why);
  std::lock_guard lock(mutex_);
  // A later drop of the same spelling may lead elsewhere (a link changed meanwhile): the last one counts.
  dropped_.insert_or_assign(c->native(), c->native());
  dropped_.insert_or_assign(spelled->native(), c->native());
  return {};
}

std::expected<void, RefusedPath> PagePaths::grant_dropped(std::string_view path) {
  return grant_one(path, canonical_home());
}

DroppedGrants PagePaths::grant_dropped_list(const std::vector<std::string>& paths) {
  DroppedGrants out;
  const auto home = canonical_home();
  const std::size_t taken = std::min(paths.size(), MAX_DROPPED_ENTRIES);
  for (std::size_t i = 0; i < taken; ++i) {
    if (auto granted = grant_one(paths[i], home); granted)
      out.granted.push_back(paths[i]);
    else
      out.refused.push_back(std::move(granted.error()));
  }
  // The rest is named by its first entry, however long the list another program made.
  if (taken < paths.size()) {
    out.refused.push_back({paths[taken], "Este e mais " + std::to_string(paths.size() - taken - 1) +
                                             " itens não foram enviados: no máximo 10000 de uma vez."});
  }
  return out;
}

void PagePaths::grant_save_target(std::string_view path) {
  if (auto c = canonical_form(path)) {
    std::lock_guard lock(mutex_);
    save_targets_.insert(c->native());
  }
}

void PagePaths::grant_drag_copy(std::string_view path) {
  if (auto c = canonical_form(path)) {
    std::lock_guard lock(mutex_);
    drag_copies_.insert(c->native());
  }
}

bool PagePaths::within_limits(const fs::path& canonical) const {
  return limits_ && limits_(canonical);
}

std::expected<fs::path, std::string> PagePaths::check_read(std::string_view path) const {
  if (const auto spelled = spelled_form(path)) {
    std::lock_guard lock(mutex_);
    if (auto recorded = recorded_for(*spelled, dropped_)) return *recorded;
  }
  const auto c = canonical_form(path);
  std::lock_guard lock(mutex_);
  if (c && within_limits(*c)) return *c;
  return refuse(READ_REFUSED, path, READ_HINT);
}

std::expected<void, std::string> PagePaths::check_download_target(std::string_view path) const {
  const auto c = canonical_form(path);
  std::lock_guard lock(mutex_);
  if (c && (save_targets_.contains(c->native()) || within_limits(*c))) return {};
  return refuse(WRITE_REFUSED, path, WRITE_HINT);
}

std::expected<void, std::string> PagePaths::check_drag(std::string_view path) const {
  const auto c = canonical_form(path);
  std::lock_guard lock(mutex_);
  if (c && drag_copies_.contains(c->native())) return {};
  return refuse(DRAG_REFUSED, path);
}

void PagePaths::clear() {
  std::lock_guard lock(mutex_);
  dropped_.clear();
  save_targets_.clear();
  drag_copies_.clear();
  home_.reset();
  canonical_home_.reset();
}

}  // namespace brivanta::transfers
