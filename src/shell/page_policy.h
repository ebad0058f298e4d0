// What the page may do beyond its own origin: the content-security policy delivered with it, and
// the limits of the shell facilities it can call (file access, HTTP requests, shell open).
#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brivanta::shell {

// Host sources of the policy by role: a host name ("graph.microsoft.com") or a wildcard
// ("*.sharepoint.com"); written with "https://" in the policy unless they carry a scheme.
struct CspHosts {
  std::string graph;          // G
  std::string login;          // L
  std::string login_all;      // LS
  std::string sharepoint;     // SP
  std::string sharepoint2;    // SPO
  std::string microsoft;      // MS
  std::string viewer;         // OV
  std::string viewer_doc;     // OVD
  std::string live;           // LV
  std::string office;         // OF
  std::string office365;      // O365
  std::string cdn;            // CDN
  std::string azure;          // WN
  std::string maker_service;  // MW
  std::string maker_site1;    // MS1
  std::string maker_site2;    // MS2
  // Sources of the test configuration (the fake services), added where the page reaches them.
  std::vector<std::string> test_sources;
};

CspHosts default_csp_hosts();

// The policy as one text: directives separated by "; ", sources by single blanks.
std::string content_security_policy(const CspHosts& hosts);

struct PagePolicyConfig {
  // The folder itself and everything below it (the per-application data folders).
  std::vector<std::filesystem::path> tree_roots;
  // Only the direct children (Downloads, Desktop, Documents, Pictures).
  std::vector<std::filesystem::path> child_folders;
  // Hosts reachable over https: exact names, or "*.domain" for every subdomain of domain.
  std::vector<std::string> http_hosts;
  // Origins ("http://localhost:17801") reachable whatever the host list says; test builds only.
  std::vector<std::string> http_allowed_origins;
  // The user's home folder: a folder above that equals it or holds it is left out of the
  // limits, whatever the user's folder settings say (xdg-user-dirs names "$HOME/" for a
  // standard folder that was deleted). Empty: no such rule.
  std::filesystem::path home;
};

class PagePolicy {
 public:
  explicit PagePolicy(PagePolicyConfig config);

  // The path is made canonical first (symbolic links resolved, "." and ".." removed), so neither
  // a link nor a ".." leads out of an allowed folder; the folders are resolved the same way at
  // each call. Relative paths are refused. Gives the canonical path to act on when allowed.
  // A folder that, made canonical, is the home folder or holds it allows nothing.
  std::optional<std::filesystem::path> resolve_file(const std::filesystem::path& path) const;
  bool allows_file(const std::filesystem::path& path) const { return resolve_file(path).has_value(); }
  bool allows_http(std::string_view url) const;
  // An https address (port 443) on one of the hosts of the list; the test origins do not count.
  bool allows_https_host(std::string_view url) const;
  // Only e-mail, telephone and web addresses.
  static bool allows_open(std::string_view target);

  const std::vector<std::string>& http_allowed_origins() const { return config_.http_allowed_origins; }

 private:
  PagePolicyConfig config_;
};

// The limits of this build: its per-application folders, the user's folders and the hosts G, L,
// LS, SP, MS, MW, MS1 and MS2 of the build settings.
PagePolicy default_page_policy();

}  // namespace brivanta::shell
