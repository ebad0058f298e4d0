// The HTTP/2 front end of the loopback server (cleartext, prior knowledge) on nghttp2.
//
// Everything of one connection runs on its strand: a reader that feeds nghttp2, a writer that
// drains it onto the socket, and one task per request stream that runs the handler and, for a
// streamed body, pumps its pieces into the stream's queue (bounded per stream, per connection
// and for the whole server, so a slow client holds the producer back instead of filling memory),
// and a sweeper that resets streams whose request does not end in time. Body bytes are not
// copied on their way out (loopback_h2_output.h).
#include <nghttp2/nghttp2.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <deque>
#include <exception>
#include <expected>
#include <map>
#include <optional>
#include <vector>

#include "net/loopback_h2_output.h"
#include "net/loopback_session.h"
#include "support/text.h"

namespace brivanta::net::detail {

namespace {

using namespace boost::asio::experimental::awaitable_operators;

constexpr size_t STREAM_HIGH_WATER = 256 * 1024;  // queued bytes of one stream before its pump waits
constexpr size_t WRITE_BATCH = 1024 * 1024;
constexpr size_t FRAME_HEADER = 9;
// What one request header field costs to hold besides its name and value (the pair of strings).
constexpr size_t FIELD_OVERHEAD = sizeof(std::pair<std::string, std::string>);
// How often a streamed body waiting for the whole server's buffer looks again.
constexpr std::chrono::milliseconds SERVER_BUFFER_RECHECK{10};
// Empty DATA frames (no payload and no end of the request) a client may send: a burst, then a
// few a second (the allowance nghttp2 gives stream resets); past it the connection is closed.
constexpr double EMPTY_DATA_BURST = 1000;
constexpr double EMPTY_DATA_PER_SECOND = 33;

using Clock = std::chrono::steady_clock;

// Bytes one connection holds, kept beside the server's totals. Shared with its streams, which
// give back what they still hold when they go.
struct Held {
  explicit Held(std::shared_ptr<const ServerShared> s)
      : shared(std::move(s)),
        response(shared->counters.response_bytes),
        headers(shared->counters.request_header_bytes) {}
  std::shared_ptr<const ServerShared> shared;  // whose counters the counts add to
  ByteCount response;
  ByteCount headers;
};

class H2Session : public std::enable_shared_from_this<H2Session> {
 public:
  H2Session(std::shared_ptr<Connection> connection, std::shared_ptr<const ServerShared> shared)
      : connection_(std::move(connection)),
        socket_(connection_, &connection_->socket),
        shared_(std::move(shared)),
        held_(std::make_shared<Held>(shared_)),
        write_signal_(socket_->get_executor()),
        sweep_signal_(socket_->get_executor()),
        socket_writer_(*connection_, shared_->options.write_timeout, false) {}

  bool init() {
    nghttp2_session_callbacks* cbs = nullptr;
    if (nghttp2_session_callbacks_new(&cbs) != 0) return false;
    nghttp2_session_callbacks_set_on_begin_headers_callback(cbs, on_begin_headers);
    nghttp2_session_callbacks_set_on_header_callback(cbs, on_header);
    nghttp2_session_callbacks_set_on_frame_recv_callback(cbs, on_frame_recv);
    nghttp2_session_callbacks_set_on_data_chunk_recv_callback(cbs, on_data_chunk_recv);
    nghttp2_session_callbacks_set_on_stream_close_callback(cbs, on_stream_close);
    nghttp2_session_callbacks_set_send_data_callback(cbs, send_data);
    nghttp2_session* session = nullptr;
    const int rv = nghttp2_session_server_new(&session, cbs, this);
    nghttp2_session_callbacks_del(cbs);
    if (rv != 0) return false;
    session_.reset(session);
    const auto& o = shared_->options;
    const nghttp2_settings_entry settings[] = {
        {NGHTTP2_SETTINGS_MAX_CONCURRENT_STREAMS, o.h2_max_streams},
        {NGHTTP2_SETTINGS_MAX_HEADER_LIST_SIZE, static_cast<uint32_t>(std::min<size_t>(o.header_limit, UINT32_MAX))},
    };
    return nghttp2_submit_settings(session_.get(), NGHTTP2_FLAG_NONE, settings, std::size(settings)) == 0;
  }

  asio::awaitable<void> run(std::string initial) {
    auto self = shared_from_this();
    co_await (reader(std::move(initial)) && writer() && sweeper());
    finish();
  }

