// The drive's downloads against a live server: many GETs at once run on the transfer lanes (no
// thread per request), and an HTTP/2 stream the client resets stops its Graph transfer at once,
// before its answer has started as well as during its body.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <future>
#include <thread>
#include <utility>

#include "net/loopback_client.h"
#include "testing/threads.h"
#include "testing/wait.h"
#include "webdav/server.h"
#include "webdav/webdav_test_support.h"

namespace brivanta::webdav {
namespace {

using brivanta::testing::thread_count;
using brivanta::testing::wait_until;

using namespace testing;
using brivanta::testing::RawConnection;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr milliseconds PATIENCE{15'000};

// HTTP/2 frames written by hand, so that the test decides exactly when a stream is reset.
std::string frame(uint8_t type, uint8_t flags, uint32_t stream, const std::string& payload) {
  std::string f;
  const size_t n = payload.size();
  f += static_cast<char>((n >> 16) & 0xFF);
  f += static_cast<char>((n >> 8) & 0xFF);
  f += static_cast<char>(n & 0xFF);
  f += static_cast<char>(type);
  f += static_cast<char>(flags);
  for (int shift : {24, 16, 8, 0}) f += static_cast<char>((stream >> shift) & 0xFF);
  return f + payload;
}
// A header field as an HPACK literal without indexing, with a new name (names and values < 127).
std::string literal(const std::string& name, const std::string& value) {
  return std::string(1, '\0') + static_cast<char>(name.size()) + name + static_cast<char>(value.size()) + value;
}
std::string h2_get(uint16_t port, const std::string& path) {
  const std::string block = literal(":method", "GET") + literal(":scheme", "http") + literal(":path", path) +
                            literal(":authority", "127.0.0.1:" + std::to_string(port));
  return "PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n" + frame(0x4, 0, 0, "") + frame(0x1, 0x5, 1, block);
}
// Reads the connection until a DATA frame of `stream` has come (the answer's body has started).
bool body_started(RawConnection& conn, uint32_t stream) {
  std::string in;
  const auto until = Clock::now() + PATIENCE;
  size_t at = 0;  // the server sends frames only, no preface of its own
  while (Clock::now() < until && !conn.closed_by_peer()) {
    in += conn.read_some(milliseconds(100));
    while (in.size() >= at + 9) {
      const auto byte = [&](size_t i) { return static_cast<uint8_t>(in[at + i]); };
      const size_t length = (size_t{byte(0)} << 16) | (size_t{byte(1)} << 8) | byte(2);
      const uint32_t id =
          ((uint32_t{byte(5)} & 0x7F) << 24) | (uint32_t{byte(6)} << 16) | (uint32_t{byte(7)} << 8) | byte(8);
      if (byte(3) == 0x0 && id == stream) return true;
      if (in.size() < at + 9 + length) break;
      at += 9 + length;
    }
  }
  return false;
}
std::string rst_stream(uint32_t stream) {
  return frame(0x3, 0, stream, std::string("\0\0\0\x08", 4));  // CANCEL
}

class UpstreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (adjust) h.state = h.make(adjust);
    h.fake.load_fixture(small_fixture());
    h.ready();
    std::promise<std::shared_ptr<net::LoopbackServer>> started;
    runtime.spawn(
        [&]() -> asio::awaitable<void> { started.set_value(co_await start_webdav_server(runtime, *h.state, {})); });
    server = started.get_future().get();
    ASSERT_TRUE(server);
  }
  void TearDown() override {
    EXPECT_TRUE(brivanta::testing::stops(*server));
    runtime.stop();
    h.fake.reset();
  }
  uint16_t port() const { return h.state->port.load(); }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port()); }
  std::vector<nlohmann::json> log_of(const std::string& server_name) {
    std::vector<nlohmann::json> out;
    for (const auto& e : h.fake.request_log())
      if (e.at("server") == server_name) out.push_back(e);
    return out;
  }

  Runtime runtime{2, 1};
  StateHarness h;
  std::function<void(WebDavSettings&)> adjust;  // of the state's settings, before SetUp
  std::shared_ptr<net::LoopbackServer> server;
};

