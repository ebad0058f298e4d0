// An HTTP/2 client on nghttp2's client API for tests that need frames curl does not send: a
// window of zero, HEADERS without END_STREAM, PINGs. It runs on the test's thread: each call of
// run_until() sends what the session has queued and feeds it what arrives.
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <nghttp2/nghttp2.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "net/loopback_socket.h"

namespace brivanta::testing {

class H2TestClient {
 public:
  struct StreamState {
    int status = 0;
    size_t body_bytes = 0;
    std::string body;  // kept only when the client keeps bodies
    bool closed = false;
    uint32_t error = 0;  // the RST_STREAM code the stream closed with (0: none)
  };

  // Connects to 127.0.0.1:`port` and queues the preface with `settings`; a `receive_buffer`
  // other than 0 is the socket's SO_RCVBUF.
  H2TestClient(uint16_t port, const std::vector<nghttp2_settings_entry>& settings, int receive_buffer = 0) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (receive_buffer > 0) ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
    connected_ = connect_loopback(fd_, port);
    // Small frames (WINDOW_UPDATE) go out at once, not after the server's delayed ACK.
    const int one = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    nghttp2_session_callbacks* cbs = nullptr;
    nghttp2_session_callbacks_new(&cbs);
    nghttp2_session_callbacks_set_on_header_callback(cbs, on_header);
    nghttp2_session_callbacks_set_on_data_chunk_recv_callback(cbs, on_data);
    nghttp2_session_callbacks_set_on_stream_close_callback(cbs, on_close);
    nghttp2_session_callbacks_set_on_frame_recv_callback(cbs, on_frame);
    nghttp2_session_client_new(&session_, cbs, this);
    nghttp2_session_callbacks_del(cbs);
    nghttp2_submit_settings(session_, NGHTTP2_FLAG_NONE, settings.data(), settings.size());
  }
  ~H2TestClient() {
    nghttp2_session_del(session_);
    if (fd_ >= 0) ::close(fd_);
  }
  H2TestClient(const H2TestClient&) = delete;
  H2TestClient& operator=(const H2TestClient&) = delete;

  bool connected() const { return connected_; }
  int fd() const { return fd_; }

  // A request of `method` for `path` with `extra` fields; `end` false leaves it unfinished
  // (HEADERS without END_STREAM). The stream's id.
  int32_t request(const std::string& method, const std::string& path,
                  const std::vector<std::pair<std::string, std::string>>& extra = {}, bool end = true) {
    std::vector<std::pair<std::string, std::string>> fields = {
        {":method", method}, {":scheme", "http"}, {":authority", "127.0.0.1"}, {":path", path}};
    fields.insert(fields.end(), extra.begin(), extra.end());
    std::vector<nghttp2_nv> nva;
    for (auto& [k, v] : fields) {
      nva.push_back({reinterpret_cast<uint8_t*>(k.data()), reinterpret_cast<uint8_t*>(v.data()), k.size(), v.size(),
                     NGHTTP2_NV_FLAG_NONE});
    }
    const int32_t id = nghttp2_submit_headers(session_, end ? NGHTTP2_FLAG_END_STREAM : NGHTTP2_FLAG_NONE, -1, nullptr,
                                              nva.data(), nva.size(), nullptr);
    if (id > 0) streams[id];
    return id;
  }

  void ping() { nghttp2_submit_ping(session_, NGHTTP2_FLAG_NONE, nullptr); }

  // Gives up on stream `id` (RST_STREAM with CANCEL), as a client that no longer wants its answer.
  void reset(int32_t id) { nghttp2_submit_rst_stream(session_, NGHTTP2_FLAG_NONE, id, NGHTTP2_CANCEL); }

  // Opens the connection's window to `size` bytes (the streams' windows are a setting).
  void widen_connection_window(int32_t size) {
    nghttp2_session_set_local_window_size(session_, NGHTTP2_FLAG_NONE, 0, size);
  }
  // Opens stream `id`'s window to `size` bytes.
  void widen_stream_window(int32_t id, int32_t size) {
    nghttp2_session_set_local_window_size(session_, NGHTTP2_FLAG_NONE, id, size);
  }

  // Sends what the session has queued; false when the connection has failed.
  bool send_queued() { return flush(); }

  // Sends what the session has queued, then `bytes` as they are (frames the session would not
  // send); false when the connection has failed.
  bool send_raw(std::string_view bytes) {
    if (!flush()) return false;
    while (!bytes.empty()) {
      const ssize_t w = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (w <= 0) return false;
      bytes.remove_prefix(static_cast<size_t>(w));
    }
    return true;
  }

  // Exchanges frames until `done` holds (true), the connection ends or `patience` passes
  // (false). `tick` runs at every turn (at least every 10 ms).
  bool run_until(const std::function<bool()>& done, std::chrono::milliseconds patience,
                 const std::function<void()>& tick = {}) {
    const auto until = std::chrono::steady_clock::now() + patience;
    while (std::chrono::steady_clock::now() < until) {
      if (tick) tick();
      // A send that fails finds the server closed: what it sent before is still read.
      if (!flush()) {
        read_to_end(until);
        return done();
      }
      if (done()) return true;
      if (exchange_once(std::chrono::milliseconds(10)) < 0) {
        if (!closed_by_peer) read_to_end(until);
        return done();
      }
    }
    return done();
  }