 private:
  struct Stream {
    Stream(int32_t i, const asio::any_io_executor& ex, std::shared_ptr<Held> h)
        : id(i),
          opened(Clock::now()),
          held(std::move(h)),
          out(std::shared_ptr<ByteCount>(held, &held->response)),
          space(ex) {}
    ~Stream() { release_headers(); }
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;
    int32_t id;
    Clock::time_point opened;
    std::shared_ptr<Held> held;
    OutputQueue out;  // the response body not yet written
    LoopbackRequest request;
    size_t header_bytes = 0;  // as the header list size counts them (length + 32 a field)
    size_t headers_held = 0;  // what holding them costs, counted in `held`
    bool ended = false;       // the request has ended (END_STREAM)
    bool reset = false;       // the server has reset the stream
    bool wanted = false;      // the handler reads the body
    bool too_large = false;   // a wanted body passed the limit
    bool dispatched = false;  // the request has ended and waits for its turn, or is answered
    bool started = false;     // its turn has come: the handler runs, or ran
    bool answering = false;   // counted among the connection's answers (h2_max_answering)
    bool has_slot = false;    // holds one of the server's answer slots
    bool resuming = false;    // waits in line for a slot again, to draw more of its body
    uint64_t parked = 0;      // its ticket among the server's parked answers, while it is one
    uint64_t parkings = 0;    // how often it has been parked
    bool closed = false;      // nghttp2 closed the stream
    bool out_eof = false;
    bool deferred = false;
    Signal space;
    // Bound to the task that answers the stream: emitted when the stream or the connection ends
    // while its handler runs (`in_handler`), which cancels what the handler waits for.
    asio::cancellation_signal gone;
    bool in_handler = false;
    bool inline_answer = false;            // answered at once, without a task: in progress until it closes
    ResponseBodySource* source = nullptr;  // while a pump runs
    // Since when the client's flow control (the stream's window or the connection's) has let
    // none of the queued answer go out; none while a window is open or nothing is queued.
    std::optional<Clock::time_point> shut_since;
    bool budget_wait = false;  // a pump waits for the connection's buffer

    void release_headers() {
      held->headers.sub(headers_held);
      headers_held = 0;
    }
  };

  static H2Session& of(void* user) { return *static_cast<H2Session*>(user); }

  std::shared_ptr<Stream> find(int32_t id) {
    auto it = streams_.find(id);
    return it == streams_.end() ? nullptr : it->second;
  }

  static int on_begin_headers(nghttp2_session*, const nghttp2_frame* frame, void* user) {
    if (frame->hd.type != NGHTTP2_HEADERS || frame->headers.cat != NGHTTP2_HCAT_REQUEST) return 0;
    auto& s = of(user);
    auto stream = std::make_shared<Stream>(frame->hd.stream_id, s.socket_->get_executor(), s.held_);
    stream->request.http_version = 20;
    s.streams_[frame->hd.stream_id] = std::move(stream);
    // A sweeper that waits for an earlier stream comes due before this one's time anyway.
    s.sweep_by(Clock::now() + s.shared_->options.h2_request_timeout);
    return 0;
  }

  static int on_header(nghttp2_session*, const nghttp2_frame* frame, const uint8_t* name, size_t namelen,
                       const uint8_t* value, size_t valuelen, uint8_t, void* user) {
    auto& s = of(user);
    auto stream = s.find(frame->hd.stream_id);
    if (!stream || frame->hd.type != NGHTTP2_HEADERS || frame->headers.cat != NGHTTP2_HCAT_REQUEST) return 0;
    // Two limits: the stream's header list size, and what the connection's unanswered streams
    // hold (one small HPACK reference can stand for a long field held again each time).
    const size_t cost = namelen + valuelen + FIELD_OVERHEAD;
    stream->header_bytes += namelen + valuelen + 32;
    if (stream->header_bytes > s.shared_->options.header_limit ||
        s.held_->headers.value() + cost > s.shared_->options.h2_header_budget) {
      stream->request.headers = {};
      stream->release_headers();
      return NGHTTP2_ERR_TEMPORAL_CALLBACK_FAILURE;
    }
    stream->headers_held += cost;
    s.held_->headers.add(cost);
    std::string_view n(reinterpret_cast<const char*>(name), namelen);
    std::string v(reinterpret_cast<const char*>(value), valuelen);
    if (n == ":method") {
      stream->request.method = std::move(v);
    } else if (n == ":path") {
      stream->request.target = std::move(v);
    } else if (n == ":scheme") {
      // Nothing to keep: the server speaks cleartext only.
    } else {
      stream->request.headers.emplace_back(std::string(n), std::move(v));
    }
    return 0;
  }