struct Fetched {
  CURLcode rc = CURLE_OK;
  long status = 0;
  std::string body;
};

// One GET with curl over HTTP/1.1; `setup` adds options of the test's own.
Fetched fetch(const std::string& url, const std::function<void(CURL*)>& setup = {}) {
  Fetched f;
  CURL* c = curl_easy_init();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_TIMEOUT, 120L);
  curl_easy_setopt(c, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &f.body);
  curl_easy_setopt(
      c, CURLOPT_WRITEFUNCTION, +[](char* d, size_t s, size_t n, void* u) {
        static_cast<std::string*>(u)->append(d, s * n);
        return s * n;
      });
  if (setup) setup(c);
  f.rc = curl_easy_perform(c);
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &f.status);
  curl_easy_cleanup(c);
  return f;
}

// What Graph holds at `path` in the first library, fetched straight from the fake.
Fetched from_graph(const std::string& path) {
  curl_slist* auth = curl_slist_append(nullptr, fakes::FakeServices::shared().bearer_header().c_str());
  Fetched graph = fetch(
      fakes::FakeServices::shared().graph_root() + "/drives/" + DOCS_ID + "/root:/" + path + ":/content", [&](CURL* c) {
        curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(c, CURLOPT_HTTPHEADER, auth);
      });
  curl_slist_free_all(auth);
  return graph;
}

std::string pattern(size_t size) {
  std::string out(size, '\0');
  for (size_t i = 0; i < size; ++i) out[i] = static_cast<char>('a' + (i * 7 + i / 4099) % 26);
  return out;
}

TEST_F(UpstreamTest, SixtyFourGetsAtOnceKeepTheThreadCountBounded) {
  brivanta::testing::LoopbackClient warm(brivanta::testing::Protocol::Http1);
  ASSERT_EQ(warm.request("GET", base() + "/Brivanta/documentos/notas.txt").status, 200);
  const size_t before = thread_count();
  // Every download waits on Graph's side, so that all 64 are open at once.
  h.fake.set_fault({{"server", "alt"}, {"delayMs", 3000}});
  CURLM* multi = curl_multi_init();
  std::vector<CURL*> handles;
  std::vector<std::string> bodies(64);
  for (size_t i = 0; i < bodies.size(); ++i) {
    CURL* c = curl_easy_init();
    curl_easy_setopt(c, CURLOPT_URL, (base() + "/Brivanta/documentos/notas.txt").c_str());
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_TIMEOUT, 60L);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &bodies[i]);
    curl_easy_setopt(
        c, CURLOPT_WRITEFUNCTION, +[](char* d, size_t s, size_t n, void* u) {
          static_cast<std::string*>(u)->append(d, s * n);
          return s * n;
        });
    curl_multi_add_handle(multi, c);
    handles.push_back(c);
  }
  size_t most_threads = 0;
  int running = 1;
  bool all_waiting = false;
  while (running > 0) {
    curl_multi_perform(multi, &running);
    curl_multi_poll(multi, nullptr, 0, 50, nullptr);
    if (!all_waiting && log_of("alt").size() >= 65) all_waiting = true;  // the warm-up's and all 64
    if (all_waiting) most_threads = std::max(most_threads, thread_count());
  }
  EXPECT_TRUE(all_waiting);
  EXPECT_LE(most_threads, before) << "the downloads ran without a thread of their own";
  for (size_t i = 0; i < handles.size(); ++i) {
    long status = 0;
    curl_easy_getinfo(handles[i], CURLINFO_RESPONSE_CODE, &status);
    EXPECT_EQ(status, 200);
    EXPECT_EQ(bodies[i], "Reunião às 10h.\n");
    curl_multi_remove_handle(multi, handles[i]);
    curl_easy_cleanup(handles[i]);
  }
  curl_multi_cleanup(multi);
}

