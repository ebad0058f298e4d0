// The clients of bench/servers: local processes as any program of the machine could run them
// against the drive's server and the Office IPC endpoint.
//
//   brivanta_bench_local_clients burst drive PORT SECONDS PROBES SERVER_PID [GET_PATH]
//   brivanta_bench_local_clients burst ipc PORT TOKEN SECONDS PROBES SERVER_PID
//     A burst of HTTP/2 connections whose streams grant no flow-control window
//     (SETTINGS_INITIAL_WINDOW_SIZE 0): 256 connections of 8 root PROPFINDs on the drive (or GETs
//     of GET_PATH, a download each), 32 of 8 POSTs without a token on the IPC endpoint; nothing is
//     sent after it and nothing read. Then PROBES new clients spread over SECONDS, each asking once
//     over HTTP/1.1 and once over a new HTTP/2 connection (the drive: OPTIONS /Brivanta/; the IPC
//     endpoint: a POST with the token), and how long each took to be answered whole; and the
//     server's RSS growth at its peak meanwhile.
//   brivanta_bench_local_clients readers PORT PATH SECONDS EACH
//     Readers of PATH through the drive at a steady pace in steps every 0.1 s for SECONDS, EACH of
//     every kind: 4 kB/s through a 256 KiB SO_RCVBUF and 1 kB/s with the system's auto-tuned
//     buffer, each over HTTP/1.1 and over HTTP/2 with the default windows; and one HTTP/1.1 client
//     that reads nothing. Printed for each reader: whether it was served all that time (the server
//     closing its side is read from /proc/net/tcp: its socket leaves ESTABLISHED), and the longest
//     time without a new byte arriving (what the server sees as no progress); for the
//     non-reader, when the server closed its side.
// Not a test: it never fails on its figures (it exits 1 only when it cannot run).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <nghttp2/nghttp2.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

