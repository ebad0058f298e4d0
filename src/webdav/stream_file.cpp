#include "webdav/stream_file.h"

#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "net/http_status.h"
#include "support/text.h"
#include "webdav/dispatch.h"
#include "webdav/download_budget.h"
#include "webdav/drive_lookup.h"
#include "webdav/paths.h"
#include "webdav/propfind.h"

namespace brivanta::webdav {

namespace asio = boost::asio;

namespace {

constexpr std::string_view OCTET_STREAM = "application/octet-stream";
// Bytes of one download held between Graph and the client before the download waits (besides
// the pieces being sent to the client). Enough for both sides to ride out a late wake-up
// without standing still: smaller buffers cost a good part of the throughput.
constexpr size_t UPSTREAM_BUFFER = 2 * 1024 * 1024;
// The unit the held bytes are kept and handed over in. Below the allocator's mapping threshold
// (1 MiB, keep_freed_memory_for_reuse in support/runtime.h), so a piece comes from the heap, not
// a fresh mapping.
constexpr size_t PIECE = 512 * 1024;
// A download's first piece, the one it holds whatever the budget.
constexpr size_t FIRST_PIECE = DOWNLOAD_FIRST_PIECE;
// Sent pieces kept for the lane's next bytes: the pieces queued in the server's writer and on
// their way back, so that a long download allocates none.
constexpr size_t MAX_SPARE_BYTES = 2 * UPSTREAM_BUFFER;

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
  return parse_decimal(s, max);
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
// Graph back; no thread waits), and the task resumes it once it has taken a piece. The lane
// may outlive the task and the io_context, so this holds nothing of Asio: the task leaves a wake
// function here while it sleeps, and takes it back (under the mutex) before it goes away.
// The body is held in pieces of a fixed size that never grow: the lane fills one, queues it
// when the next bytes would not fit and goes on in a spare one, and a piece the server has sent
// comes back as a spare. So a long download allocates no memory per piece and copies each byte
// once, however late a sent piece comes back (over HTTP/2 a piece comes back only once every
// frame holding it is written, after the task has taken the next ones).
// Every piece but the first is taken from the server's download budget; when it refuses one, the
// lane pauses until a piece of this download comes back, so that a download keeps at least its
// piece in hand going.
struct Upstream {
  explicit Upstream(std::shared_ptr<DownloadBudget> b) : budget(std::move(b)) {}
  ~Upstream() { release(piece_bytes); }
  Upstream(const Upstream&) = delete;
  Upstream& operator=(const Upstream&) = delete;

  std::mutex mutex;
  bool headers_known = false;
  long status = 0;
  net::Headers headers;
  std::deque<std::string> ready;  // full pieces, received, not yet taken by the task
  std::string filling;            // the piece the lane appends to
  size_t held = 0;                // bytes in `ready` and `filling`
  std::vector<std::string> spares;
  size_t spare_bytes = 0;
  // The capacity of every piece of the download, wherever it is (held, spare or with the server),
  // and the part of it taken from the budget: all but FIRST_PIECE.
  std::shared_ptr<DownloadBudget> budget;
  size_t piece_bytes = 0;
  size_t charged = 0;
  bool paused = false;   // the lane paused the transfer for room
  size_t paused_on = 0;  // the size of the chunk it paused on
  bool finished = false;
  std::optional<std::string> error;
  bool cancelled = false;
  std::function<void()> waker;
  std::shared_ptr<net::HttpTransfers::Transfer> transfer;
  // The client's socket, while the lane may write to it itself (HTTP/1.1): once the bytes that
  // arrived together have been appended, and while every piece the task took has been written,
  // the lane sends what is held there at once, and wakes the task only for what the socket does
  // not take.
  int direct_fd = -1;
  uint64_t direct_limit = 0;
  uint64_t direct_bytes = 0;  // written by the lane
  uint64_t taken_bytes = 0;   // taken by the task
  bool outstanding = false;   // the task has a piece it may not have written yet

  // Under the mutex: wake the task if it sleeps.
  void wake() {
    if (!waker) return;
    auto w = std::move(waker);
    waker = nullptr;
    w();
  }

  static size_t beyond_first(size_t bytes) { return bytes > FIRST_PIECE ? bytes - FIRST_PIECE : 0; }
  // The budget `bytes` more of piece memory would take.
  size_t charge_for(size_t bytes) const {
    const size_t due = beyond_first(piece_bytes + bytes);
    return due > charged ? due - charged : 0;
  }

