// The HTTP/2 front end's answer bytes on their way out, apart from its socket and nghttp2: each
// stream's queue of response body pieces, and the writer's batch (its next write).
//
// Body bytes are not copied on their way out. A DATA frame's header goes into the batch's own
// bytes and its body stays in the stream's pieces, which the batch points into; the pieces stay
// in place while more are pushed (std::deque keeps its elements where they are when it grows at
// the back), and once the write has been done, every piece wholly written goes back to its source
// for reuse. Only parts smaller than COPY_BELOW are copied, into the batch's own bytes, where
// they join the own bytes beside them in one buffer of the gathering write.
//
// All of it runs on the connection's strand.
#pragma once
#include <boost/asio/buffer.hpp>

#include <atomic>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace brivanta::net::detail {

// Body parts smaller than this are copied into the batch's own bytes.
inline constexpr size_t COPY_BELOW = 4096;

// Bytes one holder counts, each also counted in a total it shares with others (a connection's
// bytes within the server's).
class ByteCount {
 public:
  explicit ByteCount(std::atomic<size_t>& total) : total_(total) {}
  size_t value() const { return own_; }
  void add(size_t n) {
    own_ += n;
    total_ += n;
  }
  void sub(size_t n) {
    own_ -= n;
    total_ -= n;
  }

 private:
  std::atomic<size_t>& total_;
  size_t own_ = 0;
};

class Batch;

// A stream's response body not yet written: pieces in order. Bytes pushed are pending until a
// batch takes them; the pieces they lie in are held (and counted) until the batch has been
// written, a piece partly taken until the rest of it has been written too.
class OutputQueue {
 public:
  // `count` counts the bytes of the pieces held.
  explicit OutputQueue(std::shared_ptr<ByteCount> count) : count_(std::move(count)) {}
  ~OutputQueue() { count_->sub(held_); }
  OutputQueue(const OutputQueue&) = delete;
  OutputQueue& operator=(const OutputQueue&) = delete;

  void push(std::string piece);
  // Adds the next `n` pending bytes (at most pending()) to `batch`, which must keep this queue
  // (Batch::keep) until it has been written.
  void take(size_t n, Batch& batch);

  size_t pending() const { return pending_; }
  size_t held() const { return held_; }
  // Whether a batch keeps this queue: it has taken bytes of it and not been written yet.
  bool in_batch() const { return in_batch_; }

  // Where a piece goes once it has been wholly written (its source, which reuses its storage);
  // empty: the piece is freed.
  std::function<void(std::string)> recycle;

 private:
  friend class Batch;
  // The batch has been written: the pieces wholly taken go back, a piece partly taken stays.
  void release_sent();

  std::shared_ptr<ByteCount> count_;
  // The first `sent_` pieces are wholly in the batch, and `pos_` bytes of the next one. Made by
  // the first piece: most streams' answers are one piece or none, and an empty deque allocates.
  std::optional<std::deque<std::string>> pieces_;
  size_t sent_ = 0;
  size_t pos_ = 0;
  size_t pending_ = 0;
  size_t held_ = 0;  // bytes of `pieces_`, counted in `count_`
  bool in_batch_ = false;
};

// The writer's next write: bytes of its own (frame headers, other frames, small body parts) and
// body bytes that stay in their queues' pieces until the write has been done.
class Batch {
 public:
  void add_own(const char* p, size_t n);
  // Body bytes that stay where they are until written(); below COPY_BELOW they are copied.
  void add_body(const char* p, size_t n);
  // Keeps `queue`, whose pieces the batch is about to point into, until written().
  void keep(std::shared_ptr<OutputQueue> queue);

  // The write, in order; valid until the batch changes.
  std::vector<boost::asio::const_buffer> buffers() const;
  // The write has been done: the queues let their written pieces go, and the batch is empty.
  void written();

  size_t bytes() const { return bytes_; }
  // Whether it holds bytes of a queue (DATA frames).
  bool has_body() const { return !queues_.empty(); }

 private:
  struct Part {
    const char* data;  // null: `size` bytes of `own_` from `offset`
    size_t offset;
    size_t size;
  };
  std::string own_;
  std::vector<Part> parts_;
  size_t bytes_ = 0;
  std::vector<std::shared_ptr<OutputQueue>> queues_;  // whose pieces the parts point into
};

}  // namespace brivanta::net::detail