  static int on_frame_recv(nghttp2_session*, const nghttp2_frame* frame, void* user) {
    auto& s = of(user);
    if (frame->hd.type == NGHTTP2_WINDOW_UPDATE) {
      s.window_updated(frame->hd.stream_id);
      return 0;
    }
    if (frame->hd.type != NGHTTP2_HEADERS && frame->hd.type != NGHTTP2_DATA) return 0;
    const bool end = (frame->hd.flags & NGHTTP2_FLAG_END_STREAM) != 0;
    if (frame->hd.type == NGHTTP2_DATA && !end && frame->hd.length <= frame->data.padlen && !s.empty_data_allowed()) {
      // A flood of frames that carry nothing: the connection ends with GOAWAY.
      nghttp2_session_terminate_session(s.session_.get(), NGHTTP2_ENHANCE_YOUR_CALM);
      return 0;
    }
    // Requests and their bodies keep an idle connection open; PING, SETTINGS and the other
    // frames do not.
    if (s.active_ == 0 && !s.done_) s.connection_->idle_for(s.shared_->options.idle_timeout);
    auto stream = s.find(frame->hd.stream_id);
    if (!stream) return 0;
    if (end) stream->ended = true;
    if (frame->hd.type == NGHTTP2_HEADERS && frame->headers.cat == NGHTTP2_HCAT_REQUEST) {
      const auto& wants = s.shared_->options.wants_body;
      stream->wanted = !end && wants && wants(stream->request);
    }
    // The handler runs once the request has ended. A body it does not read (or one past the
    // limit) is dropped frame by frame as it arrives, and flow control credits it, so it costs
    // no memory. Answering first does not work with every client: libcurl 7.88 stops reading
    // its connection once the answer is complete and then never sees the window updates it
    // needs to finish the upload, and it drops an answer followed by RST_STREAM(NO_ERROR).
    if (end) s.dispatch(stream);
    return 0;
  }

  static int on_data_chunk_recv(nghttp2_session*, uint8_t, int32_t stream_id, const uint8_t* data, size_t len,
                                void* user) {
    auto& s = of(user);
    auto stream = s.find(stream_id);
    if (!stream || !stream->wanted || stream->dispatched || stream->too_large) return 0;
    if (stream->request.body.size() + len > s.shared_->options.body_limit) {
      stream->too_large = true;
      stream->request.body.clear();
      stream->request.body.shrink_to_fit();
      return 0;
    }
    stream->request.body.append(reinterpret_cast<const char*>(data), len);
    return 0;
  }

  static int on_stream_close(nghttp2_session*, int32_t stream_id, uint32_t, void* user) {
    auto& s = of(user);
    auto it = s.streams_.find(stream_id);
    if (it == s.streams_.end()) return 0;
    auto stream = it->second;
    s.streams_.erase(it);
    stream->closed = true;
    if (!stream->dispatched) {
      stream->request = {};
      stream->release_headers();
    }
    stream->space.notify();
    if (stream->source) stream->source->cancel();
    s.cancel_handler(*stream);
    s.end_inline(*stream);
    s.update_waiting();
    return 0;
  }

  // Sizes the next DATA frame; its bytes are written by send_data.
  static ssize_t read_body(nghttp2_session*, int32_t, uint8_t*, size_t length, uint32_t* flags,
                           nghttp2_data_source* source, void*) {
    auto* stream = static_cast<Stream*>(source->ptr);
    if (stream->out.pending() == 0) {
      if (stream->out_eof) {
        *flags |= NGHTTP2_DATA_FLAG_EOF;
        return 0;
      }
      stream->deferred = true;
      return NGHTTP2_ERR_DEFERRED;
    }
    const size_t n = std::min(length, stream->out.pending());
    *flags |= NGHTTP2_DATA_FLAG_NO_COPY;
    if (n == stream->out.pending() && stream->out_eof) *flags |= NGHTTP2_DATA_FLAG_EOF;
    return static_cast<ssize_t>(n);
  }

  // One whole DATA frame into the writer's batch: header, then the body bytes from the queue.
  static int send_data(nghttp2_session*, nghttp2_frame* frame, const uint8_t* framehd, size_t length,
                       nghttp2_data_source* source, void* user) {
    auto& s = of(user);
    auto* stream = static_cast<Stream*>(source->ptr);
    if (length > stream->out.pending()) return NGHTTP2_ERR_CALLBACK_FAILURE;
    // A full batch goes out first; nghttp2 then offers the same frame again.
    if (s.batch_.bytes() >= WRITE_BATCH) return NGHTTP2_ERR_WOULDBLOCK;
    if (!stream->out.in_batch()) {
      auto held = s.find(frame->hd.stream_id);
      if (!held) return NGHTTP2_ERR_CALLBACK_FAILURE;
      s.batch_.keep(std::shared_ptr<OutputQueue>(held, &held->out));
    }
    const size_t padlen = frame->data.padlen;
    s.batch_.add_own(reinterpret_cast<const char*>(framehd), FRAME_HEADER);
    if (padlen > 0) {
      const char pad_length = static_cast<char>(padlen - 1);
      s.batch_.add_own(&pad_length, 1);
    }
    stream->out.take(length, s.batch_);
    if (padlen > 1) {
      const std::string padding(padlen - 1, '\0');
      s.batch_.add_own(padding.data(), padding.size());
    }
    if (stream->out.pending() < STREAM_HIGH_WATER / 2) stream->space.notify();
    return 0;
  }

  void dispatch(const std::shared_ptr<Stream>& stream) {
    if (stream->dispatched) return;
    stream->dispatched = true;
    waiting_.push_back(stream);  // its turn comes when the connection and the server have room
    want_slot();
    update_waiting();
  }

  size_t max_answering() const { return std::max<size_t>(shared_->options.h2_max_answering, 1); }