double seconds_since(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

// A TCP socket connected to 127.0.0.1:`port` (SO_RCVBUF `receive_buffer` when not 0); -1 on failure.
int connect_loopback(uint16_t port, int receive_buffer = 0) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  if (receive_buffer > 0) ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
  const int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

uint16_t local_port(int fd) {
  sockaddr_in a{};
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  return ntohs(a.sin_port);
}

bool send_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Bytes waiting in the socket's receive queue.
size_t queued_in(int fd) {
  int n = 0;
  return ::ioctl(fd, FIONREAD, &n) == 0 && n > 0 ? static_cast<size_t>(n) : 0;
}

// An HTTP/2 client connection (cleartext, prior knowledge) driven by its caller's turns.
class H2Connection {
 public:
  struct Stream {
    int status = 0;
    uint64_t body = 0;
    bool closed = false;
    uint32_t error = 0;
    std::string request_body;
    size_t request_sent = 0;
  };

  H2Connection(uint16_t port, const std::vector<nghttp2_settings_entry>& settings, int receive_buffer = 0)
      : fd_(connect_loopback(port, receive_buffer)) {
    nghttp2_session_callbacks* cbs = nullptr;
    nghttp2_session_callbacks_new(&cbs);
    nghttp2_session_callbacks_set_on_header_callback(cbs, on_header);
    nghttp2_session_callbacks_set_on_data_chunk_recv_callback(cbs, on_data);
    nghttp2_session_callbacks_set_on_stream_close_callback(cbs, on_close);
    nghttp2_session_client_new(&session_, cbs, this);
    nghttp2_session_callbacks_del(cbs);
    nghttp2_submit_settings(session_, NGHTTP2_FLAG_NONE, settings.data(), settings.size());
  }
  ~H2Connection() {
    nghttp2_session_del(session_);
    if (fd_ >= 0) ::close(fd_);
  }
  H2Connection(const H2Connection&) = delete;
  H2Connection& operator=(const H2Connection&) = delete;

  bool connected() const { return fd_ >= 0; }
  int fd() const { return fd_; }

  int32_t request(const std::string& method, const std::string& path,
                  std::vector<std::pair<std::string, std::string>> extra, std::string body = {}) {
    std::vector<std::pair<std::string, std::string>> fields = {
        {":method", method}, {":scheme", "http"}, {":authority", "127.0.0.1"}, {":path", path}};
    if (!body.empty()) extra.emplace_back("content-length", std::to_string(body.size()));
    fields.insert(fields.end(), extra.begin(), extra.end());
    std::vector<nghttp2_nv> nva;
    for (auto& [k, v] : fields) {
      nva.push_back({reinterpret_cast<uint8_t*>(k.data()), reinterpret_cast<uint8_t*>(v.data()), k.size(), v.size(),
                     NGHTTP2_NV_FLAG_NONE});
    }
    if (body.empty()) {
      const int32_t id = nghttp2_submit_request(session_, nullptr, nva.data(), nva.size(), nullptr, nullptr);
      if (id > 0) streams[id];
      return id;
    }
    auto holder = std::make_unique<Stream>();
    holder->request_body = std::move(body);
    nghttp2_data_provider provider{};
    provider.source.ptr = holder.get();
    provider.read_callback = read_body;
    const int32_t id = nghttp2_submit_request(session_, nullptr, nva.data(), nva.size(), &provider, nullptr);
    if (id > 0) {
      bodies_[id] = std::move(holder);
      streams[id];
    }
    return id;
  }

  // Sends what the session has queued; false once the connection has failed.
  bool flush() {
    for (;;) {
      const uint8_t* data = nullptr;
      const ssize_t n = nghttp2_session_mem_send(session_, &data);
      if (n < 0) return false;
      if (n == 0) return true;
      if (!send_all(fd_, std::string_view(reinterpret_cast<const char*>(data), static_cast<size_t>(n)))) return false;
    }
  }

  // Reads at most `most` bytes from the socket (waiting up to `wait` for some) and feeds them to
  // the session; the bytes read, or -1 once the connection has ended.
  ssize_t read_some(size_t most, milliseconds wait) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(wait.count())) <= 0) return 0;
    std::vector<char> buf(std::max<size_t>(most, 1));
    const ssize_t n = ::recv(fd_, buf.data(), buf.size(), 0);
    if (n <= 0) return -1;
    if (nghttp2_session_mem_recv(session_, reinterpret_cast<const uint8_t*>(buf.data()), static_cast<size_t>(n)) < 0) {
      return -1;
    }
    return n;
  }

  std::map<int32_t, Stream> streams;

 private:
  static H2Connection& of(void* user) { return *static_cast<H2Connection*>(user); }
  static ssize_t read_body(nghttp2_session*, int32_t, uint8_t* buf, size_t length, uint32_t* flags,
                           nghttp2_data_source* source, void*) {
    auto& s = *static_cast<Stream*>(source->ptr);
    const size_t n = std::min(length, s.request_body.size() - s.request_sent);
    std::memcpy(buf, s.request_body.data() + s.request_sent, n);
    s.request_sent += n;
    if (s.request_sent == s.request_body.size()) *flags |= NGHTTP2_DATA_FLAG_EOF;
    return static_cast<ssize_t>(n);
  }
  static int on_header(nghttp2_session*, const nghttp2_frame* frame, const uint8_t* name, size_t namelen,
                       const uint8_t* value, size_t valuelen, uint8_t, void* user) {
    if (std::string_view(reinterpret_cast<const char*>(name), namelen) == ":status") {
      of(user).streams[frame->hd.stream_id].status =
          std::atoi(std::string(reinterpret_cast<const char*>(value), valuelen).c_str());
    }
    return 0;
  }
  static int on_data(nghttp2_session*, uint8_t, int32_t id, const uint8_t*, size_t len, void* user) {
    of(user).streams[id].body += len;
    return 0;
  }
  static int on_close(nghttp2_session*, int32_t id, uint32_t error, void* user) {
    auto& s = of(user).streams[id];
    s.closed = true;
    s.error = error;
    return 0;
  }

  int fd_;
  nghttp2_session* session_ = nullptr;
  std::map<int32_t, std::unique_ptr<Stream>> bodies_;
};

// ---------------------------------------------------------------------------------------------
// A burst, then new clients' answer times

struct Target {
  bool drive = true;
  uint16_t port = 0;
  std::string token;
  int server_pid = 0;
  std::string get_path;  // the drive: GETs of it in the burst instead of PROPFINDs
};

// The resident memory of process `pid`, in KiB.
long rss_kib(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.starts_with("VmRSS:")) return std::atol(line.c_str() + 6);
  }
  return 0;
}