// A body many times the drive's buffer arrives byte for byte over both protocols, also to a
// client that reads slower than Graph sends (the download pauses and goes on many times).
TEST_F(UpstreamTest, ALongBodyArrivesWholeAlsoToASlowClient) {
  const std::string big = pattern(5 * 1024 * 1024 + 12'345);
  auto fixture = small_fixture();
  fixture["sites"][0]["drives"][0]["items"].push_back({{"name", "grande.bin"}, {"content", big}});
  h.fake.load_fixture(fixture);
  const std::string url = base() + "/Brivanta/documentos/grande.bin";
  for (auto protocol : {brivanta::testing::Protocol::Http1, brivanta::testing::Protocol::Http2}) {
    brivanta::testing::LoopbackClient client(protocol);
    const auto reply = client.request("GET", url);
    EXPECT_EQ(reply.status, 200) << brivanta::testing::protocol_name(protocol);
    EXPECT_TRUE(reply.body == big) << brivanta::testing::protocol_name(protocol) << ": " << reply.body.size()
                                   << " bytes";
    if (protocol == brivanta::testing::Protocol::Http1) {
      // The download leaves its connection as it found it: the next request on it is answered.
      const auto next = client.request("GET", base() + "/Brivanta/documentos/notas.txt");
      EXPECT_EQ(next.status, 200);
      EXPECT_EQ(next.new_connections, 0);
      EXPECT_EQ(next.body, NOTAS);
    }
  }

  CURL* c = curl_easy_init();
  std::string body;
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_TIMEOUT, 60L);
  curl_easy_setopt(c, CURLOPT_MAX_RECV_SPEED_LARGE, static_cast<curl_off_t>(8 * 1024 * 1024));
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &body);
  curl_easy_setopt(
      c, CURLOPT_WRITEFUNCTION, +[](char* d, size_t s, size_t n, void* u) {
        static_cast<std::string*>(u)->append(d, s * n);
        return s * n;
      });
  EXPECT_EQ(curl_easy_perform(c), CURLE_OK);
  curl_easy_cleanup(c);
  EXPECT_TRUE(body == big) << "slow client: " << body.size() << " bytes";
  EXPECT_TRUE(wait_until([&] { return h.state->transfers().running() == 0; }, PATIENCE));
}

