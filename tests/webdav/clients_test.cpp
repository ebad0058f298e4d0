// Real WebDAV and HTTP clients against the live drive server (HTTP/1.1 and HTTP/2), backed by the
// fake Graph. Each tool is a Debian package that scripts/setup installs: curl, nghttp2-client
// (nghttp, h2load), libxml2-utils (xmllint), rclone, cadaver, litmus.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <sstream>
#include <thread>

#include "testing/wait.h"
#include "webdav/server.h"
#include "webdav/webdav_test_support.h"

namespace brivanta::webdav {
namespace {

using namespace testing;
namespace fs = std::filesystem;

// Outcome of one tool run; when the tool could not be started, run returns a default ToolRun, so
// exit_code stays -1 and both streams are empty.
struct ToolRun {
  int exit_code = -1;
  std::string out;
  std::string err;
};

// One runtime, harness, server and temp directory serve the whole suite; only the fake's fixture
// is reloaded before each test and reset after it, so the harness state, clock and lock table
// carry over between tests.
class ClientsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    runtime_ = new Runtime(2, 2);
    harness_ = new StateHarness();
    std::promise<std::shared_ptr<net::LoopbackServer>> started;
    // The server starts inside a coroutine on the runtime; the promise hands it back, and get()
    // below blocks until it is listening, which also keeps the by-reference captures alive long
    // enough.
    runtime_->spawn([&]() -> asio::awaitable<void> {
      started.set_value(co_await start_webdav_server(*runtime_, *harness_->state, {}));
    });
    // Held through a static raw pointer so it is destroyed exactly where TearDownTestSuite deletes
    // it.
    server_ = new std::shared_ptr<net::LoopbackServer>(started.get_future().get());
    // The process id in the name keeps two runs of the suite on one machine out of each other's
    // files.
    dir_ = new fs::path(fs::temp_directory_path() / ("brivanta-dav-clients-" + std::to_string(::getpid())));
    fs::create_directories(*dir_);
  }
  static void TearDownTestSuite() {
    // The server stops before the runtime, and both go before the harness whose state the server
    // reads is deleted.
    EXPECT_TRUE(brivanta::testing::stops(**server_));
    runtime_->stop();
    fs::remove_all(*dir_);
    delete server_;
    delete harness_;
    delete runtime_;
    delete dir_;
  }
  void SetUp() override {
    h().fake.load_fixture(small_fixture());
    h().ready();
    h().clock->fetch_add(60'000);  // no LOCK of an earlier test hides a file any more
  }
  // Clears the faults and settings a test set, so none of them reaches the next test.
  void TearDown() override { h().fake.reset(); }

  static StateHarness& h() { return *harness_; }
  // Reads the port the server stored in the state when it started listening.
  static std::string base() { return "http://127.0.0.1:" + std::to_string(harness_->state->port.load()); }
  static fs::path dir() { return *dir_; }

  // Runs a client; fails the test when the tool is not installed.
  static ToolRun run(std::vector<std::string> argv, const char* package) {
    // Each tool gets 60 seconds; an error result means the process could not be run at all, while
    // a nonzero exit still arrives as a value.
    auto r = platform::system_process_runner().run(argv, std::chrono::seconds(60));
    if (!r) {
      ADD_FAILURE() << argv[0] << " is missing (Debian package " << package << "): " << r.error();
      return {};
    }
    return {r->exit_code, r->standard_output, r->standard_error};
  }
  // A file that was never written reads as an empty string, which the cadaver test relies on.
  static std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  static Runtime* runtime_;
  static StateHarness* harness_;
  static std::shared_ptr<net::LoopbackServer>* server_;
  static fs::path* dir_;
};

Runtime* ClientsTest::runtime_ = nullptr;
StateHarness* ClientsTest::harness_ = nullptr;
std::shared_ptr<net::LoopbackServer>* ClientsTest::server_ = nullptr;
fs::path* ClientsTest::dir_ = nullptr;

// Counts each line at most once: for "a 200 b 200 \nx" and the needle " 200 ", the result is 1.
size_t count_lines_with(const std::string& text, const std::string& needle) {
  size_t n = 0;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) n += line.find(needle) != std::string::npos;
  return n;
}