constexpr int STREAMS_PER_CONNECTION = 8;
constexpr milliseconds PROBE_PATIENCE{10'000};

// A probe's outcome: the status (0: none) and the time to the whole answer.
struct Probe {
  int status = 0;
  double seconds = 0;
};

Probe probe_http1(const Target& t) {
  const auto start = Clock::now();
  Probe p;
  const int fd = connect_loopback(t.port);
  if (fd < 0) return p;
  const std::string host = "Host: 127.0.0.1:" + std::to_string(t.port) + "\r\n";
  const std::string request =
      t.drive ? "OPTIONS /Brivanta/ HTTP/1.1\r\n" + host + "Connection: close\r\n\r\n"
              : "POST /office-upload HTTP/1.1\r\n" + host + "X-Brivanta-Token: " + t.token +
                    "\r\nContent-Type: application/json\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}";
  std::string got;
  if (send_all(fd, request)) {
    char buf[4096];
    for (;;) {
      pollfd pf{fd, POLLIN, 0};
      const auto left = PROBE_PATIENCE - std::chrono::duration_cast<milliseconds>(Clock::now() - start);
      if (left.count() <= 0 || ::poll(&pf, 1, static_cast<int>(left.count())) <= 0) break;
      const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n <= 0) {
        // Answered whole: the server closes after its answer to "Connection: close".
        if (n == 0 && got.starts_with("HTTP/1.1 ")) p.status = std::atoi(got.c_str() + 9);
        break;
      }
      got.append(buf, static_cast<size_t>(n));
    }
  }
  ::close(fd);
  p.seconds = seconds_since(start);
  return p;
}

Probe probe_http2(const Target& t) {
  const auto start = Clock::now();
  Probe p;
  H2Connection c(t.port, {});
  if (!c.connected()) return p;
  const int32_t id = t.drive ? c.request("OPTIONS", "/Brivanta/", {})
                             : c.request("POST", "/office-upload",
                                         {{"x-brivanta-token", t.token}, {"content-type", "application/json"}}, "{}");
  while (Clock::now() - start < PROBE_PATIENCE) {
    if (!c.flush()) break;
    if (c.streams[id].closed) break;
    if (c.read_some(64 * 1024, milliseconds(10)) < 0) break;
  }
  const auto& s = c.streams[id];
  if (s.closed && s.error == 0) p.status = s.status;
  p.seconds = seconds_since(start);
  return p;
}

int run_burst(const Target& t, double seconds, int probes) {
  const int connections = t.drive ? 256 : 32;
  const std::vector<nghttp2_settings_entry> no_window = {{NGHTTP2_SETTINGS_INITIAL_WINDOW_SIZE, 0}};
  std::vector<std::unique_ptr<H2Connection>> burst;
  int opened = 0;
  const long rss_before = rss_kib(t.server_pid);
  long rss_peak = rss_before;
  const auto burst_start = Clock::now();
  for (int i = 0; i < connections; ++i) {
    auto c = std::make_unique<H2Connection>(t.port, no_window);
    if (!c->connected()) continue;
    for (int s = 0; s < STREAMS_PER_CONNECTION; ++s) {
      if (!t.get_path.empty()) {
        c->request("GET", t.get_path, {});
      } else if (t.drive) {
        c->request("PROPFIND", "/Brivanta/", {{"depth", "1"}});
      } else {
        c->request("POST", "/save-target", {{"content-type", "application/json"}});
      }
    }
    if (c->flush()) ++opened;
    burst.push_back(std::move(c));
  }
  const std::string kind = !t.get_path.empty() ? "GET " + t.get_path : t.drive ? "root PROPFIND" : "POST (no token)";
  std::printf("burst: %d HTTP/2 connections x %d %s streams granting no window, sent in %.2f s\n", opened,
              STREAMS_PER_CONNECTION, kind.c_str(), seconds_since(burst_start));

  const auto start = Clock::now();
  double slowest = 0;
  int within = 0;
  for (int i = 0; i < probes; ++i) {
    const double at = probes > 1 ? seconds * i / (probes - 1) : 0;
    while (seconds_since(start) < at) {
      rss_peak = std::max(rss_peak, rss_kib(t.server_pid));
      std::this_thread::sleep_for(milliseconds(20));
    }
    const Probe h1 = probe_http1(t);
    const Probe h2 = probe_http2(t);
    std::printf("  probe %2d at %5.1f s: HTTP/1.1 %s %d in %.3f s, new HTTP/2 connection %d in %.3f s\n", i + 1,
                seconds_since(start), t.drive ? "OPTIONS" : "POST", h1.status, h1.seconds, h2.status, h2.seconds);
    std::fflush(stdout);
    for (const Probe& p : {h1, h2}) {
      slowest = std::max(slowest, p.seconds);
      if (p.status >= 200 && p.status < 300 && p.seconds <= 1.0) ++within;
    }
  }
  std::printf("answered whole within 1 s: %d of %d probes (goal: all); slowest %.3f s\n", within, 2 * probes, slowest);
  std::printf("the server's RSS: %.0f MiB before the burst, %.0f MiB more at its peak\n", rss_before / 1024.0,
              (rss_peak - rss_before) / 1024.0);
  return 0;
}