// Many HTTP/1.1 downloads at once to clients with small receive buffers: the lane's own writes
// to a client's socket stop short often, the server's task passes the rest on, and
// the two take turns many times a download. Each body still arrives whole, byte for byte as
// Graph sent it: it ends only when Graph's has, whoever wrote the bytes before.
TEST_F(UpstreamTest, DownloadsToClientsWithSmallReceiveBuffersArriveWhole) {
  constexpr size_t SIZE = 8 * 1024 * 1024 + 777;
  auto fixture = small_fixture();
  fixture["sites"][0]["drives"][0]["items"].push_back({{"name", "longo.bin"}, {"size", SIZE}, {"seed", 11}});
  h.fake.load_fixture(fixture);

  auto get = [](CURL* c, const std::string& url, std::string* body) {
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_TIMEOUT, 120L);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, body);
    curl_easy_setopt(
        c, CURLOPT_WRITEFUNCTION, +[](char* d, size_t s, size_t n, void* u) {
          static_cast<std::string*>(u)->append(d, s * n);
          return s * n;
        });
  };
  // What Graph holds, fetched straight from the fake.
  std::string graph;
  {
    CURL* c = curl_easy_init();
    get(c, h.fake.graph_root() + "/drives/" + DOCS_ID + "/root:/longo.bin:/content", &graph);
    curl_slist* auth = curl_slist_append(nullptr, h.fake.bearer_header().c_str());
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, auth);
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    ASSERT_EQ(curl_easy_perform(c), CURLE_OK);
    curl_easy_cleanup(c);
    curl_slist_free_all(auth);
  }
  ASSERT_EQ(graph.size(), SIZE);

  // Receive buffers of the clients (0: the system's own, which grows), and their reads.
  static constexpr int RECEIVE_BUFFERS[] = {4 * 1024, 16 * 1024, 64 * 1024, 256 * 1024, 0, 0};
  const std::string url = base() + "/Brivanta/documentos/longo.bin";
  for (int round = 0; round < 3; ++round) {
    CURLM* multi = curl_multi_init();
    std::vector<CURL*> handles;
    std::vector<std::string> bodies(std::size(RECEIVE_BUFFERS));
    for (size_t i = 0; i < bodies.size(); ++i) {
      bodies[i].reserve(SIZE);
      CURL* c = curl_easy_init();
      get(c, url, &bodies[i]);
      curl_easy_setopt(c, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
      curl_easy_setopt(c, CURLOPT_BUFFERSIZE, 16L * 1024);
      curl_easy_setopt(c, CURLOPT_SOCKOPTDATA, const_cast<int*>(&RECEIVE_BUFFERS[i]));
      curl_easy_setopt(
          c, CURLOPT_SOCKOPTFUNCTION, +[](void* size, curl_socket_t fd, curlsocktype) {
            const int bytes = *static_cast<int*>(size);
            if (bytes > 0) ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
            return static_cast<int>(CURL_SOCKOPT_OK);
          });
      curl_multi_add_handle(multi, c);
      handles.push_back(c);
    }
    int running = 1;
    while (running > 0) {
      curl_multi_perform(multi, &running);
      curl_multi_poll(multi, nullptr, 0, 50, nullptr);
    }
    int left = 0;
    while (CURLMsg* m = curl_multi_info_read(multi, &left)) {
      EXPECT_EQ(m->data.result, CURLE_OK) << "round " << round << ": " << curl_easy_strerror(m->data.result);
    }
    for (size_t i = 0; i < handles.size(); ++i) {
      long status = 0;
      curl_easy_getinfo(handles[i], CURLINFO_RESPONSE_CODE, &status);
      EXPECT_EQ(status, 200);
      EXPECT_TRUE(bodies[i] == graph) << "round " << round << ", receive buffer " << RECEIVE_BUFFERS[i] << ": "
                                      << bodies[i].size() << " bytes, not Graph's " << SIZE;
      curl_multi_remove_handle(multi, handles[i]);
      curl_easy_cleanup(handles[i]);
    }
    curl_multi_cleanup(multi);
  }
  EXPECT_TRUE(wait_until([&] { return h.state->transfers().running() == 0; }, PATIENCE));
}

