#include "webdav/stream_file.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <algorithm>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

#include "net/http_status.h"
#include "webdav/dispatch.h"
#include "webdav/drive_lookup.h"
#include "webdav/paths.h"
#include "webdav/propfind.h"

namespace brivanta::webdav {

namespace asio = boost::asio;

namespace {

constexpr std::string_view OCTET_STREAM = "application/octet-stream";
// Bytes of one download held between Graph and the client before the download waits (besides
// the piece being sent to the client). Enough for both sides to ride out a late wake-up
// without standing still: smaller buffers cost a good part of the throughput.
constexpr size_t UPSTREAM_BUFFER = 2 * 1024 * 1024;

}  // namespace

bool visible_ascii_or_tab(std::string_view s) {
  for (char c : s) {
    const auto u = static_cast<unsigned char>(c);
    if (!(c == '\t' || (u >= 0x20 && u <= 0x7E))) return false;
  }
  return true;
}

std::optional<uint64_t> read_decimal(std::string_view s, uint64_t max) {
  if (s.starts_with('+')) s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  uint64_t n = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    const uint64_t d = static_cast<uint64_t>(c - '0');
    if (n > (max - d) / 10) return std::nullopt;
    n = n * 10 + d;
  }
  return n;
}

std::optional<uint64_t> upstream_content_length(std::string_view s) {
  return read_decimal(s, UINT64_MAX);  // digits and '+' only: visible ASCII by themselves
}

std::string upstream_content_type(const std::string* header) {
  if (header && visible_ascii_or_tab(*header)) return *header;
  return std::string(OCTET_STREAM);
}

namespace {

// One Graph download between the transfer lane that runs it and the task that passes it on.
// While the buffer is full the lane pauses the transfer (its connection's flow control holds
// Graph back; no thread waits), and the task resumes it once it has taken the buffer. The lane
// may outlive the task and the io_context, so this holds nothing of Asio: the task leaves a wake
// function here while it sleeps, and takes it back (under the mutex) before it goes away. A few
// buffers take turns: while the task sends one piece, the lane fills another, and a sent piece
// comes back as a next buffer, so a long download allocates no memory per piece. The
// HTTP client hands over at most 256 KiB a call, so the buffer never holds much more than
// UPSTREAM_BUFFER.
struct Upstream {
  std::mutex mutex;
  bool headers_known = false;
  long status = 0;
  net::Headers headers;
  std::string buffered;  // received, not yet taken by the task
  bool paused = false;   // the lane paused the transfer for room
  bool finished = false;
  std::optional<std::string> error;
  bool cancelled = false;
  std::function<void()> waker;
  std::shared_ptr<net::HttpTransfers::Transfer> transfer;

  // Under the mutex: wake the task if it sleeps.
  void wake() {
    if (!waker) return;
    auto w = std::move(waker);
    waker = nullptr;
    w();
  }

  // Stops the transfer at once (the client has gone, or the answer was dropped).
  void cancel() {
    std::shared_ptr<net::HttpTransfers::Transfer> t;
    {
      std::lock_guard lock(mutex);
      cancelled = true;
      waker = nullptr;
      t = transfer;
    }
    if (t) net::HttpTransfers::cancel(t);
  }
};

void start_download(const WebDavState& state, std::string url, std::string token, std::shared_ptr<Upstream> up) {
  net::HttpRequest r;
  r.url = std::move(url);
  r.bearer = std::move(token);
  r.on_headers = [up](long status, const net::Headers& headers) {
    std::lock_guard lock(up->mutex);
    up->headers_known = true;
    up->status = status;
    up->headers = headers;
    up->wake();
  };
  net::HttpTransfers::Handlers handlers;
  handlers.on_body = [up](std::string_view chunk) {
    using Take = net::HttpTransfers::Take;
    std::lock_guard lock(up->mutex);
    if (up->cancelled || up->status < 200 || up->status > 299) return Take::Stop;  // an error's body is not read
    if (up->buffered.size() >= UPSTREAM_BUFFER) {
      up->paused = true;
      return Take::Pause;
    }
    // Grown by doubling alone, the buffer would end at up to twice the size it can ever need
    // (and std::string rounds a reserve up the same way, unless the string starts out empty).
    std::string& b = up->buffered;
    if (b.size() + chunk.size() > b.capacity()) {
      std::string grown;
      grown.reserve(std::min(std::max(2 * b.capacity(), b.size() + chunk.size()), UPSTREAM_BUFFER + chunk.size()));
      grown.append(b);
      b.swap(grown);
    }
    b.append(chunk);
    up->wake();
    return Take::Taken;
  };
  handlers.on_done = [up](std::expected<net::HttpResponse, std::string> outcome) {
    std::lock_guard lock(up->mutex);
    up->finished = true;
    if (!outcome) up->error = std::move(outcome.error());
    up->transfer = nullptr;
    up->wake();
  };
  auto transfer = state.transfers().start(std::move(r), std::move(handlers));
  std::lock_guard lock(up->mutex);
  if (!up->finished) up->transfer = std::move(transfer);
}

// The task's side of one download: owns the timer it sleeps on.
class UpstreamBody : public net::ResponseBodySource {
 public:
  UpstreamBody(const asio::any_io_executor& ex, std::shared_ptr<Upstream> up)
      : executor_(ex), timer_(std::make_shared<asio::steady_timer>(ex)), up_(std::move(up)) {}
  ~UpstreamBody() override { up_->cancel(); }
  UpstreamBody(const UpstreamBody&) = delete;
  UpstreamBody& operator=(const UpstreamBody&) = delete;

