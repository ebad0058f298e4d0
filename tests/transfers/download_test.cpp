#include "transfers/download.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include "brivanta/build_config.h"
#include "testing/wait.h"
#include "transfers/transfer_fixture.h"

namespace brivanta::transfers {
namespace {

using namespace std::chrono_literals;
using namespace test::common_names;

const DownloadHostPolicy RELEASE = release_download_hosts("https://graph.microsoft.com/v1.0", "brivanta.com.br");

TEST(DownloadAllowListTest, ReleaseHosts) {
  struct Case {
    std::string url;
    DownloadUrlCheck expected;
  };
  using enum DownloadUrlCheck;
  const std::vector<Case> cases = {
      {"https://graph.microsoft.com/v1.0/drives/x/items/y/content", Allowed},
      {"https://GRAPH.Microsoft.COM/x", Allowed},
      {"HTTPS://graph.microsoft.com/x", Allowed},
      {"https://contoso.sharepoint.com/_layouts/15/download.aspx?UniqueId=1&tempauth=t", Allowed},
      {"https://contoso-my.sharepoint.com:443/personal/a/x", Allowed},
      {"https://a.b.sharepointonline.com/x", Allowed},
      {"https://public.am3pap006.files.1drv.com/y4m", Allowed},
      {"https://x.svc.ms/transform", Allowed},
      {"https://www.office.com/x", Allowed},
      {"https://outlook.office365.com/x", Allowed},
      {"https://download.microsoft.com/x", Allowed},
      {"https://onedrive.live.com/download", Allowed},
      {"https://brivanta.com.br/downloads/x", Allowed},
      {"https://downloads.brivanta.com.br/x", Allowed},
      {"  https://graph.microsoft.com/x\t", Allowed},      // surrounding blanks dropped
      {"https://user@contoso.sharepoint.com/x", Allowed},  // user information is not looked at here
      // A parent domain itself, or the same letters without the dot, does not pass.
      {"https://sharepoint.com/x", HostNotAllowed},
      {"https://evilsharepoint.com/x", HostNotAllowed},
      {"https://microsoft.com/x", HostNotAllowed},
      {"https://sharepoint.com.evil.example/x", HostNotAllowed},
      {"https://graph.microsoft.com.evil.example/x", HostNotAllowed},
      {"https://evil.example/?h=graph.microsoft.com", HostNotAllowed},
      {"https://graph%2Emicrosoft.com/x", HostNotAllowed},
      {"https://contoso.sharepoint.com./x", HostNotAllowed},
      // IP addresses never pass.
      {"https://13.107.42.14/x", HostNotAllowed},
      {"https://[2603:1006::1]/x", HostNotAllowed},
      {"https://10.0.0.1.sharepoint.com/x", Invalid},  // read differently by URL parsers: refused
      {"https://x.sharepoint.com.127/x", HostNotAllowed},
      {"https://0x7f.1/x", HostNotAllowed},
      // Scheme and form.
      {"http://graph.microsoft.com/x", NotHttps},
      {"ftp://graph.microsoft.com/x", NotHttps},
      {"file:///etc/passwd", NotHttps},
      {"https:graph.microsoft.com", HostNotAllowed},
      {"graph.microsoft.com/x", Invalid},
      {"https://graph.microsoft.com\\@evil.example/", Invalid},
      {"https://exa mple.com/", Invalid},
      {"", Invalid},
  };
  for (const auto& c : cases) EXPECT_EQ(check_download_url(RELEASE, c.url), c.expected) << c.url;
  const DownloadHostPolicy exact{{"files.example"}, {"example.org"}, {}};
  EXPECT_TRUE(download_host_allowed(exact, "files.example"));
  EXPECT_FALSE(download_host_allowed(exact, "a.files.example"));  // an exact host has no sub-domains
  EXPECT_TRUE(download_host_allowed(exact, "a.b.example.org"));
  EXPECT_FALSE(download_host_allowed(exact, "example.org"));
  EXPECT_FALSE(download_host_allowed(exact, ""));
}

TEST(DownloadAllowListTest, ExtraOriginsPassWhole) {
  DownloadHostPolicy p = RELEASE;
  p.extra_origins = {"http://localhost:17801", "http://127.0.0.1:17802"};
  EXPECT_EQ(check_download_url(p, "http://localhost:17801/a"), DownloadUrlCheck::Allowed);
  EXPECT_EQ(check_download_url(p, "http://LOCALHOST:17801/a"), DownloadUrlCheck::Allowed);
  EXPECT_EQ(check_download_url(p, "http://127.0.0.1:17802/a?tempauth=x"), DownloadUrlCheck::Allowed);
  EXPECT_EQ(check_download_url(p, "http://localhost:17802/a"), DownloadUrlCheck::NotHttps);  // another port
  EXPECT_EQ(check_download_url(p, "https://127.0.0.1:17802/a"), DownloadUrlCheck::HostNotAllowed);
}

TEST(DownloadAllowListTest, ThisBuildsList) {
  const DownloadHostPolicy p = build_download_hosts();
  EXPECT_EQ(p.parent_domains, RELEASE.parent_domains);
  EXPECT_TRUE(std::find(p.exact_hosts.begin(), p.exact_hosts.end(), "brivanta.com.br") != p.exact_hosts.end());
  if constexpr (build::TEST_ENDPOINTS) {
    EXPECT_EQ(p.extra_origins, (std::vector<std::string>{"http://localhost:17801", "http://127.0.0.1:17802"}));
  } else {
    EXPECT_TRUE(p.extra_origins.empty());
    EXPECT_EQ(p.exact_hosts, RELEASE.exact_hosts);
  }
}

class DownloadTest : public test::TransferTest {
 protected:
  std::string download_address(const std::string& path) {
    auto r = fakes::http_request(
        "GET", fake().graph_root() + "/drives/" + DRIVE + "/root:" + path + "?$select=@microsoft.graph.downloadUrl", {},
        {fake().bearer_header()});
    return r.json().at("@microsoft.graph.downloadUrl").get<std::string>();
  }
  std::expected<DownloadToPathResult, std::string> download(const std::string& url, const fs::path& target,
                                                            std::optional<TransferServices> s = std::nullopt) {
    return run(download_url_to_path(runtime, url, target.string(), s ? *s : services()));
  }
};

TEST_F(DownloadTest, ReplacesTheTargetAndMarksIt) {
  const fs::path target = tmp.path() / "Downloads" / "new" / "Plano.docx";  // missing folders are made
  test::write_file(target, "old content");
  const std::string url = download_address("/Plano.docx");
  auto r = download(url, target);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(to_json(*r).dump(), json({{"path", target.string()}, {"size_bytes", 49152}}).dump());
  EXPECT_EQ(test::sha256_hex(test::read_file(target)), content_sha("/Plano.docx"));
  EXPECT_FALSE(fs::exists(target.string() + ".part"));
  for (const auto& e : requests()) {
    if (e["server"] == "alt") {
      EXPECT_FALSE(e["headers"].contains("authorization"));
    }
  }
  const auto marks = marker.marks();
  ASSERT_EQ(marks.size(), 1u);
  EXPECT_EQ(marks[0].first, target);
  EXPECT_EQ(marks[0].second.find('?'), std::string::npos) << "the address's credentials stay out of the mark";
  EXPECT_TRUE(url.starts_with(marks[0].second));
}

// The downloaded file is the user's own: it gets the mode any new file of the user gets.
TEST_F(DownloadTest, TheFileGetsANewFilesModeUnderTheUmask) {
  struct Case {
    mode_t umask;
    fs::perms expected;
  };
  using enum fs::perms;
  const std::vector<Case> cases = {
      {022, owner_read | owner_write | group_read | others_read},
      {002, owner_read | owner_write | group_read | group_write | others_read},
      {077, owner_read | owner_write},
  };
  for (const auto& c : cases) {
    const fs::path target = tmp.path() / ("notas-" + std::to_string(c.umask) + ".txt");
    const std::string url = download_address("/notas.txt");
    const mode_t before = ::umask(c.umask);
    auto r = download(url, target);
    ::umask(before);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(fs::status(target).permissions(), c.expected) << "umask " << std::oct << c.umask;
  }
}

TEST_F(DownloadTest, ChecksComeFirst) {
  const fs::path target = tmp.path() / "x" / "a.txt";
  struct Case {
    std::string url;
    std::string path;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"   ", "  ", "URL de download vazia."},
      {"\xC2\xA0", target.string(), "URL de download vazia."},  // a no-break space is blank too
      {"https://graph.microsoft.com/x", " \t", "Caminho de destino vazio."},
      {"not a url", target.string(), "URL inválida."},
      {"http://graph.microsoft.com/x", target.string(), "Apenas download via https é permitido."},
      {"https://evil.example/x", target.string(), "Host de download não permitido."},
      {"https://[::1]/x", target.string(), "Host de download não permitido."},
  };
  for (const auto& c : cases) {
    auto r = download(c.url, c.path);
    ASSERT_FALSE(r) << c.url;
    EXPECT_EQ(r.error(), c.error) << c.url;
  }
  EXPECT_FALSE(fs::exists(target.parent_path()));
  EXPECT_TRUE(requests().empty());
}

TEST_F(DownloadTest, EveryRedirectHopIsChecked) {
  const std::string url = download_address("/notas.txt");
  const std::string start = fake().api_base() + "/go/notas";
  fake().set_fault({{"server", "api"}, {"path", "/go/notas"}, {"status", 302}, {"headers", {{"location", url}}}});
  const fs::path target = tmp.path() / "notas.txt";

  // The alt host is not on this list: the hop is refused, nothing is written.
  TransferServices only_api = services();
  only_api.download_hosts.extra_origins = {fake().api_base()};
  auto refused = download(start, target, only_api);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Falha ao iniciar download: redirect to an address that is not allowed");
  EXPECT_FALSE(fs::exists(target.string() + ".part"));
  EXPECT_FALSE(fs::exists(target));

  auto followed = download(start, target);
  ASSERT_TRUE(followed) << followed.error();
  EXPECT_EQ(test::read_file(target), "Reunião às 10h com o time de contratos.\n");
}

TEST_F(DownloadTest, OnlyA2xxAnswerBecomesTheFile) {
  const fs::path target = tmp.path() / "a.bin";
  test::write_file(target, "keep me");
  struct Case {
    json fault;
    std::string error;
  };
  const std::vector<Case> cases = {
      {{{"status", 404}}, "Download falhou: 404 Not Found"},
      {{{"status", 503}}, "Download falhou: 503 Service Unavailable"},
      {{{"status", 302}}, "Download falhou: 302 Found"},  // a final redirect without an address
      {{{"status", 204}}, ""},                            // 2xx: an empty file
  };
  const std::string url = download_address("/foto.jpg");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault.dump());
    json f = c.fault;
    f["server"] = "alt";
    f["times"] = 1;
    fake().set_fault(f);
    auto r = download(url, target);
    if (c.error.empty()) {
      ASSERT_TRUE(r) << r.error();
      EXPECT_EQ(test::read_file(target), "");
    } else {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error(), c.error);
      EXPECT_EQ(test::read_file(target), "keep me");
      EXPECT_FALSE(fs::exists(target.string() + ".part"));
    }
  }
}

