// A minimal HTTP/2 client for bench/webdav (cleartext, prior knowledge): one GET, the body counted
// and dropped. curl 7.88 reads HTTP/2 in 32 KiB pieces with a poll before each and h2load in 8 KiB
// ones, so either is slower than the servers it would measure; this one reads in 1 MiB pieces and
// grants the largest stream and connection windows up front, so that one download over HTTP/2 is
// limited by the server and the kernel rather than by the client.
//   brivanta_bench_h2_get http://HOST:PORT/PATH
// Prints the body's size in bytes (as curl's -w '%{size_download}') and exits 0 when the answer
// is 200 and the stream ended cleanly with as many bytes as its content-length said; else 1.
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <nghttp2/nghttp2.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct Transfer {
  int32_t stream_id = -1;
  int status = 0;
  std::optional<uint64_t> content_length;
  uint64_t received = 0;
  bool closed = false;
  uint32_t close_code = 0;
};

int on_header(nghttp2_session*, const nghttp2_frame* frame, const uint8_t* name, size_t namelen, const uint8_t* value,
              size_t valuelen, uint8_t, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  if (frame->hd.stream_id != t.stream_id) return 0;
  const std::string_view n(reinterpret_cast<const char*>(name), namelen);
  const std::string v(reinterpret_cast<const char*>(value), valuelen);
  if (n == ":status") t.status = std::atoi(v.c_str());
  if (n == "content-length") t.content_length = std::strtoull(v.c_str(), nullptr, 10);
  return 0;
}

int on_data(nghttp2_session*, uint8_t, int32_t stream_id, const uint8_t*, size_t len, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  if (stream_id == t.stream_id) t.received += len;
  return 0;
}

int on_close(nghttp2_session*, int32_t stream_id, uint32_t error_code, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  if (stream_id != t.stream_id) return 0;
  t.closed = true;
  t.close_code = error_code;
  return 0;
}

int connect_to(const std::string& host, const std::string& port) {
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0) return -1;
  int fd = -1;
  for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
    fd = socket(a->ai_family, a->ai_socktype, a->ai_protocol);
    if (fd >= 0 && connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
      close(fd);
      fd = -1;
    }
  }
  freeaddrinfo(found);
  if (fd >= 0) {
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  }
  return fd;
}

bool send_all(int fd, const uint8_t* data, size_t n) {
  while (n > 0) {
    const ssize_t w = send(fd, data, n, MSG_NOSIGNAL);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    data += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

// Writes whatever the session has queued.
bool flush(nghttp2_session* session, int fd) {
  for (;;) {
    const uint8_t* data = nullptr;
    const ssize_t n = nghttp2_session_mem_send(session, &data);
    if (n < 0) return false;
    if (n == 0) return true;
    if (!send_all(fd, data, static_cast<size_t>(n))) return false;
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view prefix = "http://";
  if (argc != 2 || std::string_view(argv[1]).substr(0, prefix.size()) != prefix) {
    std::fprintf(stderr, "usage: %s http://HOST:PORT/PATH\n", argv[0]);
    return 2;
  }
  const std::string url = argv[1];
  const size_t slash = url.find('/', prefix.size());
  const std::string authority =
      url.substr(prefix.size(), slash == std::string::npos ? std::string::npos : slash - prefix.size());
  const std::string path = slash == std::string::npos ? "/" : url.substr(slash);
  const size_t colon = authority.rfind(':');
  const std::string host = colon == std::string::npos ? authority : authority.substr(0, colon);
  const std::string port = colon == std::string::npos ? "80" : authority.substr(colon + 1);

  const int fd = connect_to(host, port);
  if (fd < 0) {
    std::fprintf(stderr, "h2_get: cannot connect to %s\n", authority.c_str());
    return 1;
  }

  Transfer t;
  nghttp2_session_callbacks* cbs = nullptr;
  nghttp2_session_callbacks_new(&cbs);
  nghttp2_session_callbacks_set_on_header_callback(cbs, on_header);
  nghttp2_session_callbacks_set_on_data_chunk_recv_callback(cbs, on_data);
  nghttp2_session_callbacks_set_on_stream_close_callback(cbs, on_close);
  nghttp2_session* session = nullptr;
  nghttp2_session_client_new(&session, cbs, &t);
  nghttp2_session_callbacks_del(cbs);

  // The largest windows, so that flow control never waits for this client.
  constexpr int32_t MAX_WINDOW = (1U << 31) - 1;
  const nghttp2_settings_entry settings[] = {{NGHTTP2_SETTINGS_INITIAL_WINDOW_SIZE, MAX_WINDOW},
                                             {NGHTTP2_SETTINGS_ENABLE_PUSH, 0}};
  nghttp2_submit_settings(session, NGHTTP2_FLAG_NONE, settings, std::size(settings));
  nghttp2_session_set_local_window_size(session, NGHTTP2_FLAG_NONE, 0, MAX_WINDOW);

  auto nv = [](std::string_view name, std::string_view value) {
    return nghttp2_nv{reinterpret_cast<uint8_t*>(const_cast<char*>(name.data())),
                      reinterpret_cast<uint8_t*>(const_cast<char*>(value.data())), name.size(), value.size(),
                      NGHTTP2_NV_FLAG_NONE};
  };
  const nghttp2_nv request[] = {nv(":method", "GET"), nv(":scheme", "http"), nv(":authority", authority),
                                nv(":path", path)};
  t.stream_id = nghttp2_submit_request(session, nullptr, request, std::size(request), nullptr, nullptr);

  std::vector<uint8_t> buf(1024 * 1024);
  bool ok = t.stream_id > 0 && flush(session, fd);
  while (ok && !t.closed) {
    const ssize_t n = recv(fd, buf.data(), buf.size(), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    ok = nghttp2_session_mem_recv(session, buf.data(), static_cast<size_t>(n)) == n && flush(session, fd);
  }
  nghttp2_session_del(session);
  close(fd);

  std::printf("%llu\n", static_cast<unsigned long long>(t.received));
  const bool whole = t.closed && t.close_code == NGHTTP2_NO_ERROR && t.status == 200 &&
                     (!t.content_length || *t.content_length == t.received);
  if (!whole) {
    std::fprintf(stderr, "h2_get: status %d, %llu bytes, %s\n", t.status, static_cast<unsigned long long>(t.received),
                 t.closed ? (t.close_code == 0 ? "closed" : "reset") : "connection ended before the stream");
  }
  return whole ? 0 : 1;
}