  // Whether a server slot would be used now: by an answer whose client has made room again and
  // that draws more of its body, or by a waiting stream while the connection has room for
  // another answer.
  bool needs_slot() {
    while (!resuming_.empty() && (resuming_.front()->closed || !resuming_.front()->resuming)) resuming_.pop_front();
    while (!waiting_.empty() && (waiting_.front()->closed || waiting_.front()->reset)) waiting_.pop_front();
    return !resuming_.empty() || (!waiting_.empty() && answering_ < max_answering());
  }

  // Takes server slots for what needs them while the server has them free. When it has none,
  // the connection waits in the server's line (with one place, whatever number of its streams
  // wait) and goes on in slot_granted().
  void want_slot() {
    while (!done_ && !in_line_ && needs_slot()) {
      if (shared_->answer_slots.try_take()) {
        use_slot();
        continue;
      }
      std::weak_ptr<H2Session> weak = weak_from_this();
      auto ex = socket_->get_executor();
      in_line_ = true;
      const bool now = shared_->answer_slots.take_or_wait(
          [weak, ex] {
            auto self = weak.lock();
            if (!self) return false;
            asio::post(ex, [self] { self->slot_granted(); });
            return true;
          },
          answering_);
      if (!now) {
        waiting_for_slot_.emplace(*this);
        return;
      }
      in_line_ = false;
      use_slot();
    }
  }

  // The server's line has given the connection a slot.
  void slot_granted() {
    in_line_ = false;
    waiting_for_slot_.reset();
    if (done_) {
      shared_->answer_slots.give_back();
      return;
    }
    use_slot();
    want_slot();
    update_waiting();
  }

  // Hands a slot in hand to what needs it first (an answer going on before a new one), or back.
  void use_slot() {
    if (!needs_slot()) {
      shared_->answer_slots.give_back();
      return;
    }
    if (!resuming_.empty()) {
      auto stream = std::move(resuming_.front());
      resuming_.pop_front();
      stream->resuming = false;
      stream->has_slot = true;
      unpark(*stream);
      stream->space.notify();
      return;
    }
    auto stream = std::move(waiting_.front());
    waiting_.pop_front();
    stream->has_slot = true;
    stream->started = true;
    stream->answering = true;
    ++answering_;
    if (answer_inline(stream)) return;
    // The task listens to the stream's signal; the signal outlives it, held by its end.
    auto slot = stream->gone.slot();
    auto ended = [keep = stream, shared = shared_](const std::exception_ptr& e) {
      if (e && !client_ending(e)) shared->failures.report("HTTP/2 answer ended by a fault", e);
    };
    asio::co_spawn(socket_->get_executor(), respond(shared_from_this(), stream),
                   asio::bind_cancellation_slot(slot, std::move(ended)));
  }

  // The stream's server slot, if it holds one, goes to the next in line.
  void give_slot_back(Stream& stream) {
    if (!stream.has_slot) return;
    stream.has_slot = false;
    shared_->answer_slots.give_back();
  }

  // A streamed answer waits for its client without a slot, its body's producer held: one of the
  // server's parked answers, the longest waiting of which is reset when there are too many.
  void park(const std::shared_ptr<Stream>& stream) {
    if (stream->parked != 0) return;
    const uint64_t parking = ++stream->parkings;
    std::weak_ptr<H2Session> weak = weak_from_this();
    std::weak_ptr<Stream> parked_stream = stream;
    auto ex = socket_->get_executor();
    stream->parked = shared_->parked.park([weak, parked_stream, parking, ex] {
      asio::post(ex, [weak, parked_stream, parking] {
        auto self = weak.lock();
        auto st = parked_stream.lock();
        if (!self || !st || st->parked == 0 || st->parkings != parking) return;
        st->parked = 0;
        self->reset_stream(*st);
      });
    });
  }
  void unpark(Stream& stream) {
    if (stream.parked == 0) return;
    shared_->parked.leave(stream.parked);
    stream.parked = 0;
  }

  // Waits in the connection's place in line until the stream holds a slot again; false when the
  // stream or the connection has ended first.
  asio::awaitable<bool> take_slot_again(std::shared_ptr<Stream> stream) {
    auto self = shared_from_this();
    stream->resuming = true;
    resuming_.push_back(stream);
    want_slot();
    update_waiting();
    while (!stream->has_slot) {
      if (stream->closed || done_) {
        stream->resuming = false;
        co_return false;
      }
      co_await stream->space.wait();
    }
    update_waiting();
    co_return true;
  }

  // One of the connection's answers (counted against h2_max_answering until it ends); when it
  // ends, its server slot goes back if it still holds one, and the next waiting stream may start.
  struct Answering {
    Answering(H2Session& s, std::shared_ptr<Stream> st) : session(s), stream(std::move(st)) {}
    ~Answering() { session.end_answering(*stream); }
    Answering(const Answering&) = delete;
    Answering& operator=(const Answering&) = delete;
    H2Session& session;
    std::shared_ptr<Stream> stream;
  };

