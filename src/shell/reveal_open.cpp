#include "shell/reveal_open.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <optional>
#include <vector>

#include "platform/file_manager.h"
#include "support/text.h"

namespace brivanta::shell {
namespace fs = std::filesystem;

namespace {

constexpr std::array<std::string_view, 37> BLOCKED_EXTENSIONS = {
    "exe", "com",    "scr",         "pif", "bat", "cmd", "js",  "jse",  "vbs",    "vbe", "wsf", "wsh", "wsc",
    "hta", "msi",    "msp",         "mst", "cpl", "jar", "ps1", "psm1", "ps1xml", "reg", "lnk", "inf", "ins",
    "isp", "gadget", "application", "msc", "scf", "url", "vb",  "sct",  "shb",    "shs", "jnlp"};

constexpr std::array<std::string_view, 3> OFFICE_PREFIXES = {"ms-word:", "ms-excel:", "ms-powerpoint:"};
constexpr std::string_view FILE_PREFIX = "file://";
constexpr char NATIVE_SEPARATOR = static_cast<char>(fs::path::preferred_separator);

constexpr std::string_view EMPTY_PATH = "Caminho vazio.";
constexpr std::string_view REVEAL_OFFICE = "Abertura no Explorer não suporta protocolos Office.";
constexpr std::string_view REVEAL_LOCAL_ONLY = "Abertura no Explorer só permite caminhos locais.";
constexpr std::string_view REVEAL_INVALID = "Caminho inválido.";
constexpr std::string_view REVEAL_NO_FOLDER = "Não foi possível determinar a pasta para abrir.";
constexpr std::string_view REVEAL_FAILED = "Falha ao abrir o Explorer: ";
constexpr std::string_view OPEN_SCHEME = "Scheme não permitido para abertura.";
constexpr std::string_view OPEN_BLOCKED = "Tipo de arquivo bloqueado por segurança: ";
constexpr std::string_view OPEN_FAILED = "Falha ao abrir no aplicativo padrão: ";
// An Office link carries the document's web address after this mark ("ms-word:ofe|u|https://...").
constexpr std::string_view OFFICE_ADDRESS_MARK = "|u|";

std::unexpected<std::string> fail(std::string_view text) {
  return std::unexpected(std::string(text));
}

struct Prepared {
  std::string text;  // trimmed, without NUL characters
  bool office_link = false;
  bool file_address = false;
  bool address = false;  // holds "://"
};

std::expected<Prepared, std::string> prepare(std::string_view path) {
  const std::string_view t = trim_white_space(path);
  if (t.empty()) return fail(EMPTY_PATH);
  Prepared p;
  p.text.reserve(t.size());
  for (char ch : t) {
    if (ch != '\0') p.text.push_back(ch);
  }
  const std::string lower = ascii_lower(p.text);
  for (auto prefix : OFFICE_PREFIXES) {
    if (lower.starts_with(prefix)) p.office_link = true;
  }
  p.file_address = lower.starts_with(FILE_PREFIX);
  p.address = p.text.find("://") != std::string::npos;
  return p;
}

bool is_separator(char ch) {
  return ch == '/' || (NATIVE_SEPARATOR == '\\' && ch == '\\');
}

std::string_view without_trailing_separators(std::string_view p) {
  while (p.size() > 1 && is_separator(p.back())) p.remove_suffix(1);
  return p;
}

std::string_view last_component(std::string_view p) {
  p = without_trailing_separators(p);
  std::size_t cut = p.size();
  while (cut > 0 && !is_separator(p[cut - 1])) --cut;
  return p.substr(cut);
}

// The text after the last "."; none when there is no "." or only a leading one.
std::optional<std::string_view> extension_of(std::string_view name) {
  if (name == "." || name == "..") return std::nullopt;
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return name.substr(dot + 1);
}

std::string_view without_trailing_dots_and_spaces(std::string_view name) {
  while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.remove_suffix(1);
  return name;
}

// The lower-case extensions under which the system may open `p`: the name as written, and the
// name before a ":stream" suffix, each without trailing dots and blanks (which Windows drops).
std::vector<std::string> extension_candidates(std::string_view p) {
  const std::string_view name = last_component(p);
  std::vector<std::string> out;
  auto add = [&](std::string_view n) {
    if (auto ext = extension_of(without_trailing_dots_and_spaces(n))) {
      std::string lower = ascii_lower(*ext);
      for (const auto& e : out) {
        if (e == lower) return;
      }
      out.push_back(std::move(lower));
    }
  };
  add(name);
  // A drive prefix ("C:") is not a stream separator.
  std::size_t from = 0;
  if (name.size() == p.size() && name.size() >= 2 && name[1] == ':' &&
      ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')))
    from = 2;
  if (const std::size_t colon = name.find(':', from); colon != std::string_view::npos) add(name.substr(0, colon));
  return out;
}

// A path that names a file on this machine by itself: not relative, not a network share, not a
// "scheme:" text such as "mailto:" or "search-ms:".
bool is_absolute_local_path(std::string_view p) {
  if (p.size() >= 2 && (p[0] == '\\' || p[0] == '/') && (p[1] == '\\' || p[1] == '/')) {
    if (NATIVE_SEPARATOR == '\\' || p[0] == '\\' || p[1] == '\\') return false;
  }
  if (NATIVE_SEPARATOR == '\\') {
    return p.size() >= 3 && ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z')) && p[1] == ':' &&
           (p[2] == '\\' || p[2] == '/');
  }
  return !p.empty() && p[0] == '/';
}

// The closest folder above a missing path that exists: a name below a regular file (or a folder
// that is gone) must not lead to opening that file with its application.
std::optional<fs::path> nearest_existing_folder(std::string_view p) {
  fs::path folder = fs::path(std::string(without_trailing_separators(p))).parent_path();
  while (!folder.empty()) {
    std::error_code ec;
    if (fs::is_directory(folder, ec)) return folder;
    fs::path up = folder.parent_path();
    if (up == folder) break;
    folder = std::move(up);
  }
  return std::nullopt;
}

// The web address inside an Office link: the text after its first "|u|"; none without one.
std::optional<std::string_view> office_link_address(std::string_view link) {
  const std::size_t mark = link.find(OFFICE_ADDRESS_MARK);
  if (mark == std::string_view::npos) return std::nullopt;
  return link.substr(mark + OFFICE_ADDRESS_MARK.size());
}

// An Office link goes to the application registered for its scheme. A desktop without one
// (no Office on Linux) opens the document's web address instead, where it is edited in place;
// a detached local copy could be edited and lost.
std::expected<void, std::string> open_office_link(platform::FileManager& files, const std::string& link,
                                                  std::string_view address) {
  const std::string scheme = ascii_lower(std::string_view(link).substr(0, link.find(':')));
  std::string target = files.has_scheme_handler(scheme) ? link : std::string(address);
  if (auto opened = files.open_uri(target); !opened) return std::unexpected(std::string(OPEN_FAILED) + opened.error());
  return {};
}

}  // namespace

bool is_blocked_extension(std::string_view lower_ext) {
  for (auto e : BLOCKED_EXTENSIONS) {
    if (e == lower_ext) return true;
  }
  return false;
}

std::string file_address_local_form(std::string_view address, char separator) {
  while (address.starts_with(FILE_PREFIX)) address.remove_prefix(FILE_PREFIX.size());
  while (address.starts_with('/')) address.remove_prefix(1);
  std::string out;
  if (separator == '\\') {
    out.assign(address);
    for (char& ch : out) {
      if (ch == '/') ch = '\\';
    }
    return out;
  }
  if (address.empty()) return out;
  out.reserve(address.size() + 1);
  out.push_back('/');
  out.append(address);
  return out;
}

std::expected<void, std::string> reveal_in_file_manager(platform::FileManager& files, std::string_view path) {
  auto prepared = prepare(path);
  if (!prepared) return std::unexpected(prepared.error());
  if (prepared->office_link) return fail(REVEAL_OFFICE);
  if (prepared->address && !prepared->file_address) return fail(REVEAL_LOCAL_ONLY);
  const std::string p =
      prepared->file_address ? file_address_local_form(prepared->text, NATIVE_SEPARATOR) : prepared->text;
  if (p.empty()) return fail(REVEAL_INVALID);

  std::expected<void, std::string> started;
  std::error_code ec;
  const fs::file_status st = fs::status(p, ec);
  if (fs::is_directory(st)) {
    started = files.open_folder(p);
  } else if (fs::exists(st)) {
    started = files.show_item(p);
  } else {
    const auto folder = nearest_existing_folder(p);
    if (!folder) return fail(REVEAL_NO_FOLDER);
    started = files.open_folder(*folder);
  }
  if (!started) return std::unexpected(std::string(REVEAL_FAILED) + started.error());
  return {};
}

std::expected<void, std::string> open_path_in_default_app(platform::FileManager& files, std::string_view path,
                                                          const OfficeAddressRule& office_address_allowed) {
  auto prepared = prepare(path);
  if (!prepared) return std::unexpected(prepared.error());
  if (prepared->address && !prepared->file_address && !prepared->office_link) return fail(OPEN_SCHEME);

  if (prepared->office_link) {
    // The handler opens whatever the link names, a local program too: only a document on the
    // hosts the page itself may reach is handed on.
    const auto address = office_link_address(prepared->text);
    if (!address || !office_address_allowed || !office_address_allowed(*address)) return fail(OPEN_SCHEME);
    return open_office_link(files, prepared->text, *address);
  }

  std::string p;
  if (prepared->file_address) {
    p = file_address_local_form(prepared->text, NATIVE_SEPARATOR);
  } else {
    // Handed to the open action, a text that is not a local path ("mailto:", "search-ms:", a
    // network share) would start whatever program handles it.
    p = prepared->text;
    if (!is_absolute_local_path(p)) return fail(OPEN_SCHEME);
  }

  // "file://" alone names nothing; an empty path must not fall back to the working folder.
  if (p.empty()) return fail(EMPTY_PATH);

  // A link is judged by its own name and by the file it leads to, and that file is what opens.
  std::error_code ec;
  const fs::path target = fs::canonical(p, ec);
  const fs::path opened = ec ? fs::path(p) : target;
  auto candidates = extension_candidates(p);
  if (!ec) {
    for (auto& ext : extension_candidates(target.string())) {
      if (std::find(candidates.begin(), candidates.end(), ext) == candidates.end())
        candidates.push_back(std::move(ext));
    }
  }
  for (const auto& ext : candidates) {
    if (is_blocked_extension(ext) || files.blocks_extension(ext))
      return std::unexpected(std::string(OPEN_BLOCKED) + "." + ext);
  }
  if (files.runs_as_program(opened)) {
    const std::string shown = candidates.empty() ? std::string(last_component(p)) : "." + candidates.front();
    return std::unexpected(std::string(OPEN_BLOCKED) + shown);
  }

  if (auto result = files.open_file(opened); !result) return std::unexpected(std::string(OPEN_FAILED) + result.error());
  return {};
}

}  // namespace brivanta::shell
