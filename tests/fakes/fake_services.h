// GoogleTest helper for the fake Microsoft 365 services (tests/fakes/).
//
// FakeServices starts `node <fakes dir>/server.mjs --port 0 --watch-stdin`,
// reads the base addresses from its first line and stops the process when
// destroyed. The fakes folder comes from the compile definition
// BRIVANTA_FAKES_DIR or, without it, from the environment variable of the
// same name; the node binary is "node" on PATH unless BRIVANTA_NODE names one.
//
//   class UploadTest : public brivanta::fakes::FakeServicesTest {};
//   TEST_F(UploadTest, Conflict) {
//     fake().set_fault({{"method", "PUT"}, {"path", "/v1.0/drives/*"}, {"status", 409}});
//     ... run the code under test against fake().graph_root() ...
//     auto log = fake().request_log();
//   }
//
// Link with libcurl (and GoogleTest); needs nlohmann-json.

#pragma once

#include <curl/curl.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace brivanta::fakes {

// The fake tenant's Documents library (the drive most tests upload to and read from).
inline const std::string DOCS_DRIVE = "b!BCZxLHATl0Sh9UJlc_2oCsNEIi0aJepJk6g54cOgYP5v0t1kFq8wSbJ3XmN4aRyT";

struct HttpResponse {
  long status = 0;  // 0 when no response arrived
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;  // names in lower case
  std::string error;                                         // transport error text

  // The first header of that name (given in lower case), or "".
  std::string header(std::string_view name) const {
    for (const auto& [k, v] : headers)
      if (k == name) return v;
    return {};
  }
  nlohmann::json json() const { return nlohmann::json::parse(body); }
};

namespace detail {

inline void curl_init_once() {
  static const bool done = [] {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    return true;
  }();
  (void)done;
}

inline size_t on_body(char* data, size_t size, size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

inline size_t on_header(char* data, size_t size, size_t count, void* user) {
  std::string_view line(data, size * count);
  auto colon = line.find(':');
  if (colon != std::string_view::npos) {
    std::string name(line.substr(0, colon));
    for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    auto value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == '\r' || value.back() == '\n' || value.back() == ' '))
      value.remove_suffix(1);
    static_cast<HttpResponse*>(user)->headers.emplace_back(std::move(name), std::string(value));
  } else if (line.rfind("HTTP/", 0) == 0) {
    static_cast<HttpResponse*>(user)->headers.clear();  // a new response (after 100 Continue)
  }
  return size * count;
}

}  // namespace detail

// One plain HTTP request without redirects; headers as "Name: value".
inline HttpResponse http_request(const std::string& method, const std::string& url, const std::string& body = {},
                                 const std::vector<std::string>& headers = {}) {
  detail::curl_init_once();
  HttpResponse out;
  CURL* curl = curl_easy_init();
  if (!curl) {
    out.error = "curl_easy_init failed";
    return out;
  }
  curl_slist* list = nullptr;
  for (const auto& h : headers) list = curl_slist_append(list, h.c_str());
  list = curl_slist_append(list, "Expect:");
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 60L);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &detail::on_body);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &out.body);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &detail::on_header);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &out);
  if (method == "HEAD") {
    curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
  } else if (method != "GET" || !body.empty()) {
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  }
  CURLcode rc = curl_easy_perform(curl);
  if (rc == CURLE_OK) {
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &out.status);
  } else {
    out.error = curl_easy_strerror(rc);
  }
  curl_slist_free_all(list);
  curl_easy_cleanup(curl);
  return out;
}

class FakeServices {
 public:
  static constexpr std::string_view kAccessToken = "fake-access-token";  // accepted by the default fixture

  struct Options {
    std::string fixture_path;             // start-up fixture (JSON file); empty: the default one
    std::vector<std::string> extra_args;  // passed to server.mjs
    std::chrono::milliseconds start_timeout{10000};
  };

  FakeServices() : FakeServices(Options{}) {}

  explicit FakeServices(const Options& options) {
    std::vector<std::string> args = {node_binary(), server_path(), "--port", "0", "--watch-stdin"};
    if (!options.fixture_path.empty()) {
      args.emplace_back("--fixture");
      args.push_back(options.fixture_path);
    }
    args.insert(args.end(), options.extra_args.begin(), options.extra_args.end());
    start(args, options.start_timeout);
  }

  FakeServices(const FakeServices&) = delete;
  FakeServices& operator=(const FakeServices&) = delete;

  ~FakeServices() { stop(); }

  // One instance per test program, started on first use and stopped at exit.
  static FakeServices& shared() {
    static FakeServices instance;
    return instance;
  }

  const std::string& api_base() const { return api_base_; }  // http://localhost:PORT
  const std::string& alt_base() const { return alt_base_; }  // http://127.0.0.1:PORT2
  int api_port() const { return api_port_; }
  int alt_port() const { return alt_port_; }
  pid_t pid() const { return pid_; }
  std::string graph_root() const { return api_base_ + "/v1.0"; }
  std::string beta_root() const { return api_base_ + "/beta"; }
  std::string authority(std::string_view tenant = "common") const { return api_base_ + "/" + std::string(tenant); }
  std::string bearer_header() const { return "Authorization: Bearer " + std::string(kAccessToken); }