  void end_answering(Stream& stream) {
    --answering_;
    stream.answering = false;
    stream.resuming = false;
    unpark(stream);
    give_slot_back(stream);
    want_slot();
    update_waiting();
  }

  // The answer of a request the server's `answer_at_once` answers, without a task of its own:
  // its head and body are queued at once, its slot goes back, and it counts among the
  // connection's answers (and keeps the connection from being idle) until its stream closes.
  // False when the request needs the handler.
  bool answer_inline(const std::shared_ptr<Stream>& stream) {
    auto response = answer_at_once(*shared_, stream->request, stream->too_large);
    if (!response) return false;
    const bool head_request = stream->request.method == "HEAD";
    stream->request = {};
    stream->release_headers();
    stream->inline_answer = true;
    begin_active();
    std::optional<uint64_t> length;
    (void)submit(*stream, *response, head_request, length);
    give_slot_back(*stream);
    watch_inline(*stream);
    update_waiting();
    return true;
  }

  // What the task of an answer waiting for its last bytes to go out does (wait_for_room), the
  // sweeper does for an answer given inline: its stall time runs while the client's flow control
  // lets none of it go, and it looks at the windows again at least once a stall time, should one
  // close unseen (a SETTINGS frame shrinking them).
  void watch_inline(Stream& stream) {
    if (!stream.inline_answer || stream.out.pending() == 0) return;
    watch_window(stream);
    if (!stream.shut_since) sweep_by(Clock::now() + shared_->options.h2_stall_timeout);
  }

  // An answer given inline is out, or its stream has ended otherwise.
  void end_inline(Stream& stream) {
    if (!stream.inline_answer) return;
    stream.inline_answer = false;
    end_active();
    if (!done_) end_answering(stream);
  }

  // Tells the listener whether every request of the connection only waits, for its turn or for
  // the client's window: at the cap such a connection may be closed for a newer one.
  void update_waiting() {
    if (done_) return;
    bool waits = false;
    for (const auto& [id, s] : streams_) {
      if (s->reset || s->closed) continue;
      if (s->dispatched && !s->started) {
        waits = true;
      } else if (s->answering) {
        if (!s->resuming && !(s->shut_since && s->out.pending() > 0)) {
          connection_->only_waiting(false);
          return;
        }
        waits = true;
      }
    }
    connection_->only_waiting(waits);
  }

  // A burst of empty DATA frames, then a few a second.
  bool empty_data_allowed() {
    const auto now = Clock::now();
    const double refill = std::chrono::duration<double>(now - empty_data_at_).count() * EMPTY_DATA_PER_SECOND;
    empty_data_tokens_ = std::min(EMPTY_DATA_BURST, empty_data_tokens_ + refill);
    empty_data_at_ = now;
    if (empty_data_tokens_ < 1) return false;
    empty_data_tokens_ -= 1;
    return true;
  }

  void reset_stream(Stream& stream, uint32_t code = NGHTTP2_CANCEL) {
    if (stream.reset || stream.closed) return;
    stream.reset = true;
    nghttp2_submit_rst_stream(session_.get(), NGHTTP2_FLAG_NONE, stream.id, code);
    write_signal_.notify();
  }

  // The client's flow control lets bytes of the stream go out now.
  bool window_open(const Stream& stream) {
    return nghttp2_session_get_stream_remote_window_size(session_.get(), stream.id) > 0 &&
           nghttp2_session_get_remote_window_size(session_.get()) > 0;
  }

  // The stall clock of a stream runs while its queued answer waits for the client's window (a
  // socket that drains slowly is the writer's to judge); it starts when a window is seen closed
  // and stops when one opens. A clock that starts wakes the stream's pump, which then waits
  // with the stall deadline.
  void watch_window(Stream& stream) {
    if (stream.out.pending() == 0 || window_open(stream)) {
      stream.shut_since.reset();
    } else if (!stream.shut_since) {
      stream.shut_since = Clock::now();
      stream.space.notify();
      // An answer given inline has no task: the sweeper keeps its stall time.
      if (stream.inline_answer) sweep_by(*stream.shut_since + shared_->options.h2_stall_timeout);
    }
  }

  // The sweeper looks again by `t` at the latest.
  void sweep_by(Clock::time_point t) {
    if (t < sweep_at_) sweep_signal_.notify();
  }

  // A WINDOW_UPDATE for `stream_id` (0: the connection) has come: the clocks it ends stop.
  void window_updated(int32_t stream_id) {
    if (stream_id != 0) {
      if (auto stream = find(stream_id)) watch_window(*stream);
    } else {
      for (auto& [id, stream] : streams_) watch_window(*stream);
    }
    update_waiting();
  }

