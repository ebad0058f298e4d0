// GoogleTest helper for the fake Microsoft 365 services (tests/fakes/).
//
// FakeServices starts `node <fakes dir>/server.mjs --port 0 --watch-stdin`,
// reads the base addresses from its first line and stops the process when
// destroyed. The fakes folder comes from the compile definition
// BRIVANTA_FAKES_DIR or, without it, from the environment variable of the
// same name; the node binary is "node" on PATH unless BRIVANTA_NODE names one.
//
// FakeServices::shared() is one instance per test program. Where a pool folder
// is named (environment variable BRIVANTA_FAKES_POOL_DIR; ctest sets it),
// it comes from the pool: the folder's slots each have one server, shared in
// turn by the programs that take the slot (a lock held for the program's life),
// reset when taken, and leaving by itself some seconds after the last program
// let it go. So a run of many short test programs starts few servers, and a
// stopped run leaves none behind for long.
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
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "testing/wait.h"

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
  // Slots in a pool: more than the test programs that run at once.
  static constexpr int kPoolSlots = 8;
  // How long a pooled server waits for the next program of its slot.
  static constexpr int kPoolIdleSeconds = 10;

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

  ~FakeServices() {
    stop();
    if (lease_fd_ >= 0) close(lease_fd_);
    if (slot_fd_ >= 0) close(slot_fd_);
  }

  // One instance per test program, taken on first use: a pooled server when
  // there is a pool with a free slot, else one of the program's own.
  static FakeServices& shared() {
    static const std::unique_ptr<FakeServices> instance = [] {
      const std::string dir = pool_dir();
      std::unique_ptr<FakeServices> pooled = dir.empty() ? nullptr : from_pool(dir);
      return pooled ? std::move(pooled) : std::make_unique<FakeServices>();
    }();
    return *instance;
  }

  // The server of the first free slot of the pool folder `dir` (started there
  // if the slot has none that answers, to leave after `idle_seconds` without a
  // holder), reset; null when every slot is taken.
  static std::unique_ptr<FakeServices> from_pool(const std::string& dir, int idle_seconds = kPoolIdleSeconds) {
    std::unique_ptr<FakeServices> fake(new FakeServices(Pooled{}));
    if (!fake->take_pool_slot(dir, idle_seconds)) return nullptr;
    return fake;
  }

  const std::string& api_base() const { return api_base_; }  // http://localhost:PORT
  const std::string& alt_base() const { return alt_base_; }  // http://127.0.0.1:PORT2
  int api_port() const { return api_port_; }
  int alt_port() const { return alt_port_; }
  pid_t pid() const { return pid_ > 0 ? pid_ : pooled_pid_; }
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
  struct Pooled {};
  explicit FakeServices(Pooled) {}

  static std::string pool_dir() {
    const char* env = std::getenv("BRIVANTA_FAKES_POOL_DIR");
    return env ? env : "";
  }

  // Takes the first free slot and its server (started there if it has none
  // that answers); false when every slot is taken.
  bool take_pool_slot(const std::string& dir, int idle_seconds) {
    if (mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) {
      throw std::runtime_error("cannot make the fake services' pool folder " + dir + ": " + std::strerror(errno));
    }
    const auto timeout = Options{}.start_timeout;
    for (int slot = 0; slot < kPoolSlots; ++slot) {
      const std::string base = dir + "/slot-" + std::to_string(slot);
      int fd = open((base + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
      if (fd < 0) throw std::runtime_error("cannot open " + base + ".lock: " + std::strerror(errno));
      if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        continue;
      }
      slot_fd_ = fd;
      if (hold_pooled(base + ".out", timeout)) {
        reset();  // what the slot's last program left
        return true;
      }
      start_pooled(base, idle_seconds, timeout);
      if (!hold_pooled(base + ".out", timeout)) {
        throw std::runtime_error("the fake services started in " + base + " refused their lease");
      }
      return true;
    }
    return false;
  }

  // Starts a server for the slot `base` that outlives this program: its first
  // line goes to base.out, what it reports of failures to base.err.
  void start_pooled(const std::string& base, int idle_seconds, std::chrono::milliseconds timeout) {
    const std::vector<std::string> args = {node_binary(), server_path(), "--port",
                                           "0",           "--idle-exit", std::to_string(idle_seconds)};
    const std::string out_path = base + ".out";
    const std::string err_path = base + ".err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Nothing else of this program's (a test runner's output pipe above all) stays open in it.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    pid_t pid = -1;
    int rc = spawn(pid, args, &actions, &attr);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) throw std::runtime_error("cannot start " + args[0] + ": " + std::strerror(rc));
    const bool reported = testing::wait_until(
        [&] {
          if (!first_line(out_path).empty()) return true;
          int status = 0;
          if (waitpid(pid, &status, WNOHANG) == pid) {
            throw std::runtime_error("the fake services ended before reporting their addresses: " +
                                     first_line(err_path, false));
          }
          return false;
        },
        timeout);
    if (!reported) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      throw std::runtime_error("the fake services did not report their addresses");
    }
  }

  // The file's first line once it is whole (or, unless `whole`, whatever there is).
  static std::string first_line(const std::string& path, bool whole = true) {
    std::ifstream in(path);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto end = text.find('\n');
    if (end == std::string::npos) return whole ? std::string() : text;
    return text.substr(0, end);
  }

  // Holds the lease of the server whose first line is in `out_path`: true when
  // it answered that it stays for this program (and the addresses are taken).
  bool hold_pooled(const std::string& out_path, std::chrono::milliseconds timeout) {
    nlohmann::json info = nlohmann::json::parse(first_line(out_path), nullptr, false);
    if (!info.is_object() || !info.contains("lease")) return false;
    int port = 0;
    std::string instance;
    try {
      port = info.at("lease").at("port").get<int>();
      instance = info.at("lease").at("instance").get<std::string>();
    } catch (const nlohmann::json::exception&) {
      return false;
    }
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const std::string hello = instance + "\n";
    std::string answer;
    auto deadline = std::chrono::steady_clock::now() + timeout;
    bool sent = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
                send(fd, hello.data(), hello.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(hello.size());
    while (sent && answer.find('\n') == std::string::npos && answer.size() < 16) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd p{fd, POLLIN, 0};
      int n = left.count() > 0 ? poll(&p, 1, static_cast<int>(left.count())) : 0;
      if (n < 0 && errno == EINTR) continue;
      char buffer[16];
      ssize_t got = n > 0 ? read(fd, buffer, sizeof buffer) : 0;
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      answer.append(buffer, static_cast<size_t>(got));
    }
    if (answer != "ok\n") {
      close(fd);
      return false;
    }
    lease_fd_ = fd;
    take_addresses(info);
    pooled_pid_ = info.value("pid", -1);
    return true;
  }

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
    int rc = spawn(pid_, args, &actions, nullptr);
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
    take_addresses(nlohmann::json::parse(line));
  }

  // Starts `args` (the program is looked up on PATH); posix_spawnp's result.
  static int spawn(pid_t& pid, const std::vector<std::string>& args, const posix_spawn_file_actions_t* actions,
                   const posix_spawnattr_t* attr) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    return posix_spawnp(&pid, argv[0], actions, attr, argv.data(), environ);
  }

  // The addresses a server reports in its first line.
  void take_addresses(const nlohmann::json& info) {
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
    return testing::wait_until(
        [&] {
          const pid_t r = waitpid(pid_, nullptr, WNOHANG);
          return r == pid_ || (r < 0 && errno == ECHILD);
        },
        limit);
  }

  pid_t pid_ = -1;  // a server of this object's own (not a pooled one)
  pid_t pooled_pid_ = -1;
  int slot_fd_ = -1;   // the pool slot's lock, held for the object's life
  int lease_fd_ = -1;  // open while this program holds the pooled server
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
