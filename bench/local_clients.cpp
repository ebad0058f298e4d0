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

#include "net/h2_test_client.h"
#include "net/loopback_socket.h"

namespace {

using brivanta::testing::H2TestClient;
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
  if (!brivanta::testing::connect_loopback(fd, port)) {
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
  const std::string request = t.drive ? "OPTIONS /Brivanta/ HTTP/1.1\r\n" + host + "Connection: close\r\n\r\n"
                                      : "POST /office-upload HTTP/1.1\r\n" + host + "X-Brivanta-Token: " + t.token +
                                            "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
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
  H2TestClient c(t.port, {});
  if (!c.connected()) return p;
  const int32_t id = t.drive ? c.request("OPTIONS", "/Brivanta/")
                             : c.request("POST", "/office-upload", {{"x-brivanta-token", t.token}});
  c.run_until([&] { return c.streams[id].closed; }, PROBE_PATIENCE);
  const auto& s = c.streams[id];
  if (s.closed && s.error == 0) p.status = s.status;
  p.seconds = seconds_since(start);
  return p;
}

int run_burst(const Target& t, double seconds, int probes) {
  const int connections = t.drive ? 256 : 32;
  const long rss_before = rss_kib(t.server_pid);
  long rss_peak = rss_before;
  const auto burst_start = Clock::now();
  const auto burst = brivanta::testing::no_window_burst(t.port, connections, [&](H2TestClient& c) {
    for (int s = 0; s < STREAMS_PER_CONNECTION; ++s) {
      if (!t.get_path.empty()) {
        c.request("GET", t.get_path);
      } else if (t.drive) {
        c.request("PROPFIND", "/Brivanta/", {{"depth", "1"}});
      } else {
        c.request("POST", "/save-target");
      }
    }
  });
  const auto opened = std::count_if(burst.begin(), burst.end(), [](const auto& c) { return c->connected(); });
  const std::string kind = !t.get_path.empty() ? "GET " + t.get_path : t.drive ? "root PROPFIND" : "POST (no token)";
  std::printf("burst: %d HTTP/2 connections x %d %s streams granting no window, sent in %.2f s\n",
              static_cast<int>(opened), STREAMS_PER_CONNECTION, kind.c_str(), seconds_since(burst_start));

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
  std::unique_ptr<H2TestClient> h2;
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
    r.h2 = std::make_unique<H2TestClient>(port, std::vector<nghttp2_settings_entry>{}, r.receive_buffer);
    r.h2->read_size = r.step;
    r.fd = r.h2->fd();
    r.stream = r.h2->request("GET", path);
    r.h2->send_queued();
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
    n = r.h2->exchange_once(milliseconds(0));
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