  enum class Room { Ready, Gone };
  // Waits until the stream may queue more of its answer (`more`), or until what it has queued
  // is out (not `more`). A stream whose client gives its queued bytes no window for the stall
  // time is reset. While it waits for its client (its window, or its socket to drain) it holds
  // no server slot, and it takes one again before it draws more.
  asio::awaitable<Room> wait_for_room(std::shared_ptr<Stream> stream, bool more) {
    auto self = shared_from_this();
    const auto& o = shared_->options;
    for (;;) {
      if (stream->closed || done_) co_return Room::Gone;
      bool wait = false;
      bool on_client = false;
      auto deadline = Clock::time_point::max();
      if (more) {
        const bool own_full =
            stream->out.pending() >= STREAM_HIGH_WATER || (stream->out.pending() > 0 && !window_open(*stream));
        const bool connection_full = held_->response.value() >= o.h2_connection_buffer;
        const bool server_full = shared_->counters.response_bytes.load() >= o.server_buffer;
        wait = own_full || connection_full || server_full;
        on_client = own_full || connection_full;
        stream->budget_wait = connection_full;
        if (server_full) deadline = Clock::now() + SERVER_BUFFER_RECHECK;
      } else {
        wait = stream->out.pending() > 0;
        on_client = wait;
      }
      if (!wait) {
        stream->budget_wait = false;
        if (!more || stream->has_slot) co_return Room::Ready;
        if (!co_await take_slot_again(stream)) co_return Room::Gone;
        continue;
      }
      if (on_client) {
        give_slot_back(*stream);
        if (more) park(stream);
      }
      watch_window(*stream);
      update_waiting();
      if (stream->shut_since) {
        const auto stalled_at = *stream->shut_since + o.h2_stall_timeout;
        if (Clock::now() >= stalled_at) {
          stream->budget_wait = false;
          reset_stream(*stream);
          co_return Room::Gone;
        }
        deadline = std::min(deadline, stalled_at);
      } else if (stream->out.pending() > 0) {
        // Looks again a stall time on, should a window close unseen meanwhile.
        deadline = std::min(deadline, Clock::now() + o.h2_stall_timeout);
      }
      std::optional<Connection::BodyWait> body;
      if (more) body.emplace(*connection_);
      co_await stream->space.wait_until(deadline);
    }
  }

  // The connection counts as idle while no handler runs and no answer is being produced: a
  // stream still waiting for its client (a body, or window to send the last bytes) does not
  // keep it open.
  void begin_active() {
    if (active_++ == 0) connection_->busy();
  }
  void end_active() {
    if (--active_ == 0 && !done_) connection_->idle_for(shared_->options.idle_timeout);
  }
  struct Active {
    explicit Active(H2Session& s) : session(s) { session.begin_active(); }
    ~Active() { session.end_active(); }
    Active(const Active&) = delete;
    Active& operator=(const Active&) = delete;
    H2Session& session;
  };

  static asio::awaitable<void> respond(std::shared_ptr<H2Session> self, std::shared_ptr<Stream> stream) {
    const Answering answering(*self, stream);
    const Active active(*self);
    if (stream->closed || self->done_) co_return;
    stream->release_headers();  // the handler holds them now, one of the few answered at once
    const bool head_request = stream->request.method == "HEAD";
    auto answered = answer_request(*self->shared_, std::move(stream->request), [&](LoopbackRequest request) {
      return answer_watched(self, stream, std::move(request));
    });
    auto outcome = co_await std::move(answered);
    if (!outcome) co_return;
    LoopbackResponse response = std::move(*outcome);
    if (stream->closed || self->done_) co_return;
    std::optional<uint64_t> length;
    const Body body = self->submit(*stream, response, head_request, length);
    if (body == Body::Refused) co_return;
    if (body == Body::Streamed) co_await self->pump(stream, std::move(response.stream), length);
    // All of the answer is queued: it draws nothing more, and its server slot goes to the next.
    self->unpark(*stream);
    self->give_slot_back(*stream);
    self->update_waiting();
    // The answer counts as in progress on its connection until its last bytes are out.
    if (body != Body::None) (void)co_await self->wait_for_room(stream, false);
  }