  // Under the mutex: `bytes` more of piece memory, with the budget's share of it.
  bool hold(size_t bytes) {
    const size_t charge = charge_for(bytes);
    if (charge > 0 && !budget->try_take(charge)) return false;
    charged += charge;
    piece_bytes += bytes;
    budget->holding(bytes);
    return true;
  }
  // Under the mutex (or by the last owner): `bytes` of piece memory freed, and the budget's share.
  void release(size_t bytes) {
    piece_bytes -= bytes;
    budget->released(bytes);
    const size_t keep = beyond_first(piece_bytes);
    if (charged > keep) {
      budget->give_back(charged - keep);
      charged = keep;
    }
  }

  // Under the mutex: an empty piece, a spare or a new one; none when the budget refuses a new one.
  std::optional<std::string> spare() {
    if (spares.empty()) {
      const size_t size = piece_bytes == 0 ? FIRST_PIECE : PIECE;
      if (!hold(size)) return std::nullopt;
      std::string fresh;
      fresh.reserve(size);
      return fresh;
    }
    std::string piece = std::move(spares.back());
    spares.pop_back();
    spare_bytes -= piece.capacity();
    return piece;
  }

  // Under the mutex: the lane's next bytes; false when they need a piece the budget refuses.
  bool append(std::string_view chunk) {
    const bool piece_in_use = filling.capacity() >= FIRST_PIECE;
    if (!piece_in_use || (!filling.empty() && filling.size() + chunk.size() > filling.capacity())) {
      auto next = spare();
      if (!next) return false;
      if (!filling.empty()) ready.push_back(std::move(filling));
      filling = std::move(*next);
    }
    const size_t before = filling.capacity();
    filling.append(chunk);  // grows only for a chunk larger than a piece, which curl never hands over
    if (filling.capacity() > before) {
      piece_bytes += filling.capacity() - before;
      budget->holding(filling.capacity() - before);
    }
    held += chunk.size();
    return true;
  }

  // Under the mutex: the chunk the lane paused on would be taken now.
  bool room_again() const {
    if (!paused || held >= UPSTREAM_BUFFER) return false;
    if (filling.capacity() >= FIRST_PIECE && filling.capacity() - filling.size() >= paused_on) return true;
    const size_t size = piece_bytes == 0 ? FIRST_PIECE : PIECE;
    return !spares.empty() || charge_for(size) == 0 || budget->fits(charge_for(size));
  }
  // Under the mutex: the transfer to resume when the lane's chunk would be taken now.
  std::shared_ptr<net::HttpTransfers::Transfer> resume_if_room() {
    if (!room_again() || !transfer) return nullptr;
    paused = false;
    return transfer;
  }

  // Under the mutex: the oldest bytes, at most one piece.
  std::string take() {
    std::string piece;
    if (!ready.empty()) {
      piece = std::move(ready.front());
      ready.pop_front();
    } else {
      piece = std::exchange(filling, std::string());
    }
    held -= piece.size();
    return piece;
  }

  // Under the mutex: the lane writes no more to the client's socket.
  void stop_writing_directly() {
    if (direct_fd < 0) return;
    ::close(direct_fd);
    direct_fd = -1;
  }

  // Under the mutex: keeps an emptied piece for the lane's next bytes, within MAX_SPARE_BYTES.
  void keep_spare(std::string piece) {
    if (piece.capacity() < FIRST_PIECE) return;  // none of the download's pieces
    if (spare_bytes + piece.capacity() > MAX_SPARE_BYTES) return release(piece.capacity());
    piece.clear();
    spare_bytes += piece.capacity();
    spares.push_back(std::move(piece));
  }