  // Sleeps until `ready` holds (checked under the mutex).
  template <class Ready>
  asio::awaitable<void> wait_until(Ready ready) {
    for (;;) {
      {
        std::lock_guard lock(up_->mutex);
        if (ready()) co_return;
        up_->waker = [ex = executor_, weak = std::weak_ptr<asio::steady_timer>(timer_)] {
          asio::post(ex, [weak] {
            if (auto t = weak.lock()) t->cancel();
          });
        };
      }
      timer_->expires_at(asio::steady_timer::time_point::max());
      auto waited = timer_->async_wait(asio::as_tuple(asio::use_awaitable));
      co_await std::move(waited);
    }
  }

  asio::awaitable<std::expected<std::optional<std::string>, std::string>> next() override {
    auto ready = [this] { return !up_->buffered.empty() || up_->finished || up_->cancelled; };
    auto waited = wait_until(ready);
    co_await std::move(waited);
    std::unique_lock lock(up_->mutex);
    if (up_->cancelled) co_return std::unexpected(std::string("cancelled"));
    if (!up_->buffered.empty()) {
      std::string next_buffer;
      if (!spares_.empty()) {
        next_buffer = std::move(spares_.back());
        spares_.pop_back();
        spare_bytes_ -= next_buffer.capacity();
      }
      std::string piece = std::exchange(up_->buffered, std::move(next_buffer));
      if (std::exchange(up_->paused, false) && up_->transfer) {
        auto transfer = up_->transfer;
        lock.unlock();
        net::HttpTransfers::resume(transfer);
      }
      co_return std::optional<std::string>(std::move(piece));
    }
    if (up_->error) co_return std::unexpected(*up_->error);
    co_return std::optional<std::string>{};
  }

  // Kept here, not under the mutex: the next piece taken leaves one as the lane's buffer.
  void recycle(std::string piece) override {
    piece.clear();
    if (spare_bytes_ + piece.capacity() > MAX_SPARE_BYTES) return;
    spare_bytes_ += piece.capacity();
    spares_.push_back(std::move(piece));
  }

  // On the task's executor, so the timer can be touched directly.
  void cancel() override {
    up_->cancel();
    timer_->cancel();
  }

 private:
  asio::any_io_executor executor_;
  std::shared_ptr<asio::steady_timer> timer_;
  std::shared_ptr<Upstream> up_;
  // Sent pieces, emptied, to be the lane's next buffers. Over HTTP/2 a piece comes back only
  // once the frames holding it are written, after several more pieces have been taken (the
  // write batch holds up to 1 MiB): keeping a few lets a long download reuse its buffers
  // instead of allocating (and faulting in) new ones.
  static constexpr size_t MAX_SPARE_BYTES = 2 * UPSTREAM_BUFFER;
  std::vector<std::string> spares_;
  size_t spare_bytes_ = 0;
};

}  // namespace