// An HTTP/1.1 client that closes its connection during the body stops the Graph download.
TEST_F(UpstreamTest, AClientLeavingDuringTheBodyStopsItsGraphTransfer) {
  h.fake.set_fault({{"server", "alt"}, {"bytesPerSecond", 200}});
  {
    RawConnection conn(port());
    conn.send("GET /Brivanta/documentos/Relat%C3%B3rio%20final.XLSX HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    std::string in;
    const auto until = Clock::now() + PATIENCE;
    while (Clock::now() < until && !conn.closed_by_peer()) {
      in += conn.read_some(milliseconds(100));
      const size_t head_end = in.find("\r\n\r\n");
      if (head_end != std::string::npos && in.size() > head_end + 4) break;
    }
    ASSERT_TRUE(in.starts_with("HTTP/1.1 200")) << in;
  }
  EXPECT_TRUE(
      wait_until([&] { return !log_of("alt").empty() && log_of("alt").back().at("outcome") == "aborted"; }, PATIENCE))
      << h.fake.request_log().dump();
  EXPECT_TRUE(wait_until([&] { return h.state->transfers().running() == 0; }, PATIENCE));
}

TEST_F(UpstreamTest, AResetHttp2StreamStopsItsGraphTransfer) {
  const std::string file = "/Brivanta/documentos/Relat%C3%B3rio%20final.XLSX";
  // During the body: Graph sends slowly; the reset ends the download on Graph's side.
  h.fake.set_fault({{"server", "alt"}, {"bytesPerSecond", 200}});
  {
    RawConnection conn(port());
    conn.send(h2_get(port(), file));
    ASSERT_TRUE(wait_until([&] { return !log_of("alt").empty(); }, PATIENCE));
    ASSERT_TRUE(body_started(conn, 1));
    conn.send(rst_stream(1));
    EXPECT_TRUE(wait_until([&] { return log_of("alt").back().at("outcome") == "aborted"; }, PATIENCE))
        << h.fake.request_log().dump();
    EXPECT_TRUE(wait_until([&] { return h.state->transfers().running() == 0; }, PATIENCE));
    EXPECT_FALSE(conn.closed_by_peer()) << "only the stream ended, not its connection";
  }

  // Before the answer: Graph has not answered yet; the transfer stops without the download
  // it would have been sent on to.
  h.fake.clear_faults();
  h.fake.clear_log();
  h.fake.set_fault({{"server", "api"}, {"path", "/v1.0/drives/*"}, {"delayMs", 2000}});
  RawConnection conn(port());
  conn.send(h2_get(port(), file));
  ASSERT_TRUE(wait_until([&] { return !log_of("api").empty(); }, PATIENCE));
  conn.send(rst_stream(1));
  EXPECT_TRUE(wait_until([&] { return h.state->transfers().running() == 0; }, PATIENCE));
  // Once Graph's late answer has gone out, nothing follows it.
  ASSERT_TRUE(wait_until([&] { return !log_of("api").back().at("outcome").is_null(); }, PATIENCE));
  EXPECT_TRUE(log_of("alt").empty()) << "the download was never requested";
}

// The drive's Graph client with short limits: 2 s for a request without a streamed body (and a
// download up to its answer's head), and a body given up after 2 s without a byte.
constexpr milliseconds SHORT_TOTAL{2000};
constexpr milliseconds SHORT_STALL{2000};

class ShortTimeOutTest : public UpstreamTest {
 protected:
  ShortTimeOutTest() {
    adjust = [](WebDavSettings& s) {
      s.http.total_timeout = SHORT_TOTAL;
      s.http.stall_timeout = SHORT_STALL;
    };
  }
  // Adds `item` to the first library.
  void add_file(nlohmann::json item) {
    auto fixture = small_fixture();
    fixture["sites"][0]["drives"][0]["items"].push_back(std::move(item));
    h.fake.load_fixture(fixture);
  }
  std::vector<std::string> lines_with(std::string_view part) {
    std::vector<std::string> out;
    for (auto& line : h.log->take())
      if (line.find(part) != std::string::npos) out.push_back(line);
    return out;
  }
};

TEST_F(ShortTimeOutTest, ABodyOutlastsTheTotalTimeOutWhileAListingAndAnAnswersHeadDoNot) {
  const std::string content = pattern(100'000);
  add_file({{"name", "lento.bin"}, {"content", content}});
  h.fake.set_fault({{"server", "alt"}, {"bytesPerSecond", 25'000}});  // 4 s, never still for long
  const auto started = Clock::now();
  const Fetched slow = fetch(base() + "/Brivanta/documentos/lento.bin");
  EXPECT_EQ(slow.rc, CURLE_OK) << curl_easy_strerror(slow.rc);
  EXPECT_EQ(slow.status, 200);
  EXPECT_TRUE(slow.body == content) << slow.body.size() << " bytes";
  EXPECT_GT(Clock::now() - started, SHORT_TOTAL) << "the body took longer than the total time-out";
  EXPECT_TRUE(lines_with("download ended").empty());

  // Graph's answers come late: a listing and a download's head still have the total time-out.
  h.fake.clear_faults();
  h.fake.set_fault({{"server", "api"}, {"path", "/v1.0/drives/*"}, {"delayMs", 3 * SHORT_TOTAL.count()}});
  brivanta::testing::LoopbackClient client(brivanta::testing::Protocol::Http1);
  EXPECT_EQ(client.request("PROPFIND", base() + "/Brivanta/documentos/", "", {"Depth: 1"}).status, 503);
  EXPECT_EQ(fetch(base() + "/Brivanta/documentos/notas.txt").status, 502);
  const auto lines = h.log->take();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "[webdav] graph_list error: Timeout was reached"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "[webdav] stream_file error: Timeout was reached"), lines.end());
}

// A body that stops, or whose connection Graph drops, ends the answer as a failed transfer
// (never a short file), and the drive says how far it came, without the download's address.
TEST_F(ShortTimeOutTest, ADownloadThatEndsEarlyIsLoggedUnderItsPath) {
  add_file({{"name", "lento.bin"}, {"content", pattern(100'000)}});
  const std::pair<const char*, const char*> faults[] = {{"stallAfter", "Timeout was reached"},
                                                        {"cutAfter", "Transferred a partial file"}};
  for (const auto& [fault, error] : faults) {
    h.fake.clear_faults();
    h.fake.set_fault({{"server", "alt"}, {fault, 30'000}});
    const Fetched got = fetch(base() + "/Brivanta/documentos/lento.bin");
    EXPECT_EQ(got.status, 200) << fault;
    EXPECT_NE(got.rc, CURLE_OK) << fault;
    EXPECT_EQ(got.body.size(), 30'000u) << fault;
    const std::string line = std::string("[webdav] GET /documentos/lento.bin: the download ended after 30000 of ") +
                             "100000 bytes: " + error;
    std::vector<std::string> seen;
    EXPECT_TRUE(wait_until(
        [&] {
          for (auto& l : lines_with("download ended")) seen.push_back(l);
          return std::find(seen.begin(), seen.end(), line) != seen.end();
        },
        PATIENCE))
        << fault << ": " << (seen.empty() ? "nothing logged" : seen.front());
  }
}

// A client that stops reading fills the drive's buffer, and the download pauses for much longer
// than the stall time: the pause is the client's pace, not a stalled Graph, so the body goes on.
TEST_F(ShortTimeOutTest, ADownloadPausedForItsClientOutlastsTheStallTime) {
  constexpr size_t SIZE = 12 * 1024 * 1024;
  add_file({{"name", "grande.bin"}, {"size", SIZE}, {"seed", 5}});
  const Fetched graph = from_graph("grande.bin");
  ASSERT_EQ(graph.body.size(), SIZE);

  struct Reader {
    std::string body;
    bool rested = false;
  } reader;
  const Fetched got = fetch(base() + "/Brivanta/documentos/grande.bin", [&](CURL* c) {
    static const int receive_buffer = 16 * 1024;
    curl_easy_setopt(c, CURLOPT_BUFFERSIZE, 16L * 1024);
    curl_easy_setopt(c, CURLOPT_SOCKOPTDATA, const_cast<int*>(&receive_buffer));
    curl_easy_setopt(
        c, CURLOPT_SOCKOPTFUNCTION, +[](void* size, curl_socket_t fd, curlsocktype) {
          ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, size, sizeof(int));
          return static_cast<int>(CURL_SOCKOPT_OK);
        });
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &reader);
    // Reads nothing for longer than curl's speed window (5 s) and the stall time together.
    curl_easy_setopt(
        c, CURLOPT_WRITEFUNCTION, +[](char* d, size_t s, size_t n, void* u) {
          auto* r = static_cast<Reader*>(u);
          if (!std::exchange(r->rested, true)) std::this_thread::sleep_for(std::chrono::seconds(9));
          r->body.append(d, s * n);
          return s * n;
        });
  });
  EXPECT_EQ(got.rc, CURLE_OK) << curl_easy_strerror(got.rc);
  EXPECT_TRUE(reader.body == graph.body) << reader.body.size() << " bytes, not " << SIZE;
  EXPECT_TRUE(lines_with("download ended").empty());
}

// The whole server's downloads hold their read-ahead within one budget, over both protocols.
constexpr size_t SMALL_BUDGET = 2 * 1024 * 1024;

class BudgetTest : public UpstreamTest {
 protected:
  BudgetTest() {
    adjust = [](WebDavSettings& s) { s.download_budget = SMALL_BUDGET; };
  }
  const DownloadBudget& budget() const { return *h.state->download_budget(); }
};

// The body of an HTTP/1.1 answer of `length` bytes on `conn`, read as fast as it comes.
std::string read_answer(RawConnection& conn, size_t length) {
  std::string in;
  const auto until = Clock::now() + PATIENCE;
  size_t head_end = std::string::npos;
  while (Clock::now() < until && !conn.closed_by_peer()) {
    in += conn.read_some(milliseconds(100));
    if (head_end == std::string::npos) head_end = in.find("\r\n\r\n");
    if (head_end != std::string::npos && in.size() >= head_end + 4 + length) break;
  }
  if (head_end == std::string::npos || !in.starts_with("HTTP/1.1 200")) return "no answer: " + in.substr(0, 200);
  return in.substr(head_end + 4);
}

// Clients that stop reading fill what the drive may hold for them: the budget, and no more than
// a first piece each beyond it. Meanwhile other downloads and listings are answered at once, and
// every download held back that way still arrives whole once its client reads. When they have
// all gone, nothing is held.
TEST_F(BudgetTest, DownloadsHoldTheirReadAheadWithinOneBudget) {
  constexpr size_t SIZE = 16 * 1024 * 1024;
  auto fixture = small_fixture();
  auto& items = fixture["sites"][0]["drives"][0]["items"];
  items.push_back({{"name", "grande.bin"}, {"size", SIZE}, {"seed", 9}});
  items.push_back({{"name", "pequeno.bin"}, {"content", pattern(300'000)}});
  h.fake.load_fixture(fixture);
  const Fetched graph = from_graph("grande.bin");
  ASSERT_EQ(graph.body.size(), SIZE);

  constexpr size_t HTTP1_READERS = 8, HTTP2_READERS = 4;
  std::vector<std::unique_ptr<RawConnection>> http1, http2;
  for (size_t i = 0; i < HTTP1_READERS; ++i) {
    http1.push_back(std::make_unique<RawConnection>(port()));
    http1.back()->send("GET /Brivanta/documentos/grande.bin HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  }
  for (size_t i = 0; i < HTTP2_READERS; ++i) {
    http2.push_back(std::make_unique<RawConnection>(port()));
    http2.back()->send(h2_get(port(), "/Brivanta/documentos/grande.bin"));  // a window of 64 KiB, never opened
  }
  const size_t downloads = HTTP1_READERS + HTTP2_READERS;
  ASSERT_TRUE(wait_until([&] { return budget().used() + 512 * 1024 > SMALL_BUDGET; }, PATIENCE))
      << "used " << budget().used();
  for (int look = 0; look < 5; ++look) {
    std::this_thread::sleep_for(milliseconds(100));
    EXPECT_LE(budget().used(), SMALL_BUDGET);
    EXPECT_LE(budget().held(), budget().used() + downloads * DOWNLOAD_FIRST_PIECE);
  }

  // Nobody waits for room: another download over each protocol, a listing and an OPTIONS.
  for (auto protocol : {brivanta::testing::Protocol::Http1, brivanta::testing::Protocol::Http2}) {
    brivanta::testing::LoopbackClient client(protocol);
    const auto small = client.request("GET", base() + "/Brivanta/documentos/pequeno.bin");
    EXPECT_EQ(small.status, 200) << brivanta::testing::protocol_name(protocol);
    EXPECT_TRUE(small.body == pattern(300'000)) << small.body.size() << " bytes";
    EXPECT_EQ(client.request("PROPFIND", base() + "/Brivanta/documentos/", "", {"Depth: 1"}).status, 207);
    EXPECT_EQ(client.request("OPTIONS", base() + "/Brivanta/").status, 200);
  }

  // Each held-back download goes on once its client reads, whatever its share of the budget.
  for (size_t i = 0; i < HTTP1_READERS; ++i) {
    const std::string body = read_answer(*http1[i], SIZE);
    EXPECT_TRUE(body == graph.body) << "reader " << i << ": " << body.size() << " bytes";
  }
  http1.clear();
  http2.clear();
  EXPECT_TRUE(wait_until([&] { return budget().held() == 0 && budget().used() == 0; }, PATIENCE))
      << "held " << budget().held() << ", used " << budget().used();
  EXPECT_EQ(h.state->transfers().running(), 0u);
}

}  // namespace
}  // namespace brivanta::webdav