TEST_F(ClientsTest, CurlOverBothProtocols) {
  // Runs every check once per protocol; prior knowledge makes curl speak cleartext HTTP/2 without
  // an upgrade.
  for (const char* protocol : {"--http1.1", "--http2-prior-knowledge"}) {
    const std::string listing = (dir() / "listing.xml").string();
    // The body goes to the listing file and -w writes only the status and version to stdout, so
    // out is "207 1.1" or "207 2".
    ToolRun propfind = run({"curl", "-sS", protocol, "-X", "PROPFIND", "-H", "Depth: 1", "-o", listing, "-w",
                            "%{http_code} %{http_version}", base() + "/Brivanta/documentos/"},
                           "curl");
    EXPECT_EQ(propfind.exit_code, 0) << propfind.err;
    EXPECT_EQ(propfind.out, std::string("207 ") + (std::string(protocol) == "--http1.1" ? "1.1" : "2")) << protocol;
    EXPECT_EQ(xmllint_errors(read(listing)), "") << protocol;
    ToolRun names = run({"xmllint", "--xpath", "//*[local-name()='displayname']/text()", listing}, "libxml2-utils");
    // The Depth 1 listing starts with the collection itself, followed by its members in the
    // server's order.
    EXPECT_EQ(names.out, "Documentos\nRelatório final.XLSX\nnotas.txt\nProjeto.Alfa\nLEIAME\nMuitos\n") << protocol;

    ToolRun get = run({"curl", "-sS", protocol, base() + "/Brivanta/documentos/notas.txt"}, "curl");
    EXPECT_EQ(get.exit_code, 0) << get.err;
    EXPECT_EQ(get.out, NOTAS) << protocol;

    // Three requests on one HTTP/1.1 connection; for HTTP/2 see the nghttp and h2load test.
    if (std::string(protocol) == "--http1.1") {
      // Three URLs and three -o flags in one curl call share a connection: num_connects is 1 for
      // the first request and 0 after it. The paths /Brivanta/a and /x still answer 200 because
      // OPTIONS ignores its target.
      ToolRun reuse =
          run({"curl", "-sS", protocol, "-X", "OPTIONS", "-o", "/dev/null", "-o", "/dev/null", "-o", "/dev/null", "-w",
               "%{http_code}:%{num_connects} ", base() + "/Brivanta/", base() + "/Brivanta/a", base() + "/x"},
              "curl");
      EXPECT_EQ(reuse.out, "200:1 200:0 200:0 ");
    }

    // A body cut short upstream fails the download (18: partial file; 92: HTTP/2 stream error).
    h().fake.set_settings({{"contentRedirect", false}});
    h().fake.set_fault({{"path", "/v1.0/drives/*/content"}, {"cutAfter", 100}});
    ToolRun cut =
        run({"curl", "-sS", protocol, "-o", "/dev/null", base() + "/Brivanta/documentos/Relat%C3%B3rio%20final.XLSX"},
            "curl");
    EXPECT_EQ(cut.exit_code, std::string(protocol) == "--http1.1" ? 18 : 92) << cut.err;
    // Clears the cut so the next protocol's requests are served whole.
    h().fake.clear_faults();
  }
}

// -n discards the bodies and -s prints one line per request with its status, all on one
// connection; /Brivanta/nada gives the single 404.
TEST_F(ClientsTest, NghttpAndH2loadShareOneConnection) {
  ToolRun many = run({"nghttp", "-n", "-s", base() + "/Brivanta/documentos/notas.txt",
                      base() + "/Brivanta/documentos/LEIAME", base() + "/Brivanta/nada"},
                     "nghttp2-client");
  EXPECT_EQ(many.exit_code, 0) << many.err;
  EXPECT_EQ(count_lines_with(many.out, " 200 "), 2u) << many.out;
  EXPECT_EQ(count_lines_with(many.out, " 404 "), 1u) << many.out;

  // The pseudo-header override turns the request into a PROPFIND; -v prints the received headers,
  // where ":status: 207" appears.
  ToolRun propfind =
      run({"nghttp", "-v", "-H", ":method: PROPFIND", "-H", "depth: 0", base() + "/Brivanta/"}, "nghttp2-client");
  EXPECT_NE(propfind.out.find(":status: 207"), std::string::npos) << propfind.out;

  // 300 requests from one client with up to 10 concurrent streams, all multiplexed on one
  // connection.
  ToolRun load =
      run({"h2load", "-n", "300", "-c", "1", "-m", "10", base() + "/Brivanta/documentos/notas.txt"}, "nghttp2-client");
  EXPECT_NE(load.out.find("300 succeeded, 0 failed, 0 errored"), std::string::npos) << load.out;
  EXPECT_NE(load.out.find("300 2xx"), std::string::npos) << load.out;
}

