/*
 * Checks the page policy from outside. content_security_policy must build an exact directive text
 * from a CspHosts set, and add test sources to the connect, image and frame lists only.
 * allows_file and resolve_file must admit any depth under the per-application folders but only
 * direct children of the user's folders, judged after links and ".." are resolved.
 * default_page_policy must drop user folders that are or hold the home folder. allows_http must
 * admit listed https hosts on the default port plus exact test origins, and allows_open must admit
 * only targets that match its scheme rule.
 */
#include "shell/page_policy.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "testing/temp_dir.h"

namespace brivanta::shell {
namespace {

namespace fs = std::filesystem;

// The host names of a release build.
CspHosts release_hosts() {
  CspHosts h;
  h.graph = "graph.microsoft.com";
  h.login = "login.microsoftonline.com";
  h.login_all = "*.microsoftonline.com";
  h.sharepoint = "*.sharepoint.com";
  h.sharepoint2 = "*.sharepointonline.com";
  h.microsoft = "*.microsoft.com";
  h.viewer = "*.officeapps.live.com";
  h.viewer_doc = "view.officeapps.live.com";
  h.live = "*.live.com";
  h.office = "*.office.com";
  h.office365 = "*.office365.com";
  h.cdn = "*.cdn.office.net";
  h.azure = "*.windows.net";
  h.maker_service = "api.brivanta.com.br";
  h.maker_site1 = "brivanta.com.br";
  h.maker_site2 = "www.brivanta.com.br";
  return h;
}

// The expected text fixes the order and the split between directives. connect-src lists graph
// through maker_site2, leaving out sharepoint2, viewer_doc and azure, which appear only in
// frame-src. frame-src has none of the maker hosts.
TEST(ContentSecurityPolicy, ReleaseText) {
  EXPECT_EQ(content_security_policy(release_hosts()),
            "default-src 'self'; "
            "connect-src 'self' ipc: https://graph.microsoft.com https://login.microsoftonline.com "
            "https://*.microsoftonline.com https://*.sharepoint.com https://*.microsoft.com "
            "https://*.officeapps.live.com https://*.live.com https://*.office.com https://*.office365.com "
            "https://*.cdn.office.net https://api.brivanta.com.br https://brivanta.com.br https://www.brivanta.com.br; "
            "script-src 'self'; "
            "style-src 'self' 'unsafe-inline'; "
            "img-src 'self' data: https: blob:; "
            "font-src 'self' data:; "
            "media-src 'self'; "
            "frame-src https://*.sharepoint.com https://*.microsoft.com https://*.office.com "
            "https://view.officeapps.live.com https://*.officeapps.live.com https://*.office365.com "
            "https://*.microsoftonline.com https://*.live.com https://*.windows.net https://*.cdn.office.net "
            "https://*.sharepointonline.com blob: data:");
}

TEST(ContentSecurityPolicy, TestSourcesAreAddedWhereThePageReachesThem) {
  CspHosts h = release_hosts();
  // Both sources carry a scheme and a port, so they are expected exactly as given.
  h.test_sources = {"http://localhost:17801", "http://127.0.0.1:17802"};
  const std::string policy = content_security_policy(h);
  const std::string extra = " http://localhost:17801 http://127.0.0.1:17802";
  // The sources go after the last connect-src host and before the semicolon that leads into
  // script-src.
  EXPECT_NE(policy.find("https://www.brivanta.com.br" + extra + "; script-src"), std::string::npos) << policy;
  EXPECT_NE(policy.find("img-src 'self' data: https: blob:" + extra + "; font-src"), std::string::npos) << policy;
  EXPECT_TRUE(policy.ends_with("blob: data:" + extra)) << policy;
  // script-src must still hold only 'self', so the test sources reach connections, images and
  // frames but not scripts.
  EXPECT_NE(policy.find("script-src 'self'; style-src"), std::string::npos) << policy;
}

TEST(ContentSecurityPolicy, HostsWithASchemeAreKeptAsGiven) {
  CspHosts h = release_hosts();
  h.graph = "http://localhost:17801";
  h.maker_site2 = "";  // an unset role is left out
  const std::string policy = content_security_policy(h);
  EXPECT_NE(policy.find("connect-src 'self' ipc: http://localhost:17801 https://login.microsoftonline.com"),
            std::string::npos)
      << policy;
  // With maker_site2 empty, connect-src ends at maker_site1 with no blank entry left before the
  // semicolon.
  EXPECT_NE(policy.find("https://brivanta.com.br; script-src"), std::string::npos) << policy;
}

// ---- File limit -----------------------------------------------------------------------------

class FileLimit : public ::testing::Test {
 protected:
  // The process id keeps the tree apart from runs in other processes that share the temporary
  // folder.
  fs::path root = fs::temp_directory_path() / ("brivanta-policy-" + std::to_string(::getpid()));
  fs::path config = root / "config/br.com.brivanta.desktop";
  fs::path data = root / "data/br.com.brivanta.desktop";
  fs::path downloads = root / "home/Downloads";
  fs::path documents = root / "home/Documents";  // a link to a folder elsewhere, as users do
  fs::path desktop = root / "home/Desktop";
  fs::path pictures = root / "home/Pictures";

