#include "webdav/stream_file.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "net/http_status.h"
#include "support/text.h"
#include "webdav/dispatch.h"
#include "webdav/drive_lookup.h"
#include "webdav/paths.h"
#include "webdav/propfind.h"
#include "webdav/upstream.h"

namespace brivanta::webdav {

namespace asio = boost::asio;

namespace {

constexpr std::string_view OCTET_STREAM = "application/octet-stream";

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

// The Graph transfer behind one download, doing what its Upstream asks of it (go on, stop). The
// lane may call back before start() has answered the transfer: what is asked until then is done
// once it is there.
class LaneTransfer {
 public:
  void act(Upstream::Lane what) {
    if (what == Upstream::Lane::AsIs) return;
    std::shared_ptr<net::HttpTransfers::Transfer> t;
    {
      std::lock_guard lock(mutex_);
      if (!transfer_) {
        if (!ended_ && pending_ != Upstream::Lane::Stop) pending_ = what;
        return;
      }
      t = transfer_;
    }
    apply(what, t);
  }
  void started(std::shared_ptr<net::HttpTransfers::Transfer> transfer) {
    Upstream::Lane pending = Upstream::Lane::AsIs;
    {
      std::lock_guard lock(mutex_);
      if (ended_) return;
      transfer_ = transfer;
      pending = std::exchange(pending_, Upstream::Lane::AsIs);
    }
    apply(pending, transfer);
  }
  void ended() {
    std::lock_guard lock(mutex_);
    ended_ = true;
    transfer_ = nullptr;
  }

 private:
  static void apply(Upstream::Lane what, const std::shared_ptr<net::HttpTransfers::Transfer>& t) {
    if (what == Upstream::Lane::Resume) net::HttpTransfers::resume(t);
    if (what == Upstream::Lane::Stop) net::HttpTransfers::cancel(t);
  }

  std::mutex mutex_;
  std::shared_ptr<net::HttpTransfers::Transfer> transfer_;
  bool ended_ = false;
  Upstream::Lane pending_ = Upstream::Lane::AsIs;
};

// One download: its bytes on their way and its transfer. The lane may outlive the task and the
// io_context, so this holds nothing of Asio: the task leaves a wake function with the Upstream
// while it sleeps.
struct Download {
  explicit Download(std::shared_ptr<DownloadBudget> budget) : up(std::move(budget)) {}
  Upstream up;
  LaneTransfer lane;
};

void start_download(const WebDavState& state, std::string url, std::string token,
                    const std::shared_ptr<Download>& download) {
  net::HttpRequest r;
  r.url = std::move(url);
  r.bearer = std::move(token);
  // A file of any size: the client's total time-out ends with the answer's head, and the body
  // is bounded by the stall rule (a transfer paused for the client's pace is not checked).
  r.deadline = net::HttpRequest::Deadline::ExceptStreamedBodies;
  r.on_headers = [download](long status, const net::Headers& headers) { download->up.answered(status, headers); };
  net::HttpTransfers::Handlers handlers;
  handlers.on_body = [download](std::string_view chunk) { return download->up.receive(chunk); };
  handlers.on_received = [download] { download->lane.act(download->up.received()); };
  handlers.on_done = [download](std::expected<net::HttpResponse, std::string> outcome) {
    download->lane.ended();
    download->up.finished(outcome ? std::nullopt : std::optional<std::string>(std::move(outcome.error())));
  };
  download->lane.started(state.transfers().start(std::move(r), std::move(handlers)));
}

// The task's side of one download: owns the timer it sleeps on.
class UpstreamBody : public net::ResponseBodySource {
 public:
  UpstreamBody(const asio::any_io_executor& ex, std::shared_ptr<Download> download)
      : executor_(ex), timer_(std::make_shared<asio::steady_timer>(ex)), download_(std::move(download)) {}
  ~UpstreamBody() override { download_->lane.act(download_->up.cancel()); }
  UpstreamBody(const UpstreamBody&) = delete;
  UpstreamBody& operator=(const UpstreamBody&) = delete;

  // A download that ends early is logged under its lock key (never its address, whose query
  // may carry a token) with how far it came.
  void report_early_end(const WebDavState& state, std::string key, std::optional<uint64_t> length) {
    state_ = &state;
    key_ = std::move(key);
    length_ = length;
  }

  // Sleeps until `happened` (Upstream::head_or_wake or body_or_wake, given the wake function) holds.
  template <class Happened>
  asio::awaitable<void> wait_until(Happened happened) {
    for (;;) {
      auto wake = [ex = executor_, weak = std::weak_ptr<asio::steady_timer>(timer_)] {
        asio::post(ex, [weak] {
          if (auto t = weak.lock()) t->cancel();
        });
      };
      if (happened(std::move(wake))) co_return;
      timer_->expires_at(asio::steady_timer::time_point::max());
      auto waited = timer_->async_wait(asio::as_tuple(asio::use_awaitable));
      co_await std::move(waited);
    }
  }

  asio::awaitable<std::expected<std::optional<std::string>, std::string>> next() override {
    Upstream& up = download_->up;
    up.pieces_written();  // the server has written every piece it took before
    for (;;) {
      auto waited = wait_until([&up](std::function<void()> wake) { return up.body_or_wake(std::move(wake)); });
      co_await std::move(waited);
      Upstream::Step step = up.next();
      download_->lane.act(step.then);
      switch (step.kind) {
        case Upstream::Step::Kind::Piece:
          co_return std::optional<std::string>(std::move(step.piece));
        case Upstream::Step::Kind::End:
          co_return std::optional<std::string>{};
        case Upstream::Step::Kind::Failed:
          if (state_) {
            state_->log("[webdav] GET " + key_ + ": the download ended after " + std::to_string(up.delivered()) +
                        (length_ ? " of " + std::to_string(*length_) : std::string()) + " bytes: " + step.error);
          }
          co_return std::unexpected(std::move(step.error));
        case Upstream::Step::Kind::Cancelled:
          co_return std::unexpected(std::string("cancelled"));
        case Upstream::Step::Kind::Nothing:
          // The lane wrote what was held to the client itself after the wait saw it: the body
          // goes on, and only Graph's end ends it.
          break;
      }
    }
  }

  // A sent piece, emptied, becomes a spare for the lane; a lane that waited for a piece goes on
  // with it.
  void recycle(std::string piece) override { download_->lane.act(download_->up.recycle(std::move(piece))); }

  bool writes_to_sink() const override { return true; }
  void write_to(std::shared_ptr<net::BodySink> sink) override { download_->up.write_to(std::move(sink)); }

  // On the task's executor, so the timer can be touched directly.
  void cancel() override {
    download_->lane.act(download_->up.cancel());
    timer_->cancel();
  }

 private:
  asio::any_io_executor executor_;
  std::shared_ptr<asio::steady_timer> timer_;
  std::shared_ptr<Download> download_;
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

  auto download = std::make_shared<Download>(state.download_budget());
  auto body = std::make_unique<UpstreamBody>(co_await asio::this_coro::executor, download);
  start_download(state,
                 state.graph_base() + "/drives/" + drive->drive_id + "/root:/" + encode_graph_path(rest) + ":/content",
                 std::move(token), download);
  auto waited =
      body->wait_until([&download](std::function<void()> wake) { return download->up.head_or_wake(std::move(wake)); });
  co_await std::move(waited);

  Upstream::Head head = download->up.head();
  if (!head.known) {
    state.log("[webdav] stream_file error: " + head.error.value_or("no response"));
    co_return empty_response(502);
  }
  const long status = head.status;
  const net::Headers& headers = head.headers;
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