// ---------------------------------------------------------------------------------------------
// Slow readers

constexpr milliseconds TICK{100};

struct Reader {
  std::string name;
  bool http2 = false;
  size_t step = 0;  // bytes taken each tick
  int receive_buffer = 0;
  int fd = -1;
  std::unique_ptr<H2Connection> h2;
  int32_t stream = 0;
  uint64_t read = 0;  // bytes taken from the socket
  uint64_t arrived = 0;
  Clock::time_point last_arrival;
  double longest_gap = 0;
  std::optional<double> ended_at;  // when the client saw its answer or connection end
  std::string ending;
  std::optional<double> server_closed_at;  // when the server's side of the connection closed
};

void open_reader(Reader& r, uint16_t port, const std::string& path) {
  if (r.http2) {
    r.h2 = std::make_unique<H2Connection>(port, std::vector<nghttp2_settings_entry>{}, r.receive_buffer);
    r.fd = r.h2->fd();
    r.stream = r.h2->request("GET", path, {});
    r.h2->flush();
  } else {
    r.fd = connect_loopback(port, r.receive_buffer);
    send_all(r.fd, "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n");
  }
  r.last_arrival = Clock::now();
}

// One tick of a reader: take up to its step, and note what has arrived.
void tick(Reader& r, Clock::time_point start) {
  if (r.ended_at || r.fd < 0) return;
  ssize_t n = 0;
  bool ended = false;
  if (r.http2) {
    n = r.h2->read_some(r.step, milliseconds(0));
    if (n >= 0 && !r.h2->flush()) n = -1;  // the window updates nghttp2 makes as it is fed
    const auto& s = r.h2->streams[r.stream];
    if (s.closed) {
      r.ended_at = seconds_since(start);
      r.ending = "stream closed, code " + std::to_string(s.error);
    }
    ended = n < 0;
  } else {
    std::vector<char> buf(r.step);
    n = ::recv(r.fd, buf.data(), buf.size(), MSG_DONTWAIT);
    ended = n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
    if (n < 0) n = 0;
  }
  if (ended) {
    if (!r.ended_at) {
      r.ended_at = seconds_since(start);
      r.ending = "connection closed";
    }
    return;
  }
  r.read += static_cast<uint64_t>(n);
  const uint64_t arrived = r.read + queued_in(r.fd);
  const auto now = Clock::now();
  if (arrived > r.arrived) {
    r.longest_gap = std::max(r.longest_gap, std::chrono::duration<double>(now - r.last_arrival).count());
    r.arrived = arrived;
    r.last_arrival = now;
  }
}

// The state of the server's side of the connection from `client_port` to `server_port` in
// /proc/net/tcp (hex, "01" ESTABLISHED); empty when none is listed.
std::string server_side_state(uint16_t server_port, uint16_t client_port) {
  std::ifstream in("/proc/net/tcp");
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string sl, local, remote, state;
    fields >> sl >> local >> remote >> state;
    auto port_of = [](const std::string& address) {
      return static_cast<uint16_t>(std::stoul(address.substr(address.find(':') + 1), nullptr, 16));
    };
    if (port_of(local) == server_port && port_of(remote) == client_port) return state;
  }
  return {};
}