TEST_F(DownloadTest, ACutBodyNeverBecomesTheFile) {
  const fs::path target = tmp.path() / "foto.jpg";
  test::write_file(target, "previous");
  const std::string url = download_address("/foto.jpg");
  fake().set_fault({{"server", "alt"}, {"cutAfter", 50'000}, {"times", 1}});
  auto cut = download(url, target);
  ASSERT_FALSE(cut);
  EXPECT_TRUE(cut.error().starts_with("Falha ao baixar dados: ")) << cut.error();
  EXPECT_EQ(cut.error().find("http"), std::string::npos);
  EXPECT_EQ(test::read_file(target), "previous");
  EXPECT_EQ(fs::file_size(target.string() + ".part"), 50'000u);  // left, under its temporary name

  // The next attempt removes the stale part file, also when it gets nothing; then one completes.
  fake().set_fault({{"server", "alt"}, {"status", 404}, {"times", 1}});
  EXPECT_EQ(download(url, target).error(), "Download falhou: 404 Not Found");
  EXPECT_FALSE(fs::exists(target.string() + ".part"));
  auto again = download(url, target);
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(fs::file_size(target), 204'800u);
  EXPECT_FALSE(fs::exists(target.string() + ".part"));
}

TEST_F(DownloadTest, DownloadsToOneTargetTakeTurns) {
  const fs::path target = tmp.path() / "Plano.docx";
  const std::string url = download_address("/Plano.docx");  // 49,152 bytes
  auto alt_requests = [&] {
    size_t n = 0;
    for (const auto& e : requests()) n += e["server"] == "alt";
    return n;
  };
  auto start = [&](const fs::path& path) {
    return asio::co_spawn(runtime.executor(), download_url_to_path(runtime, url, path.string(), services()),
                          asio::use_future);
  };
  // The first download's body comes slowly (3 s) and whole; the second's, once it goes out,
  // breaks off half way.
  fake().set_fault({{"server", "alt"}, {"bytesPerSecond", 16384}, {"times", 1}});
  fake().set_fault({{"server", "alt"}, {"cutAfter", 24'576}, {"times", 1}});
  auto first = start(target);
  ASSERT_TRUE(testing::wait_until([&] { return alt_requests() == 1; }, 30s));
  auto second = start(tmp.path() / "." / "Plano.docx");  // the same file, spelt otherwise

  auto a = first.get();
  ASSERT_TRUE(a) << a.error();
  EXPECT_EQ(to_json(*a).dump(), json({{"path", target.string()}, {"size_bytes", 49152}}).dump());
  auto b = second.get();
  ASSERT_FALSE(b);
  EXPECT_TRUE(b.error().starts_with("Falha ao baixar dados: ")) << b.error();
  // The target holds the first download's bytes; the second's half stays under the part name.
  EXPECT_EQ(test::sha256_hex(test::read_file(target)), content_sha("/Plano.docx"));
  EXPECT_EQ(fs::file_size(target.string() + ".part"), 24'576u);
}

TEST_F(DownloadTest, ATargetThatIsAFolderStays) {
  const fs::path target = tmp.path() / "pasta";
  fs::create_directories(target / "inside");
  auto r = download(download_address("/notas.txt"), target);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().starts_with("Falha ao substituir arquivo existente: ")) << r.error();
  EXPECT_TRUE(fs::exists(target / "inside"));
}

TEST_F(DownloadTest, StreamsWithBoundedMemory) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's own allocations blur the measurement";
#endif
  rusage before{};
  getrusage(RUSAGE_SELF, &before);
  const fs::path target = tmp.path() / "video.mp4";
  auto r = download(download_address("/Grandes/video-grande.mp4"), target);
  ASSERT_TRUE(r) << r.error();
  rusage after{};
  getrusage(RUSAGE_SELF, &after);
  EXPECT_EQ(fs::file_size(target), 64u << 20);
  EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 32 * 1024) << "KiB of peak growth for a 64 MiB body";
}

}  // namespace
}  // namespace brivanta::transfers