  // Fresh tenant, settings and tokens; no faults, sessions or log entries.
  void reset() { admin("POST", "reset"); }
  // Replaces the tenant with this fixture (and resets everything else).
  void load_fixture(const nlohmann::json& fixture) { admin("POST", "fixture", fixture); }
  // Adds a fault (fields in README.md); returns its id.
  std::string set_fault(const nlohmann::json& fault) {
    return admin("POST", "faults", fault).at("id").get<std::string>();
  }
  void remove_fault(const std::string& id) { admin("DELETE", "faults/" + id); }
  void clear_faults() { admin("DELETE", "faults"); }
  void set_settings(const nlohmann::json& patch) { admin("POST", "settings", patch); }
  // From now on every token issued so far is refused.
  void revoke_tokens() { admin("POST", "tokens/revoke", nlohmann::json::object()); }
  // Entries after `since`: seq, server, method, target, path, headers,
  // rawHeaders, bodySize, bodySha256, bodyText, status, outcome, fault, violations.
  nlohmann::json request_log(unsigned long long since = 0) const {
    return admin("GET", "log?since=" + std::to_string(since));
  }
  void clear_log() { admin("DELETE", "log"); }
  nlohmann::json violations() const { return admin("GET", "violations"); }
  // {"access_token", "expires_in"[, "refresh_token" when "client_id" is given]}.
  nlohmann::json mint_token(const nlohmann::json& options = nlohmann::json::object()) {
    return admin("POST", "tokens", options);
  }
  nlohmann::json tenant() const { return admin("GET", "tenant"); }
  // {"item", "path", "content": {"kind", "size", "sha256"}} of the item at `path` in the drive.
  nlohmann::json item(const std::string& drive_id, const std::string& path) const {
    return admin("GET", "item?drive=" + escape(drive_id) + "&path=" + escape(path));
  }
  nlohmann::json maker() const { return admin("GET", "maker"); }
  void set_update_feed(const nlohmann::json& override_fields) { admin("POST", "update", override_fields); }

  // Any admin call; throws std::runtime_error unless it answers 2xx.
  nlohmann::json admin(const std::string& method, const std::string& path, const nlohmann::json& body = nullptr) const {
    std::vector<std::string> headers;
    std::string text;
    if (!body.is_null()) {
      headers.emplace_back("Content-Type: application/json");
      text = body.dump();
    }
    HttpResponse r = http_request(method, api_base_ + "/__admin/" + path, text, headers);
    if (r.status < 200 || r.status > 299) {
      throw std::runtime_error("fake services admin " + method + " " + path + ": " +
                               (r.status ? std::to_string(r.status) + " " + r.body : r.error));
    }
    return r.body.empty() ? nlohmann::json() : r.json();
  }

 private:
  static std::string node_binary() {
    const char* node = std::getenv("BRIVANTA_NODE");
    return node && *node ? node : "node";
  }

  static std::string server_path() {
#ifdef BRIVANTA_FAKES_DIR
    std::string dir = BRIVANTA_FAKES_DIR;
#else
    const char* env = std::getenv("BRIVANTA_FAKES_DIR");
    if (!env || !*env) throw std::runtime_error("BRIVANTA_FAKES_DIR is not set (compile definition or environment)");
    std::string dir = env;
#endif
    return dir + "/server.mjs";
  }

  static std::string escape(const std::string& s) {
    detail::curl_init_once();
    char* e = curl_easy_escape(nullptr, s.c_str(), static_cast<int>(s.size()));
    std::string out = e ? e : "";
    curl_free(e);
    return out;
  }

  void start(const std::vector<std::string>& args, std::chrono::milliseconds timeout) {
    int in[2];
    int out[2];
    if (pipe2(in, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    if (pipe2(out, O_CLOEXEC) != 0) {
      close(in[0]);
      close(in[1]);
      throw std::runtime_error("pipe failed");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int rc = posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    stdin_fd_ = in[1];
    stdout_fd_ = out[0];
    if (rc != 0) {
      pid_ = -1;
      stop();
      throw std::runtime_error("cannot start " + args[0] + ": " + std::strerror(rc));
    }
    std::string line;
    if (!read_line(line, timeout)) {
      stop();
      throw std::runtime_error("the fake services did not report their addresses");
    }
    auto info = nlohmann::json::parse(line);
    api_base_ = info.at("api").get<std::string>();
    alt_base_ = info.at("alt").get<std::string>();
    api_port_ = info.at("ports").at("api").get<int>();
    alt_port_ = info.at("ports").at("alt").get<int>();
  }

  bool read_line(std::string& line, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    char c;
    while (true) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd p{stdout_fd_, POLLIN, 0};
      int n = poll(&p, 1, static_cast<int>(left.count()));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      ssize_t got = read(stdout_fd_, &c, 1);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;
      if (c == '\n') return true;
      line.push_back(c);
    }
  }

  void stop() {
    // Closing its standard input ends the server (--watch-stdin); signals
    // follow if it does not go in time.
    if (stdin_fd_ >= 0) close(stdin_fd_);
    stdin_fd_ = -1;
    if (pid_ > 0) {
      bool gone = wait_exit(std::chrono::milliseconds(2000));
      if (!gone) {
        kill(pid_, SIGTERM);
        gone = wait_exit(std::chrono::milliseconds(1000));
      }
      if (!gone) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
      }
      pid_ = -1;
    }
    if (stdout_fd_ >= 0) close(stdout_fd_);
    stdout_fd_ = -1;
  }

  bool wait_exit(std::chrono::milliseconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      pid_t r = waitpid(pid_, nullptr, WNOHANG);
      if (r == pid_ || (r < 0 && errno == ECHILD)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  pid_t pid_ = -1;
  int stdin_fd_ = -1;
  int stdout_fd_ = -1;
  std::string api_base_;
  std::string alt_base_;
  int api_port_ = 0;
  int alt_port_ = 0;
};

// Test fixture: the shared fake services, reset before every test.
class FakeServicesTest : public ::testing::Test {
 protected:
  static FakeServices& fake() { return FakeServices::shared(); }
  void SetUp() override { fake().reset(); }
};

}  // namespace brivanta::fakes