  enum class Body { None, Held, Streamed, Refused };
  // Submits the answer's head to nghttp2 with its held body queued; a streamed body stays in
  // `response.stream` for the pump (`length`: the length it declares). Refused: nghttp2 took
  // none of it, and the stream is reset.
  Body submit(Stream& stream, LoopbackResponse& response, bool head_request, std::optional<uint64_t>& length) {
    replace_if_unsendable(response);
    const bool no_body = answered_without_body(response.status, head_request);

    // Header block: names in lower case, no connection-specific fields.
    std::vector<std::pair<std::string, std::string>> fields;
    fields.reserve(response.headers.size() + 2);
    fields.emplace_back(":status", std::to_string(response.status));
    if (!no_body && response.stream) length = declared_length(response.headers);
    for (auto& [k, v] : response.headers) {
      std::string name = ascii_lower(k);
      if (name == "connection" || name == "keep-alive" || name == "transfer-encoding" || name == "upgrade" ||
          name == "proxy-connection")
        continue;
      if (name == "content-length" && !response.stream) continue;  // set from the body below
      fields.emplace_back(std::move(name), std::move(v));
    }
    Body body = Body::None;
    if (!no_body) {
      if (response.stream) {
        body = Body::Streamed;
      } else {
        fields.emplace_back("content-length", std::to_string(response.body.size()));
        stream.out.push(std::move(response.body));
        stream.out_eof = true;
        body = Body::Held;
      }
    }
    std::vector<nghttp2_nv> nva;
    nva.reserve(fields.size());
    for (auto& [k, v] : fields) {
      nva.push_back({reinterpret_cast<uint8_t*>(k.data()), reinterpret_cast<uint8_t*>(v.data()), k.size(), v.size(),
                     NGHTTP2_NV_FLAG_NONE});
    }
    nghttp2_data_provider provider{};
    provider.source.ptr = &stream;
    provider.read_callback = read_body;
    const int rv =
        nghttp2_submit_response(session_.get(), stream.id, nva.data(), nva.size(), no_body ? nullptr : &provider);
    write_signal_.notify();
    if (rv != 0) {
      nghttp2_submit_rst_stream(session_.get(), NGHTTP2_FLAG_NONE, stream.id, NGHTTP2_INTERNAL_ERROR);
      return Body::Refused;
    }
    return body;
  }

  asio::awaitable<void> pump(std::shared_ptr<Stream> stream, std::unique_ptr<ResponseBodySource> source,
                             std::optional<uint64_t> length) {
    auto self = shared_from_this();
    stream->source = source.get();
    stream->out.recycle = [s = source.get()](std::string piece) { s->recycle(std::move(piece)); };
    uint64_t sent = 0;
    for (;;) {
      if (co_await wait_for_room(stream, true) == Room::Gone) break;
      std::expected<std::optional<std::string>, std::string> piece;
      try {
        piece = co_await source->next();
      } catch (...) {
        // A source that throws fails its answer as one that answers an error does.
        const auto failure = std::current_exception();
        if (!stream->closed && !done_ && !client_ending(failure)) {
          shared_->failures.report("HTTP/2 answer ended by a fault", failure);
        }
        piece = std::unexpected(exception_text(failure));
      }
      if (stream->closed || done_) break;
      bool failed = !piece;
      if (piece && *piece) {
        sent += (*piece)->size();
        failed = length && sent > *length;
      } else if (piece) {
        failed = length && sent != *length;
      }
      if (failed) {
        // The client must see a failed transfer, not a short file.
        nghttp2_submit_rst_stream(session_.get(), NGHTTP2_FLAG_NONE, stream->id, NGHTTP2_INTERNAL_ERROR);
        write_signal_.notify();
        break;
      }
      if (*piece) {
        stream->out.push(std::move(**piece));
      } else {
        stream->out_eof = true;
      }
      if (stream->deferred) {
        stream->deferred = false;
        nghttp2_session_resume_data(session_.get(), stream->id);
      }
      write_signal_.notify();
      if (stream->out_eof) break;
    }
    stream->source = nullptr;
    stream->out.recycle = nullptr;
  }

  asio::awaitable<void> reader(std::string initial) {
    if (!feed(initial.data(), initial.size())) {
      stop();
      co_return;
    }
    std::vector<char> buf(32 * 1024);
    while (!done_) {
      auto [ec, n] = co_await socket_->async_read_some(asio::buffer(buf), use_tuple);
      if (ec) break;
      if (!feed(buf.data(), n)) break;
    }
    stop();
  }

  bool feed(const char* data, size_t n) {
    const ssize_t rv = nghttp2_session_mem_recv(session_.get(), reinterpret_cast<const uint8_t*>(data), n);
    write_signal_.notify();
    return rv >= 0;
  }

  // Sends what nghttp2 has in batches; DATA frames land in the batch through send_data.
  asio::awaitable<void> writer() {
    while (!done_) {
      batch_.written();
      wake_budget_waiters();
      for (;;) {
        const uint8_t* data = nullptr;
        const ssize_t n = nghttp2_session_mem_send(session_.get(), &data);
        if (n < 0) {
          stop();
          break;
        }
        // Nothing left, or a full batch (DATA frames come through send_data, not counted here).
        if (n == 0) break;
        batch_.add_own(reinterpret_cast<const char*>(data), static_cast<size_t>(n));
        if (batch_.bytes() >= WRITE_BATCH) break;
      }
      // DATA frames in the batch may have used up a window, the connection's too.
      if (batch_.has_body()) {
        for (auto& [id, stream] : streams_) watch_window(*stream);
        update_waiting();
      }
      if (batch_.bytes() > 0) {
        const auto buffers = batch_.buffers();
        auto ec = co_await socket_writer_.write(buffers);
        if (ec) {
          stop();
          break;
        }
        continue;
      }
      if (!nghttp2_session_want_read(session_.get()) && !nghttp2_session_want_write(session_.get())) {
        stop();
        break;
      }
      co_await write_signal_.wait();
    }
    boost::system::error_code ec;
    socket_->close(ec);
  }

  void stop() {
    done_ = true;
    write_signal_.notify();
    sweep_signal_.notify();
  }