std::string_view content_type_for_extension(std::string_view e) {
  if (e == "docx" || e == "docm") return "application/vnd.openxmlformats-officedocument.wordprocessingml.document";
  if (e == "xlsx" || e == "xlsm") return "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";
  if (e == "pptx" || e == "pptm") return "application/vnd.openxmlformats-officedocument.presentationml.presentation";
  if (e == "doc") return "application/msword";
  if (e == "xls") return "application/vnd.ms-excel";
  if (e == "ppt") return "application/vnd.ms-powerpoint";
  if (e == "pdf") return "application/pdf";
  if (e == "txt") return "text/plain";
  if (e == "csv") return "text/csv";
  if (e == "png") return "image/png";
  if (e == "jpg" || e == "jpeg") return "image/jpeg";
  if (e == "gif") return "image/gif";
  if (e == "mp4") return "video/mp4";
  if (e == "mp3") return "audio/mpeg";
  if (e == "zip") return "application/zip";
  if (e == "eml") return "message/rfc822";
  return OCTET_STREAM;
}

asio::awaitable<net::LoopbackResponse> stream_file(const net::LoopbackRequest& request, WebDavState& state,
                                                   bool is_head) {
  const std::string key = stripped_request_path(request.target);
  const std::vector<std::string> segments = path_segments(key);
  if (segments.size() < 2) co_return empty_response(404);
  if (!picker_gate_open(state)) co_return empty_response(403);
  const uint64_t now = state.now();
  if (auto locked_at = state.lock_time(key)) {
    const uint64_t elapsed = now < *locked_at ? 0 : now - *locked_at;
    if (elapsed <= LOCK_HIDE_MS) co_return empty_response(404);
  }
  std::string rest;
  for (size_t i = 1; i < segments.size(); ++i) {
    if (i > 1) rest.push_back('/');
    rest += segments[i];
  }
  auto drive = state.drive_for_slug(segments[0]);
  if (!drive || !drive_id_is_safe(drive->drive_id)) co_return empty_response(404);
  // A "." or ".." segment would step out of the library inside Graph's path syntax.
  if (has_dot_segment(segments)) co_return empty_response(404);
  std::string token = state.token();
  if (token.empty()) {
    state.log("[webdav] GET " + key + ": token not set");
    co_return empty_response(503);
  }
  if (is_head) co_return empty_response(200);

  auto up = std::make_shared<Upstream>();
  auto body = std::make_unique<UpstreamBody>(co_await asio::this_coro::executor, up);
  start_download(state,
                 state.graph_base() + "/drives/" + drive->drive_id + "/root:/" + encode_graph_path(rest) + ":/content",
                 std::move(token), up);
  auto answered = [&] { return up->headers_known || up->finished; };
  auto waited = body->wait_until(answered);
  co_await std::move(waited);

  long status = 0;
  net::Headers headers;
  {
    std::lock_guard lock(up->mutex);
    if (!up->headers_known) {
      state.log("[webdav] stream_file error: " + up->error.value_or("no response"));
      co_return empty_response(502);
    }
    status = up->status;
    headers = up->headers;
  }
  if (status < 200 || status > 299) {
    state.log("[webdav] stream_file: upstream " + net::status_text(status));
    co_return empty_response(502);
  }

  auto find = [&](std::string_view name) -> const std::string* { return find_header(headers, name); };
  const std::string upstream_type = upstream_content_type(find("content-type"));
  const std::string& file_name = segments.back();
  std::string type(content_type_for_extension(extension_of(file_name)));
  if (type == OCTET_STREAM) type = upstream_type;
  std::optional<uint64_t> length;
  if (const std::string* l = find("content-length")) length = upstream_content_length(*l);

  net::LoopbackResponse r = empty_response(200);
  r.headers.emplace_back("Content-Type", std::move(type));
  r.headers.emplace_back("Content-Disposition", "attachment; filename*=UTF-8''" + dav_percent_encode(file_name));
  if (length) r.headers.emplace_back("Content-Length", std::to_string(*length));
  for (const auto& [k, v] : r.headers) {
    if (!net::header_field_sendable(k, v)) co_return empty_response(500);
  }
  r.stream = std::move(body);
  co_return r;
}

}  // namespace brivanta::webdav