int run_readers(uint16_t port, const std::string& path, double seconds, int each) {
  constexpr int BUFFER = 256 * 1024;
  std::vector<Reader> readers;
  for (bool http2 : {false, true}) {
    const std::string proto = http2 ? "HTTP/2" : "HTTP/1.1";
    for (int i = 0; i < each; ++i) {
      readers.push_back({proto + ", 4 kB/s through a 256 KiB SO_RCVBUF", http2, 400, BUFFER});
      readers.push_back({proto + ", 1 kB/s with the auto-tuned buffer", http2, 100, 0});
    }
  }
  const auto start = Clock::now();
  for (auto& r : readers) open_reader(r, port, path);
  const int silent = connect_loopback(port);
  send_all(silent, "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n");
  const uint16_t silent_port = local_port(silent);
  std::optional<double> silent_closed;
  int ticks = 0;
  auto next = Clock::now();
  while (seconds_since(start) < seconds) {
    for (auto& r : readers) tick(r, start);
    if (++ticks % 10 == 0) {
      // Once a second: a connection the server has closed leaves ESTABLISHED on its side at once,
      // though its client sees the end only once it has read what came before.
      if (!silent_closed && server_side_state(port, silent_port) != "01") silent_closed = seconds_since(start);
      for (auto& r : readers) {
        if (!r.server_closed_at && server_side_state(port, local_port(r.fd)) != "01") {
          r.server_closed_at = seconds_since(start);
        }
      }
    }
    next += TICK;
    std::this_thread::sleep_until(next);
  }
  std::printf("readers of %s through the drive for %.0f s:\n", path.c_str(), seconds);
  double longest = 0;
  for (const auto& r : readers) {
    longest = std::max(longest, r.longest_gap);
    if (r.server_closed_at) {
      std::printf(
          "  %-48s CUT: the server closed the connection at %.1f s, after %llu bytes read; longest time without a new "
          "byte %.1f s\n",
          r.name.c_str(), *r.server_closed_at, static_cast<unsigned long long>(r.read), r.longest_gap);
    } else if (r.ended_at) {
      std::printf("  %-48s CUT at %.1f s (%s) after %llu bytes; longest time without a new byte %.1f s\n",
                  r.name.c_str(), *r.ended_at, r.ending.c_str(), static_cast<unsigned long long>(r.read),
                  r.longest_gap);
    } else {
      std::printf("  %-48s served all %.0f s, %llu bytes read; longest time without a new byte %.1f s\n",
                  r.name.c_str(), seconds, static_cast<unsigned long long>(r.read), r.longest_gap);
    }
  }
  std::printf("  longest time without a new byte over all %zu: %.1f s\n", readers.size(), longest);
  if (silent_closed) {
    std::printf("  a client that reads nothing: closed by the server at %.1f s (goal: within 300 s)\n", *silent_closed);
  } else {
    std::printf("  a client that reads nothing: still open at %.0f s\n", seconds);
  }
  for (auto& r : readers) {
    if (!r.http2 && r.fd >= 0) ::close(r.fd);
  }
  ::close(silent);
  return 0;
}

int usage(const char* self) {
  std::fprintf(stderr,
               "usage: %s burst drive PORT SECONDS PROBES SERVER_PID [GET_PATH]\n"
               "       %s burst ipc PORT TOKEN SECONDS PROBES SERVER_PID\n"
               "       %s readers PORT PATH SECONDS EACH\n",
               self, self, self);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if ((args.size() == 6 || args.size() == 7) && args[0] == "burst" && args[1] == "drive") {
    const Target t{true, static_cast<uint16_t>(std::stoi(args[2])), "", std::stoi(args[5]),
                   args.size() == 7 ? args[6] : ""};
    return run_burst(t, std::stod(args[3]), std::stoi(args[4]));
  }
  if (args.size() == 7 && args[0] == "burst" && args[1] == "ipc") {
    const Target t{false, static_cast<uint16_t>(std::stoi(args[2])), args[3], std::stoi(args[6]), ""};
    return run_burst(t, std::stod(args[4]), std::stoi(args[5]));
  }
  if (args.size() == 5 && args[0] == "readers") {
    return run_readers(static_cast<uint16_t>(std::stoi(args[1])), args[2], std::stod(args[3]), std::stoi(args[4]));
  }
  return usage(argv[0]);
}
