// Clients for tests of the loopback servers: libcurl over HTTP/1.1 or HTTP/2 with prior
// knowledge (one handle, so its connection is reused), and a raw socket for byte-exact input.
#pragma once
#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "net/loopback_socket.h"

namespace brivanta::testing {

enum class Protocol { Http1, Http2 };
inline const char* protocol_name(Protocol p) {
  return p == Protocol::Http1 ? "HTTP/1.1" : "HTTP/2";
}

struct Reply {
  CURLcode rc = CURLE_OK;
  long status = 0;
  long http_version = 0;  // CURL_HTTP_VERSION_1_1 or CURL_HTTP_VERSION_2_0
  long new_connections = 0;
  std::vector<std::pair<std::string, std::string>> headers;  // lower-case names, in order
  std::string body;

  const std::string* header(std::string_view name) const {
    for (const auto& [k, v] : headers)
      if (k == name) return &v;
    return nullptr;
  }
  bool has_header(std::string_view name) const { return header(name) != nullptr; }
};

class LoopbackClient {
 public:
  explicit LoopbackClient(Protocol protocol) : protocol_(protocol), curl_(curl_easy_init()) {}
  ~LoopbackClient() { curl_easy_cleanup(curl_); }
  LoopbackClient(const LoopbackClient&) = delete;
  LoopbackClient& operator=(const LoopbackClient&) = delete;

  Reply request(const std::string& method, const std::string& url, const std::string& body = {},
                const std::vector<std::string>& headers = {}) {
    Reply reply;
    // libcurl 7.88 fails every request after the first on a reused prior-knowledge HTTP/2
    // connection ("Error in the HTTP2 framing layer", against any server), so each HTTP/2
    // request gets a connection of its own; reuse over HTTP/2 is tested with h2load.
    if (protocol_ == Protocol::Http2) {
      curl_easy_cleanup(curl_);
      curl_ = curl_easy_init();
    }
    CURL* c = curl_;
    curl_easy_reset(c);
    curl_slist* list = nullptr;
    for (const auto& h : headers) list = curl_slist_append(list, h.c_str());
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_NOPROXY, "*");
    if (std::getenv("LOOPBACK_CLIENT_VERBOSE")) curl_easy_setopt(c, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(c, CURLOPT_TIMEOUT, 30L);
    // libcurl 7.88 can miss the end of an HTTP/2 stream whose last frames it had to hold back
    // because its receive buffer was full (all bytes in, then a wait until the time-out); a
    // buffer larger than the bodies these tests stream keeps it off that path.
    if (protocol_ == Protocol::Http2) curl_easy_setopt(c, CURLOPT_BUFFERSIZE, 512L * 1024);
    curl_easy_setopt(c, CURLOPT_HTTP_VERSION,
                     protocol_ == Protocol::Http2 ? CURL_HTTP_VERSION_2_PRIOR_KNOWLEDGE : CURL_HTTP_VERSION_1_1);
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, list);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &on_body);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &reply.body);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &on_header);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &reply.headers);
    if (method == "HEAD") {
      curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
    } else if (method != "GET" || !body.empty()) {
      curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, method.c_str());
      if (!body.empty()) {
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.data());
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
      }
    }
    reply.rc = curl_easy_perform(c);
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &reply.status);
    curl_easy_getinfo(c, CURLINFO_HTTP_VERSION, &reply.http_version);
    curl_easy_getinfo(c, CURLINFO_NUM_CONNECTS, &reply.new_connections);
    curl_slist_free_all(list);
    return reply;
  }

 private:
  static size_t on_body(char* data, size_t size, size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
  }
  static size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto* headers = static_cast<std::vector<std::pair<std::string, std::string>>*>(user);
    std::string_view line(data, size * count);
    if (line.starts_with("HTTP/")) {
      headers->clear();
    } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
      std::string name(line.substr(0, colon));
      for (char& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      std::string_view value = line.substr(colon + 1);
      while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
      while (!value.empty() && (value.back() == '\r' || value.back() == '\n')) value.remove_suffix(1);
      headers->emplace_back(std::move(name), std::string(value));
    }
    return size * count;
  }

  Protocol protocol_;
  CURL* curl_;
};

// A plain TCP connection to 127.0.0.1 for requests written byte by byte.
class RawConnection {
 public:
  explicit RawConnection(uint16_t port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    connected_ = connect_loopback(fd_, port);
  }
  ~RawConnection() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool connected() const { return connected_; }
  int fd() const { return fd_; }

  void send(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n <= 0) return;
      bytes.remove_prefix(static_cast<size_t>(n));
    }
  }

  // Everything until the peer closes or `quiet` passes without a byte.
  std::string read_all(std::chrono::milliseconds quiet = std::chrono::milliseconds(1500)) {
    std::string out;
    for (;;) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(quiet.count())) <= 0) {
        closed_by_peer_ = false;
        return out;
      }
      char buf[8192];
      const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
      if (n <= 0) {
        closed_by_peer_ = true;
        return out;
      }
      out.append(buf, static_cast<size_t>(n));
    }
  }
  // What arrives within `patience` (at most one read); empty when nothing came or the peer closed.
  std::string read_some(std::chrono::milliseconds patience) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(patience.count())) <= 0) return {};
    char buf[8192];
    const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
    if (n <= 0) {
      closed_by_peer_ = true;
      return {};
    }
    return std::string(buf, static_cast<size_t>(n));
  }
  bool closed_by_peer() const { return closed_by_peer_; }

 private:
  int fd_ = -1;
  bool connected_ = false;
  bool closed_by_peer_ = false;
};

// How often `needle` occurs in `text`.
inline size_t count_of(std::string_view text, std::string_view needle) {
  size_t n = 0;
  for (size_t at = text.find(needle); at != std::string_view::npos; at = text.find(needle, at + needle.size())) ++n;
  return n;
}

}  // namespace brivanta::testing
