/*
 * Builds the content-security policy text from the build's host settings and enforces the page's
 * limits on files, HTTP requests and shell open. PagePolicy holds a PagePolicyConfig and answers
 * each question from it at call time; default_page_policy fills that config from the build
 * settings and the user's folders. Folders are made canonical again at every resolve_file call,
 * and HTTP addresses pass either by exact origin or by an https host pattern.
 */
#include "shell/page_policy.h"

#include "net/http_client.h"
#include "support/text.h"

#include <algorithm>
#include <boost/url/parse.hpp>
#include <cctype>
#include <regex>
#include <utility>

#include "brivanta/build_config.h"
#include "support/folders.h"
#include "support/path_rules.h"

namespace brivanta::shell {

namespace fs = std::filesystem;

namespace {

// The page's own scheme is not https, so a bare host would not match what the page fetches.
std::string https_source(const std::string& host) {
  return host.find("://") == std::string::npos ? "https://" + host : host;
}

// A DNS name: non-empty labels of letters, digits and hyphens.
bool is_host_name(std::string_view host) {
  if (host.empty()) return false;
  size_t label = 0;
  for (char c : host) {
    if (c == '.') {
      // A dot with no label before it is refused, so "a..b" and ".a" fail here.
      if (label == 0) return false;
      label = 0;
    } else if (std::isalnum(static_cast<unsigned char>(c)) || c == '-') {
      ++label;
    } else {
      return false;
    }
  }
  // Also refuses a trailing dot such as "a.", whose last label is empty.
  return label > 0;
}

// `host` must already be lower case; only the pattern is lowered here.
bool host_matches(const std::string& host, std::string_view pattern) {
  std::string p = ascii_lower(pattern);
  if (p.starts_with("*.")) {
    std::string_view suffix = std::string_view(p).substr(1);  // ".domain": subdomains only
    // "*.example.com" leaves the suffix ".example.com": "a.example.com" matches, while
    // "example.com" itself does not.
    return host.size() > suffix.size() && host.ends_with(suffix);
  }
  return host == p;
}

}  // namespace

// ---- Content-security policy ----------------------------------------------------------------

CspHosts default_csp_hosts() {
  namespace csp = build::csp;
  CspHosts h;
  h.graph = csp::GRAPH;
  h.login = csp::LOGIN;
  h.login_all = csp::LOGIN_ALL;
  h.sharepoint = csp::SHAREPOINT;
  h.sharepoint2 = csp::SHAREPOINT2;
  h.microsoft = csp::MICROSOFT;
  h.viewer = csp::VIEWER;
  h.viewer_doc = csp::VIEWER_DOC;
  h.live = csp::LIVE;
  h.office = csp::OFFICE;
  h.office365 = csp::OFFICE365;
  h.cdn = csp::CDN;
  h.azure = csp::AZURE;
  h.maker_service = csp::MAKER_SERVICE;
  h.maker_site1 = csp::MAKER_SITE1;
  h.maker_site2 = csp::MAKER_SITE2;
  // Blank-separated sources; empty pieces from repeated blanks are dropped.
  for (auto source : split(csp::TEST_SOURCES, ' ', EmptyPieces::drop)) h.test_sources.emplace_back(source);
  return h;
}

std::string content_security_policy(const CspHosts& h) {
  auto hosts = [](std::initializer_list<const std::string*> list) {
    std::vector<std::string> out;
    for (const std::string* host : list)
      if (!host->empty()) out.push_back(https_source(*host));
    return out;
  };
  auto with = [](std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  // The page reaches the host through the web view's script message handler, which no policy
  // governs; "ipc:" names a scheme the web view does not have and so allows nothing.
  std::vector<std::string> connect = with(
      {"'self'", "ipc:"}, hosts({&h.graph, &h.login, &h.login_all, &h.sharepoint, &h.microsoft, &h.viewer, &h.live,
                                 &h.office, &h.office365, &h.cdn, &h.maker_service, &h.maker_site1, &h.maker_site2}));
  std::vector<std::string> frame = hosts({&h.sharepoint, &h.microsoft, &h.office, &h.viewer_doc, &h.viewer,
                                          &h.office365, &h.login_all, &h.live, &h.azure, &h.cdn, &h.sharepoint2});
  // Blob and data frames are allowed in addition to the hosts listed above.
  frame.insert(frame.end(), {"blob:", "data:"});

  const std::vector<std::pair<std::string_view, std::vector<std::string>>> directives = {
      {"default-src", {"'self'"}},
      {"connect-src", with(connect, h.test_sources)},
      // The page has no inline script, so script-src needs no 'unsafe-inline'.
      {"script-src", {"'self'"}},
      {"style-src", {"'self'", "'unsafe-inline'"}},
      {"img-src", with({"'self'", "data:", "https:", "blob:"}, h.test_sources)},
      {"font-src", {"'self'", "data:"}},
      {"media-src", {"'self'"}},
      {"frame-src", with(frame, h.test_sources)},
  };
  std::string policy;
  for (const auto& [name, sources] : directives) {
    if (!policy.empty()) policy += "; ";
    policy += name;
    for (const auto& source : sources) policy += " " + source;
  }
  return policy;
}

// ---- Limits ---------------------------------------------------------------------------------

PagePolicy::PagePolicy(PagePolicyConfig config) : config_(std::move(config)) {}

std::optional<fs::path> PagePolicy::resolve_file(const fs::path& path) const {
  auto target = canonical_absolute(path);
  if (!target) return std::nullopt;
  // With no home configured, or a home that does not resolve, the home exclusion is skipped.
  const auto home = config_.home.empty() ? std::nullopt : canonical_absolute(config_.home);
  // Every dotfile and key of the user lies at or below the home folder.
  auto usable = [&](const std::optional<fs::path>& folder) { return folder && !(home && is_within(*home, *folder)); };
  for (const auto& root : config_.tree_roots) {
    auto r = canonical_absolute(root);
    if (usable(r) && is_within(*target, *r)) return target;
  }
  for (const auto& folder : config_.child_folders) {
    auto f = canonical_absolute(folder);
    // Only direct children: "Downloads/a.txt" passes, "Downloads/sub/a.txt" and "Downloads" itself
    // are refused.
    if (usable(f) && target->has_filename() && target->parent_path() == *f && *target != *f) return target;
  }
  return std::nullopt;
}

bool PagePolicy::allows_http(std::string_view url) const {
  auto origin = net::origin_of(url);
  if (!origin) return false;
  // The test origins are compared as whole origins, scheme, host and port together; only when none
  // matches is the host list consulted.
  if (std::ranges::any_of(config_.http_allowed_origins,
                          [&](const std::string& allowed) { return net::origin_of(allowed) == origin; }))
    return true;
  return allows_https_host(url);
}

bool PagePolicy::allows_https_host(std::string_view url) const {
  // A fragment is allowed (it never leaves the machine); an address that does not parse is refused.
  auto parsed = boost::urls::parse_uri(url);
  if (!parsed) return false;
  // Only named hosts pass; IP-literal hosts are refused even over https.
  if (ascii_lower(parsed->scheme()) != "https" || parsed->host_type() != boost::urls::host_type::name) return false;
  if (parsed->has_port() && (parsed->port().empty() || parsed->port_number() != 443)) return false;
  std::string host = ascii_lower(parsed->host_name());
  if (!is_host_name(host)) return false;
  return std::ranges::any_of(config_.http_hosts, [&](const std::string& p) { return host_matches(host, p); });
}

bool PagePolicy::allows_open(std::string_view target) {
  static const std::regex rule(R"(^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)", std::regex::ECMAScript);
  return std::regex_search(target.begin(), target.end(), rule);
}

PagePolicy default_page_policy() {
  PagePolicyConfig c;
  const fs::path app_id{std::string(build::APP_ID)};
  // A base folder that cannot be found adds no root.
  for (auto base : {brivanta::roaming_app_data_dir(), brivanta::local_app_data_dir()})
    if (base) c.tree_roots.push_back(*base / app_id);
  for (auto which : {brivanta::UserFolder::Downloads, brivanta::UserFolder::Desktop, brivanta::UserFolder::Documents,
                     brivanta::UserFolder::Pictures})
    if (auto folder = brivanta::user_folder(which)) c.child_folders.push_back(*folder);
  namespace csp = build::csp;
  // Only these roles become http hosts; the frame-only hosts such as viewer or azure are not
  // reachable by HTTP.
  for (std::string_view host : {csp::GRAPH, csp::LOGIN, csp::LOGIN_ALL, csp::SHAREPOINT, csp::MICROSOFT,
                                csp::MAKER_SERVICE, csp::MAKER_SITE1, csp::MAKER_SITE2})
    if (!host.empty()) c.http_hosts.emplace_back(host);
  for (auto origin : split(build::HTTP_ALLOWED_ORIGINS, ';', EmptyPieces::drop))
    c.http_allowed_origins.emplace_back(origin);
  // An empty path turns off the home rule in resolve_file.
  c.home = brivanta::home_dir().value_or(fs::path());
  return PagePolicy(std::move(c));
}

}  // namespace brivanta::shell
