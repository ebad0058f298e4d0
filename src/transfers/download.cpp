#include "transfers/download.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <boost/url/parse.hpp>
#include <cctype>
#include <cerrno>
#include <nlohmann/json.hpp>
#include <system_error>

#include "support/async_turn.h"
#include "support/fd_io.h"
#include "support/text.h"
#include "transfers/failure.h"
#include "transfers/streamed_download.h"

namespace brivanta::transfers {
namespace {

namespace fs = std::filesystem;

// True when `s` is empty or made only of Unicode White_Space characters.
bool is_blank(std::string_view s) {
  auto b = [&](std::size_t i) { return i < s.size() ? static_cast<unsigned char>(s[i]) : 0u; };
  while (!s.empty()) {
    std::size_t n = 0;
    const unsigned c = b(0);
    if (c == ' ' || (c >= 0x09 && c <= 0x0D))
      n = 1;
    else if (c == 0xC2 && (b(1) == 0x85 || b(1) == 0xA0))
      n = 2;  // U+0085, U+00A0
    else if (c == 0xE1 && b(1) == 0x9A && b(2) == 0x80)
      n = 3;  // U+1680 (NOLINT(bugprone-branch-clone): one branch a code point or range)
    else if (c == 0xE2 && b(1) == 0x80 &&
             ((b(2) >= 0x80 && b(2) <= 0x8A) || b(2) == 0xA8 || b(2) == 0xA9 || b(2) == 0xAF))
      n = 3;  // U+2000–U+200A, U+2028/9, U+202F
    else if (c == 0xE2 && b(1) == 0x81 && b(2) == 0x9F)
      n = 3;  // U+205F
    else if (c == 0xE3 && b(1) == 0x80 && b(2) == 0x80)
      n = 3;  // U+3000
    if (n == 0) return false;
    s.remove_prefix(n);
  }
  return true;
}

// What a URL parser that follows the WHATWG rules drops before parsing.
std::string normalized_url(std::string_view url) {
  auto c0_or_space = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
  while (!url.empty() && c0_or_space(url.front())) url.remove_prefix(1);
  while (!url.empty() && c0_or_space(url.back())) url.remove_suffix(1);
  std::string out;
  out.reserve(url.size());
  for (char c : url) {
    if (c != '\t' && c != '\n' && c != '\r') out.push_back(c);
  }
  return out;
}

// A host whose last label is a number is an IPv4 address to a WHATWG parser ("127.1", "0x7f.1").
bool ends_in_number(std::string_view host) {
  if (host.ends_with('.')) host.remove_suffix(1);
  const std::size_t dot = host.rfind('.');
  std::string_view last = dot == std::string_view::npos ? host : host.substr(dot + 1);
  if (last.empty()) return false;
  if (std::all_of(last.begin(), last.end(), [](char c) { return c >= '0' && c <= '9'; })) return true;
  if (last.size() >= 2 && last[0] == '0' && (last[1] == 'x' || last[1] == 'X')) {
    return std::all_of(last.begin() + 2, last.end(),
                       [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
  }
  return false;
}

// Whose turn a download to `target` waits for: the target by its folder's real path, so that
// two spellings of one file ("a/./b", "a//b", a link to the folder) share their turns.
std::string target_key(const fs::path& target) {
  std::error_code ec;
  fs::path absolute = fs::absolute(target, ec);
  if (ec) absolute = target;
  const fs::path folder = absolute.parent_path();
  fs::path real = fs::canonical(folder, ec);
  if (ec) real = folder.lexically_normal();
  return (real / absolute.filename()).string();
}

AsyncTurnsByKey DOWNLOAD_TURNS;

}  // namespace

bool download_host_allowed(const DownloadHostPolicy& policy, std::string_view host) {
  if (host.empty()) return false;
  if (std::find(policy.exact_hosts.begin(), policy.exact_hosts.end(), host) != policy.exact_hosts.end()) return true;
  return std::any_of(policy.parent_domains.begin(), policy.parent_domains.end(), [&](const std::string& parent) {
    return host.size() > parent.size() + 1 && host.ends_with(parent) && host[host.size() - parent.size() - 1] == '.';
  });
}

DownloadUrlCheck check_download_url(const DownloadHostPolicy& policy, std::string_view url) {
  const std::string text = normalized_url(url);
  auto parsed = boost::urls::parse_absolute_uri(text);
  if (!parsed) return DownloadUrlCheck::Invalid;
  // Boost.URL 1.81 ends the host of "https://10.0.0.1.example.com/" after the IPv4 part and
  // takes the rest as a path that does not begin with "/"; such an address is not what it seems.
  if (parsed->has_authority() && !parsed->encoded_path().empty() && !parsed->encoded_path().starts_with('/')) {
    return DownloadUrlCheck::Invalid;
  }
  if (!policy.extra_origins.empty()) {
    auto origin = net::origin_of(text);
    const bool listed = origin && std::any_of(policy.extra_origins.begin(), policy.extra_origins.end(),
                                              [&](const std::string& o) { return net::origin_of(o) == origin; });
    if (listed) return DownloadUrlCheck::Allowed;
  }
  if (ascii_lower(parsed->scheme()) != "https") return DownloadUrlCheck::NotHttps;
  if (!parsed->has_authority() || parsed->host_type() != boost::urls::host_type::name) {
    return DownloadUrlCheck::HostNotAllowed;  // no host, or an IP address
  }
  // A percent-encoded host is refused rather than decoded: the check and the connection must
  // read the same name.
  const std::string host = ascii_lower(parsed->encoded_host());
  if (host.find('%') != std::string::npos || ends_in_number(host)) return DownloadUrlCheck::HostNotAllowed;
  return download_host_allowed(policy, host) ? DownloadUrlCheck::Allowed : DownloadUrlCheck::HostNotAllowed;
}

nlohmann::ordered_json to_json(const DownloadToPathResult& r) {
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  j["path"] = r.path;
  j["size_bytes"] = r.size_bytes ? nlohmann::ordered_json(*r.size_bytes) : nlohmann::ordered_json(nullptr);
  return j;
}

asio::awaitable<std::expected<DownloadToPathResult, std::string>> download_url_to_path(Runtime& runtime,
                                                                                       std::string url,
                                                                                       std::string file_path,
                                                                                       TransferServices services) {
  // The arguments and the address are checked before anything on disk is touched.
  if (is_blank(url)) co_return Failure("URL de download vazia.");
  if (is_blank(file_path)) co_return Failure("Caminho de destino vazio.");
  switch (check_download_url(services.download_hosts, url)) {
    case DownloadUrlCheck::Invalid:
      co_return Failure("URL inválida.");
    case DownloadUrlCheck::NotHttps:
      co_return Failure("Apenas download via https é permitido.");
    case DownloadUrlCheck::HostNotAllowed:
      co_return Failure("Host de download não permitido.");
    case DownloadUrlCheck::Allowed:
      break;
  }
  if (services.allow_target) {
    if (auto allowed = services.allow_target(file_path); !allowed) co_return Failure(std::move(allowed.error()));
  }
  const fs::path target(file_path);
  const fs::path part(file_path + ".part");

  // The target's folder.
  if (target.has_parent_path()) {
    auto made = co_await runtime.run_blocking([&] {
      std::error_code ec;
      fs::create_directories(target.parent_path(), ec);
      return ec;
    });
    if (made) co_return Failure("Falha ao criar pasta de destino: " + made.message());
  }

  // Downloads to one target take turns from here on: they share its part file, and one's rename
  // would put the other's unfinished bytes in place of its own.
  const auto key = co_await runtime.run_blocking([&] { return target_key(target); });
  const auto turn = co_await DOWNLOAD_TURNS.take(key);

  // A part file left by an earlier attempt goes first, whatever this one gets.
  co_await runtime.run_blocking([&] { ::unlink(part.c_str()); });

  // The download into the part file; every redirect hop passes the same rule as the first address.
  // The file is the user's own, so it gets a new file's mode under the umask (0666 & ~umask).
  net::HttpClientOptions options = services.http;
  options.allow_url = [policy = services.download_hosts](std::string_view hop) {
    return check_download_url(policy, hop) == DownloadUrlCheck::Allowed;
  };
  const net::HttpClient client(std::move(options));
  net::HttpRequest get;
  get.url = normalized_url(url);
  auto body = co_await runtime.run_blocking(
      [&] { return stream_to_temp_file(client, get, part, {.sync = true, .mode = 0666}); });
  if (!body) co_return Failure(stream_failure_text(body.error()));

  // The rename replaces an existing file in one step, so the target is never missing.
  auto moved = co_await runtime.run_blocking([&]() -> std::expected<void, std::string> {
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      return Failure("Falha ao substituir arquivo existente: " + errno_text(EISDIR));
    }
    return move_into_place(part, target);
  });
  if (!moved) co_return Failure(moved.error());

  // The downloaded-file mark: best effort.
  if (services.marker) {
    const std::string origin = address_without_secrets(get.url);
    co_await runtime.run_blocking([&] { services.marker->mark_downloaded(target, origin); });
  }

  co_return DownloadToPathResult{file_path, body->announced_length};
}

}  // namespace brivanta::transfers