  enum class Sent { Done, Blocked, Gone };
  // Under the mutex, on the lane: what is held, to the client's socket, while the lane may write
  // there. Blocked: the socket took only part (or the lane may not write there any more); the
  // task has the rest to pass on. Gone: the client's socket has failed.
  Sent send_held() {
    if (direct_fd < 0 || outstanding || held == 0) return Sent::Done;
    if (direct_bytes + taken_bytes + held > direct_limit) {
      // More than the answer declared: the task hands it to the server, whose check fails it.
      stop_writing_directly();
      return Sent::Blocked;
    }
    while (held > 0) {
      const bool whole = !ready.empty();
      std::string& piece = whole ? ready.front() : filling;
      const ssize_t n = ::send(direct_fd, piece.data(), piece.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return errno == EAGAIN ? Sent::Blocked : Sent::Gone;  // EWOULDBLOCK is EAGAIN on Linux
      const auto sent = static_cast<size_t>(n);
      direct_bytes += sent;
      held -= sent;
      if (sent < piece.size()) {
        piece.erase(0, sent);
        return Sent::Blocked;
      }
      if (whole) {
        keep_spare(std::move(piece));
        ready.pop_front();
      } else {
        filling.clear();
      }
    }
    return Sent::Done;
  }

  // Stops the transfer at once (the client has gone, or the answer was dropped).
  void cancel() {
    std::shared_ptr<net::HttpTransfers::Transfer> t;
    {
      std::lock_guard lock(mutex);
      cancelled = true;
      waker = nullptr;
      stop_writing_directly();
      t = transfer;
    }
    if (t) net::HttpTransfers::cancel(t);
  }
};

void start_download(const WebDavState& state, std::string url, std::string token, std::shared_ptr<Upstream> up) {
  net::HttpRequest r;
  r.url = std::move(url);
  r.bearer = std::move(token);
  // A file of any size: the client's total time-out ends with the answer's head, and the body
  // is bounded by the stall rule (a transfer paused for the client's pace is not checked).
  r.deadline = net::HttpRequest::Deadline::ExceptStreamedBodies;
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
    // Passed on once the bytes that came with it are in (on_received).
    if (up->held < UPSTREAM_BUFFER && up->append(chunk)) return Take::Taken;
    up->paused = true;
    up->paused_on = chunk.size();
    return Take::Pause;
  };
  handlers.on_received = [up] {
    std::shared_ptr<net::HttpTransfers::Transfer> resume, stop;
    {
      std::lock_guard lock(up->mutex);
      switch (up->send_held()) {
        case Upstream::Sent::Done:
          if (up->held > 0) up->wake();  // the task passes them on
          // A transfer paused for room while the task had a piece goes on once the room is back.
          resume = up->resume_if_room();
          break;
        case Upstream::Sent::Blocked:
          up->wake();  // the task passes the rest on once the socket has room
          break;
        case Upstream::Sent::Gone:
          up->cancelled = true;
          up->stop_writing_directly();
          up->wake();
          stop = up->transfer;
          break;
      }
    }
    if (resume) net::HttpTransfers::resume(resume);
    if (stop) net::HttpTransfers::cancel(stop);
  };
  handlers.on_done = [up](std::expected<net::HttpResponse, std::string> outcome) {
    std::lock_guard lock(up->mutex);
    up->finished = true;
    up->stop_writing_directly();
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

  // A download that ends early is logged under its lock key (never its address, whose query
  // may carry a token) with how far it came.
  void report_early_end(const WebDavState& state, std::string key, std::optional<uint64_t> length) {
    state_ = &state;
    key_ = std::move(key);
    length_ = length;
  }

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
    {
      std::lock_guard lock(up_->mutex);
      up_->outstanding = false;  // the server has written every piece it took before
    }
    auto ready = [this] { return up_->held > 0 || up_->finished || up_->cancelled; };
    for (;;) {
      auto waited = wait_until(ready);
      co_await std::move(waited);
      std::unique_lock lock(up_->mutex);
      if (up_->cancelled) co_return std::unexpected(std::string("cancelled"));
      if (up_->held > 0) {
        std::string piece = up_->take();
        up_->taken_bytes += piece.size();
        up_->outstanding = true;
        if (auto transfer = up_->resume_if_room()) {
          lock.unlock();
          net::HttpTransfers::resume(transfer);
        }
        co_return std::optional<std::string>(std::move(piece));
      }
      if (up_->finished) {
        if (!up_->error) co_return std::optional<std::string>{};
        if (state_) {
          const uint64_t received = up_->taken_bytes + up_->direct_bytes;
          state_->log("[webdav] GET " + key_ + ": the download ended after " + std::to_string(received) +
                      (length_ ? " of " + std::to_string(*length_) : std::string()) + " bytes: " + *up_->error);
        }
        co_return std::unexpected(*up_->error);
      }
      // The lane sent what was held to the socket itself after the wait saw it: the body goes
      // on, and only Graph's end ends it.
    }
  }

  // A sent piece, emptied, becomes a spare for the lane, as long as the spares stay within
  // MAX_SPARE_BYTES; a lane that waited for a piece goes on with it.
  void recycle(std::string piece) override {
    if (piece.capacity() < FIRST_PIECE) return;
    std::shared_ptr<net::HttpTransfers::Transfer> resume;
    {
      std::lock_guard lock(up_->mutex);
      up_->keep_spare(std::move(piece));
      resume = up_->resume_if_room();
    }
    if (resume) net::HttpTransfers::resume(resume);
  }

  bool writes_directly() const override { return true; }
  void write_directly(int fd, uint64_t limit) override {
    std::lock_guard lock(up_->mutex);
    up_->stop_writing_directly();
    if (up_->finished || up_->cancelled) {
      ::close(fd);
      return;
    }
    up_->direct_fd = fd;
    up_->direct_limit = limit;
  }
  uint64_t written_directly() const override {
    std::lock_guard lock(up_->mutex);
    return up_->direct_bytes;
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
  const WebDavState* state_ = nullptr;
  std::string key_;
  std::optional<uint64_t> length_;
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

  auto up = std::make_shared<Upstream>(state.download_budget());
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
  body->report_early_end(state, key, length);
  r.stream = std::move(body);
  co_return r;
}

}  // namespace brivanta::webdav