  // Sends what the session has queued, then takes at most `read_size` bytes from the socket
  // (waiting up to `wait` for some) and feeds them to the session: the bytes taken, or -1 once
  // the connection has ended.
  ssize_t exchange_once(std::chrono::milliseconds wait) {
    if (!flush()) return -1;
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(wait.count())) <= 0) return 0;
    char buf[16384];
    const ssize_t n = ::recv(fd_, buf, std::min(sizeof buf, read_size), 0);
    if (n <= 0) {
      closed_by_peer = true;
      return -1;
    }
    if (nghttp2_session_mem_recv(session_, reinterpret_cast<const uint8_t*>(buf), static_cast<size_t>(n)) < 0) {
      return -1;
    }
    return flush() ? n : -1;  // the window updates the session makes as it is fed
  }

  std::map<int32_t, StreamState> streams;
  size_t read_size = 16384;  // bytes taken from the socket at a time, at most
  bool keep_bodies = false;
  bool closed_by_peer = false;
  bool goaway = false;
  uint32_t goaway_error = 0;  // the code of the server's GOAWAY
  // The server's SETTINGS, as received (absent: not sent).
  std::map<int32_t, uint32_t> server_settings;

 private:
  // Feeds the session what the server sent before it closed, up to the end (or `until`).
  void read_to_end(std::chrono::steady_clock::time_point until) {
    char buf[16384];
    while (std::chrono::steady_clock::now() < until) {
      pollfd p{fd_, POLLIN, 0};
      const int ready = ::poll(&p, 1, 10);
      if (ready < 0) return;
      if (ready == 0) continue;
      const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
      if (n <= 0) {
        closed_by_peer = true;
        return;
      }
      if (nghttp2_session_mem_recv(session_, reinterpret_cast<const uint8_t*>(buf), static_cast<size_t>(n)) < 0) return;
    }
  }

  bool flush() {
    for (;;) {
      const uint8_t* data = nullptr;
      const ssize_t n = nghttp2_session_mem_send(session_, &data);
      if (n < 0) return false;
      if (n == 0) return true;
      for (ssize_t off = 0; off < n;) {
        const ssize_t w = ::send(fd_, data + off, static_cast<size_t>(n - off), MSG_NOSIGNAL);
        if (w <= 0) return false;
        off += w;
      }
    }
  }

  static H2TestClient& of(void* user) { return *static_cast<H2TestClient*>(user); }
  static int on_header(nghttp2_session*, const nghttp2_frame* frame, const uint8_t* name, size_t namelen,
                       const uint8_t* value, size_t valuelen, uint8_t, void* user) {
    if (std::string_view(reinterpret_cast<const char*>(name), namelen) == ":status") {
      of(user).streams[frame->hd.stream_id].status =
          std::stoi(std::string(reinterpret_cast<const char*>(value), valuelen));
    }
    return 0;
  }
  static int on_data(nghttp2_session*, uint8_t, int32_t id, const uint8_t* data, size_t len, void* user) {
    auto& c = of(user);
    c.streams[id].body_bytes += len;
    if (c.keep_bodies) c.streams[id].body.append(reinterpret_cast<const char*>(data), len);
    return 0;
  }
  static int on_close(nghttp2_session*, int32_t id, uint32_t error, void* user) {
    auto& s = of(user).streams[id];
    s.closed = true;
    s.error = error;
    return 0;
  }
  static int on_frame(nghttp2_session*, const nghttp2_frame* frame, void* user) {
    auto& c = of(user);
    if (frame->hd.type == NGHTTP2_GOAWAY) {
      c.goaway = true;
      c.goaway_error = frame->goaway.error_code;
    }
    if (frame->hd.type == NGHTTP2_SETTINGS && (frame->hd.flags & NGHTTP2_FLAG_ACK) == 0) {
      for (size_t i = 0; i < frame->settings.niv; ++i) {
        c.server_settings[frame->settings.iv[i].settings_id] = frame->settings.iv[i].value;
      }
    }
    return 0;
  }

  int fd_ = -1;
  bool connected_ = false;
  nghttp2_session* session_ = nullptr;
};

// `connections` HTTP/2 connections whose streams grant no window, each with the requests that
// `requests` makes, sent; nothing more is sent on them and no answer can come: what one local
// process can do to hold the server's answers.
inline std::vector<std::unique_ptr<H2TestClient>> no_window_burst(uint16_t port, int connections,
                                                                  const std::function<void(H2TestClient&)>& requests) {
  std::vector<std::unique_ptr<H2TestClient>> out;
  for (int i = 0; i < connections; ++i) {
    out.push_back(std::make_unique<H2TestClient>(
        port, std::vector<nghttp2_settings_entry>{{NGHTTP2_SETTINGS_INITIAL_WINDOW_SIZE, 0}}));
    requests(*out.back());
    out.back()->send_queued();
  }
  return out;
}

}  // namespace brivanta::testing