  // Bodies that waited for the connection's buffer go on once it has room again.
  void wake_budget_waiters() {
    if (held_->response.value() >= shared_->options.h2_connection_buffer) return;
    for (auto& [id, stream] : streams_) {
      if (stream->budget_wait) stream->space.notify();
    }
  }

  // Resets the streams whose request has not ended, or whose handler has not started, in time,
  // and the answers given inline whose client grants them no window for the stall time.
  asio::awaitable<void> sweeper() {
    auto self = shared_from_this();
    const auto limit = shared_->options.h2_request_timeout;
    while (!done_) {
      const auto now = Clock::now();
      // Looks at least once a request time, so that a new stream needs no wake-up of its own.
      auto next = now + limit;
      for (auto& [id, stream] : streams_) {
        if (stream->inline_answer && !stream->reset && stream->out.pending() > 0) {
          watch_window(*stream);
          const auto due = stream->shut_since ? *stream->shut_since + shared_->options.h2_stall_timeout
                                              : now + shared_->options.h2_stall_timeout;
          if (stream->shut_since && now >= due) {
            reset_stream(*stream);
          } else {
            next = std::min(next, due);
          }
          continue;
        }
        if (stream->started || stream->reset) continue;
        if (now >= stream->opened + limit) {
          // Not ended in time, or ended but still waiting for its turn: a stream whose handler
          // never ran is refused, which tells the client it may send it again.
          reset_stream(*stream, stream->ended ? NGHTTP2_REFUSED_STREAM : NGHTTP2_CANCEL);
        } else {
          next = std::min(next, stream->opened + limit);
        }
      }
      update_waiting();
      sweep_at_ = next;
      co_await sweep_signal_.wait_until(next);
      sweep_at_ = Clock::time_point::max();
    }
  }

  // The handler's answer, or none when the stream or the connection has ended meanwhile: what
  // the handler waited for was cancelled then (cancel_handler), and it has ended. The handler runs
  // in the stream's own task, whose cancellation slot the stream's signal holds: a task of its own
  // racing a watch would cost every stream two more tasks.
  static asio::awaitable<std::optional<LoopbackResponse>> answer_watched(std::shared_ptr<H2Session> self,
                                                                         std::shared_ptr<Stream> stream,
                                                                         LoopbackRequest request) {
    stream->in_handler = true;
    auto response = co_await call_handler(*self->shared_, std::move(request));
    stream->in_handler = false;
    if (stream->closed || self->done_) co_return std::nullopt;
    co_return std::move(response);
  }

  // The stream or the connection has ended: a handler still running for it is cancelled.
  static void cancel_handler(Stream& stream) {
    if (!stream.in_handler) return;
    stream.in_handler = false;
    stream.gone.emit(asio::cancellation_type::terminal);
  }

  // The connection has ended: wake every pump so it lets its source go.
  void finish() {
    done_ = true;
    connection_->only_waiting(false);
    waiting_.clear();
    resuming_.clear();
    waiting_for_slot_.reset();  // a slot granted later goes back at once
    auto streams = std::move(streams_);
    for (auto& [id, stream] : streams) {
      stream->closed = true;
      stream->space.notify();
      if (stream->source) stream->source->cancel();
      cancel_handler(*stream);
    }
  }

  std::shared_ptr<Connection> connection_;
  std::shared_ptr<tcp::socket> socket_;  // the connection's own
  std::shared_ptr<const ServerShared> shared_;
  std::shared_ptr<Held> held_;
  Signal write_signal_;
  Signal sweep_signal_;
  Clock::time_point sweep_at_ = Clock::time_point::max();  // what the sweeper waits for
  SocketWriter socket_writer_;
  std::map<int32_t, std::shared_ptr<Stream>> streams_;
  std::deque<std::shared_ptr<Stream>> waiting_;   // ended requests waiting for their turn
  std::deque<std::shared_ptr<Stream>> resuming_;  // answers waiting for a slot to draw more
  size_t answering_ = 0;
  bool in_line_ = false;                    // waits in the server's line for a slot
  std::optional<Active> waiting_for_slot_;  // meanwhile the connection is not idle
  Batch batch_;                             // the writer's next write
  struct SessionDelete {
    void operator()(nghttp2_session* session) const { nghttp2_session_del(session); }
  };
  std::unique_ptr<nghttp2_session, SessionDelete> session_;
  bool done_ = false;
  int active_ = 0;  // handlers and answers in progress
  double empty_data_tokens_ = EMPTY_DATA_BURST;
  Clock::time_point empty_data_at_ = Clock::now();
};

}  // namespace

asio::awaitable<void> serve_http2(std::shared_ptr<Connection> connection, std::string initial,
                                  std::shared_ptr<const ServerShared> shared) {
  auto session = std::make_shared<H2Session>(std::move(connection), std::move(shared));
  if (!session->init()) co_return;
  co_await session->run(std::move(initial));
}

}  // namespace brivanta::net::detail