  void SetUp() override {
    // This clears what a run that stopped before TearDown left behind, since
    // create_directory_symlink fails if the link already exists.
    fs::remove_all(root);
    for (const auto& dir : {config, data, downloads, desktop, pictures, root / "elsewhere/docs", downloads / "sub"})
      fs::create_directories(dir);
    // Documents is itself a link, so allowing it must mean allowing the folder it leads to.
    fs::create_directory_symlink(root / "elsewhere/docs", documents);
    std::ofstream(root / "secret.txt") << "secret";
    std::ofstream(config / "settings.json") << "{}";
    std::ofstream(downloads / "report.pdf") << "pdf";
    // link-out lies inside Downloads but leads to a file outside every allowed folder, while
    // link-in leads to a file that is allowed.
    fs::create_symlink(root / "secret.txt", downloads / "link-out");
    fs::create_symlink(downloads / "report.pdf", downloads / "link-in");
    // escape leads from inside config back to root, so a path through it can leave the folder and
    // come back in.
    fs::create_directory_symlink(root, config / "escape");
  }
  void TearDown() override { fs::remove_all(root); }

  PagePolicy policy() const {
    // The first list holds the per-application folders (any depth) and the second the user's
    // folders (direct children only); the HTTP host and origin lists stay empty.
    return PagePolicy(PagePolicyConfig{{config, data}, {downloads, desktop, documents, pictures}, {}, {}});
  }
};

// Paths are compared after ".." and links are resolved, and the final part may be missing (c.txt).
// The folder test goes by whole path components, so "br.com.brivanta.desktop-other" does not count
// as under config. downloads / "" ends in a slash and names the folder itself, so it is refused.
TEST_F(FileLimit, Table) {
  const std::pair<fs::path, bool> cases[] = {
      // The per-application folders: the folder, its children, everything below.
      {config, true},
      {config / "settings.json", true},
      {config / "a/b/c.txt", true},  // need not exist yet
      {data / "drag-cache/x.docx", true},
      {config / "a/../settings.json", true},
      {config / "../other.json", false},
      {config / ".." / "br.com.brivanta.desktop.evil/x", false},
      {root / "config/br.com.brivanta.desktop-other/x", false},
      {root / "config", false},
      {config / "escape/secret.txt", false},                                   // a link inside leading out
      {config / "escape/config/br.com.brivanta.desktop/settings.json", true},  // ...and back in
      // The user's folders: direct children only.
      {downloads / "report.pdf", true},
      {downloads / "new.pdf", true},
      {desktop / "x.txt", true},
      {pictures / "p.png", true},
      {documents / "d.docx", true},
      {root / "elsewhere/docs/d.docx", true},  // where that link really leads
      {downloads, false},
      {downloads / "", false},
      {downloads / "sub/report.pdf", false},
      {downloads / "sub/../report.pdf", true},
      {downloads / "../secret.txt", false},
      {downloads / "../Downloads/../../../secret.txt", false},
      {downloads / "link-out", false},
      {downloads / "link-in", true},
      {root / "home", false},
      {root / "secret.txt", false},
      {"/etc/passwd", false},
      {"home/Downloads/report.pdf", false},  // relative
      {"", false},
  };
  PagePolicy p = policy();
  // Each case runs on the same policy, and a failure prints the path being checked.
  for (const auto& [path, allowed] : cases) EXPECT_EQ(p.allows_file(path), allowed) << path;
}

// resolve_file returns the canonical target for an allowed path and an empty result otherwise;
// allows_file agrees with it in the Table cases.
TEST_F(FileLimit, ResolvesToTheCanonicalPath) {
  PagePolicy p = policy();
  auto resolved = p.resolve_file(config / "a/../settings.json");
  ASSERT_TRUE(resolved);
  EXPECT_EQ(*resolved, fs::canonical(config / "settings.json"));
  // link-in resolves to the file it leads to, not to the link's own path.
  EXPECT_EQ(p.resolve_file(downloads / "link-in"), fs::canonical(downloads / "report.pdf"));
  // link-out's target lies outside the allowed folders, so nothing is returned.
  EXPECT_FALSE(p.resolve_file(downloads / "link-out"));
}

// The build's limits read the user's folders from user-dirs.dirs. A deleted standard folder is
// written there as "$HOME/"; such a folder, or one that holds the home folder, must not open
// the home folder's direct children (every dotfile, ~/.ssh, ~/.bashrc) to the page.
TEST(FileLimitUserDirs, AUserFolderThatIsOrHoldsTheHomeFolderIsLeftOut) {
  testing::TempDir tmp;
  const fs::path home = tmp.path() / "home";
  for (const auto& d : {home / ".config", home / "Baixados", home / ".ssh", tmp.path() / "Outra"})
    fs::create_directories(d);
  fs::create_directory_symlink(home, tmp.path() / "Outra/atalho-da-home");
  // Desktop names the home folder itself, Documents names "/", which holds it, and Pictures names
  // a link that resolves to it. Only Downloads is a real subfolder.
  std::ofstream(home / ".config/user-dirs.dirs") << "# written by xdg-user-dirs-update\n"
                                                    "XDG_DESKTOP_DIR=\"$HOME/\"\n"
                                                    "XDG_DOWNLOAD_DIR=\"$HOME/Baixados\"\n"
                                                    "XDG_DOCUMENTS_DIR=\"/\"\n"
                                                    "XDG_PICTURES_DIR=\"" +
                                                        (tmp.path() / "Outra/atalho-da-home").string() + "\"\n";
  testing::ScopedEnv home_env("HOME", home.string());
  testing::ScopedEnv config_env("XDG_CONFIG_HOME", (home / ".config").string());
  testing::ScopedEnv data_env("XDG_DATA_HOME", (home / ".local/share").string());
  // The policy is built only after the three variables are set, because its folders come from
  // HOME, XDG_CONFIG_HOME and user-dirs.dirs.
  const PagePolicy p = default_page_policy();

  const std::pair<fs::path, bool> cases[] = {
      {home / "Baixados/relatorio.pdf", true},  // a real user folder keeps working
      {home / ".bashrc", false},                // Desktop written as "$HOME/"
      {home / ".ssh", false},
      {home / ".profile", false},
      {tmp.path() / "Outra/atalho-da-home/.bashrc", false},  // Pictures: a link to the home folder
      {"/x.txt", false},                                     // Documents: "/" holds the home folder
      {home / ".config/autostart", false},
  };
  // home/.config/autostart is refused because only the application's own folder under
  // XDG_CONFIG_HOME is admitted, not its siblings.
  for (const auto& [path, allowed] : cases) EXPECT_EQ(p.allows_file(path), allowed) << path;
}

// ---- HTTP limit -----------------------------------------------------------------------------

PagePolicyConfig http_config(std::vector<std::string> origins = {}) {
  // The file folders are empty. Hosts mix exact names with "*." patterns, and origins stay empty
  // for a release-like policy.
  return PagePolicyConfig{
      {},
      {},
      {"graph.microsoft.com", "login.microsoftonline.com", "*.microsoftonline.com", "*.sharepoint.com",
       "*.microsoft.com", "api.brivanta.com.br", "brivanta.com.br", "www.brivanta.com.br"},
      std::move(origins)};
}

TEST(HttpLimit, Table) {
  const std::tuple<const char*, bool, bool> cases[] = {
      // url, allowed in a release build, allowed in a test build
      {"https://graph.microsoft.com/v1.0/me/drive", true, true},
      {"https://GRAPH.Microsoft.com/v1.0/me", true, true},
      {"https://graph.microsoft.com:443/v1.0/me", true, true},
      {"https://graph.microsoft.com.evil.com/v1.0/me", false, false},
      {"https://evil.com/?u=https://graph.microsoft.com", false, false},
      {"https://graph.microsoft.com@evil.com/", false, false},
      {"https://graph.microsoft.com:8443/v1.0/me", false, false},
      {"http://graph.microsoft.com/v1.0/me", false, false},
      {"https://login.microsoftonline.com/common/oauth2", true, true},
      {"https://autologon.microsoftonline.com/", true, true},
      {"https://contoso.sharepoint.com/sites/x/_api/web", true, true},
      {"https://contoso-my.a.sharepoint.com/", true, true},
      {"https://sharepoint.com/", false, false},  // subdomains only
      {"https://evilsharepoint.com/", false, false},
      {"https://x.sharepoint.com.evil.com/", false, false},
      {"https://api.brivanta.com.br/favorites", true, true},
      {"https://brivanta.com.br/latest.json", true, true},
      {"https://www.brivanta.com.br/", true, true},
      {"https://evil.brivanta.com.br/", false, false},
      {"https://contoso.office.com/", false, false},  // frames only, not the HTTP facility
      {"https://1.2.3.4/", false, false},
      {"https://graph.microsoft.com/v1.0/me#part", true, true},
      {"ftp://graph.microsoft.com/", false, false},
      {"graph.microsoft.com/v1.0/me", false, false},
      {"", false, false},
      {"http://localhost:17801/v1.0/me", false, true},
      {"http://LOCALHOST:17801/beta/me", false, true},
      {"http://127.0.0.1:17802/token", false, true},
      {"http://localhost:17802/v1.0/me", false, false},
      {"http://localhost/v1.0/me", false, false},
      {"https://localhost:17801/v1.0/me", false, false},
  };
  PagePolicy release(http_config());
  PagePolicy test(http_config({"http://localhost:17801", "http://127.0.0.1:17802"}));
  // Each URL is checked against both policies, so adding origins must not change any release
  // answer.
  for (auto [url, in_release, in_test] : cases) {
    EXPECT_EQ(release.allows_http(url), in_release) << url;
    EXPECT_EQ(test.allows_http(url), in_test) << url;
  }
}

// ---- Shell open -----------------------------------------------------------------------------

TEST(OpenLimit, Table) {
  // The rule accepts lower-case http, https, mailto and tel only, and the target must start with
  // the scheme itself. A leading space or an upper-case scheme fails.
  const std::pair<const char*, bool> cases[] = {
      {"https://contoso.sharepoint.com/sites/x", true},
      {"http://example.com", true},
      {"mailto:suporte@brivanta.com.br", true},
      {"tel:551130000000", true},
      {"tel:+551130000000", false},  // the rule wants a word character right after "tel:"
      {"https://a", false},          // the rule wants something after the first word character
      {"https://ab", true},
      {"HTTPS://example.com", false},
      {" https://example.com", false},
      {"https://", false},
      {"file:///home/user/report.pdf", false},
      {"/home/user/report.pdf", false},
      {"C:\\Users\\x\\report.pdf", false},
      {"javascript:alert(1)", false},
      {"ftp://example.com/file", false},
      {"", false},
  };
  // allows_open is static and needs no folders or hosts.
  for (auto [target, allowed] : cases) EXPECT_EQ(PagePolicy::allows_open(target), allowed) << target;
}

}  // namespace
}  // namespace brivanta::shell