TEST_F(ClientsTest, RcloneListsAndReads) {
  const std::string conf = (dir() / "rclone.conf").string();
  // The remote "briv" is defined through environment variables, and --config points into the temp
  // directory, so rclone reads no configuration from outside the test.
  auto rclone = [&](std::vector<std::string> args) {
    std::vector<std::string> argv = {"env",
                                     "RCLONE_CONFIG_BRIV_TYPE=webdav",
                                     "RCLONE_CONFIG_BRIV_URL=" + base() + "/Brivanta",
                                     "RCLONE_CONFIG_BRIV_VENDOR=other",
                                     "rclone",
                                     "--config",
                                     conf};
    argv.insert(argv.end(), args.begin(), args.end());
    return run(argv, "rclone");
  };
  ToolRun root = rclone({"lsjson", "briv:"});
  ASSERT_EQ(root.exit_code, 0) << root.err;
  auto libs = nlohmann::json::parse(root.out);
  ASSERT_EQ(libs.size(), 2u);
  EXPECT_EQ(libs[0]["Name"], "area 1");
  EXPECT_EQ(libs[1]["Name"], "documentos");
  EXPECT_TRUE(libs[1]["IsDir"]);

  ToolRun docs = rclone({"lsjson", "briv:documentos"});
  ASSERT_EQ(docs.exit_code, 0) << docs.err;
  std::map<std::string, nlohmann::json> by_name;
  // Keyed by name so the checks do not depend on listing order; duplicate names would collapse and
  // fail the size check of 5.
  for (const auto& e : nlohmann::json::parse(docs.out)) by_name[e["Name"]] = e;
  ASSERT_EQ(by_name.size(), 5u) << docs.out;
  EXPECT_EQ(by_name["Relatório final.XLSX"]["Size"], 1234);
  EXPECT_EQ(by_name["Relatório final.XLSX"]["ModTime"], "2025-11-03T14:07:09Z");
  EXPECT_EQ(by_name["notas.txt"]["Size"], NOTAS.size());
  EXPECT_EQ(by_name["notas.txt"]["ModTime"], "2024-03-05T10:20:30Z");
  EXPECT_TRUE(by_name["Projeto.Alfa"]["IsDir"]);

  ToolRun nested = rclone({"lsjson", "briv:documentos/Projeto.Alfa"});
  ASSERT_EQ(nested.exit_code, 0) << nested.err;
  EXPECT_EQ(nlohmann::json::parse(nested.out).at(0).at("Name"), "a&b <c>.pdf");
  ToolRun cat = rclone({"cat", "briv:documentos/notas.txt"});
  EXPECT_EQ(cat.exit_code, 0) << cat.err;
  EXPECT_EQ(cat.out, NOTAS);
  const std::string copy = (dir() / "copia.xlsx").string();
  ToolRun copied = rclone({"copyto", "briv:documentos/Relatório final.XLSX", copy});
  EXPECT_EQ(copied.exit_code, 0) << copied.err;
  ToolRun sum = run({"sha256sum", copy}, "coreutils");
  // sha256sum prints 64 hex characters before the file name, and these are compared with the hash
  // the fake keeps for the item.
  EXPECT_EQ(sum.out.substr(0, 64),
            h().fake.item(DOCS_ID, "/Relatório final.XLSX").at("content").at("sha256").get<std::string>());
}

TEST_F(ClientsTest, CadaverListsGetsAndLocks) {
  const fs::path got = dir() / "notas.out";
  const fs::path after_lock = dir() / "notas-after-lock.out";
  const fs::path rc = dir() / "cadaver.rc";
  // The script lists, fetches notas.txt, locks it, fetches it again, and then tries a put that the
  // read-only server refuses with 405.
  std::ofstream(rc) << "ls\ncd documentos\nls\nget notas.txt " << got.string() << "\nlock notas.txt\nget notas.txt "
                    << after_lock.string() << "\nput " << rc.string() << " novo.txt\nquit\n";
  ToolRun c = run({"cadaver", "-r", rc.string(), base() + "/Brivanta/"}, "cadaver");
  EXPECT_NE(c.out.find("Coll:   documentos"), std::string::npos) << c.out;
  EXPECT_NE(c.out.find("Coll:   area 1"), std::string::npos) << c.out;
  EXPECT_NE(c.out.find("Relatório final.XLSX               1234"), std::string::npos) << c.out;
  EXPECT_NE(c.out.find("Locking `notas.txt': succeeded."), std::string::npos) << c.out;
  EXPECT_NE(c.out.find("405 Method Not Allowed"), std::string::npos) << c.out;
  EXPECT_EQ(read(got), NOTAS);
  // Once the LOCK has hidden the file, the second get writes nothing, so read returns an empty
  // string.
  EXPECT_EQ(read(after_lock), "") << "a freshly LOCKed file is hidden";
}

TEST_F(ClientsTest, LitmusReadTestsPassAndWritesAreRefused) {
  // Each litmus suite runs on its own inside the temp directory (env -C), so any files it writes
  // land there; each one must pass init and be refused some write.
  for (const char* suite : {"basic", "copymove", "props", "locks", "http"}) {
    ToolRun l =
        run({"env", "-C", dir().string(), "TESTS=" + std::string(suite), "litmus", base() + "/Brivanta/documentos/"},
            "litmus");
    EXPECT_NE(l.out.find("init.................. pass"), std::string::npos) << suite << "\n" << l.out;
    EXPECT_NE(l.out.find("405 Method Not Allowed"), std::string::npos) << suite << "\n" << l.out;
  }
  // After all the refused writes and locks, the server must still answer.
  ToolRun healthy =
      run({"curl", "-sS", "-X", "OPTIONS", "-o", "/dev/null", "-w", "%{http_code}", base() + "/Brivanta/"}, "curl");
  EXPECT_EQ(healthy.out, "200");
}

}  // namespace
}  // namespace brivanta::webdav
