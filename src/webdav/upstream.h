// One Graph download between the transfer lane that receives it and the task that passes it on
// to the client: the bytes held between them, the pieces they are held in, their share of the
// server's download budget, and (over HTTP/1.1) the lane's own writes to the client through the
// server's sink. A plain type: no Asio, no socket, no transfer. The lane and the task call it
// from their threads, and what the lane's transfer is to do next comes back to the caller.
//
// The body is held in pieces of a fixed size that never grow: the lane fills one, queues it when
// the next bytes would not fit and goes on in a spare one, and a piece the server has sent comes
// back as a spare. So a long download allocates no memory per piece and copies each byte once,
// however late a sent piece comes back (over HTTP/2 a piece comes back only once every frame
// holding it is written, after the task has taken the next ones). Every piece but the first is
// taken from the download budget; when it refuses one, the lane pauses until a piece of this
// download comes back, so that a download keeps at least its piece in hand going.
//
//   lane:  on_body -> receive(chunk)   on_received -> received()   on_done -> finished(error)
//   task:  pieces_written() and next() for each piece, recycle() for each piece sent, cancel()
//          when the client goes
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/http_client.h"
#include "net/http_transfers.h"
#include "net/loopback_server.h"
#include "webdav/download_budget.h"

namespace brivanta::webdav {

class Upstream {
 public:
  // Bytes held before the lane pauses (besides the pieces being sent to the client). Enough for
  // both sides to ride out a late wake-up without standing still: smaller buffers cost a good
  // part of the throughput.
  static constexpr size_t BUFFER = 2 * 1024 * 1024;
  // The unit the held bytes are kept and handed over in. Below the allocator's mapping threshold
  // (1 MiB, keep_freed_memory_for_reuse in support/runtime.h), so a piece comes from the heap,
  // not a fresh mapping.
  static constexpr size_t PIECE = 512 * 1024;
  // A download's first piece, the one it holds whatever the budget.
  static constexpr size_t FIRST_PIECE = DOWNLOAD_FIRST_PIECE;
  // Sent pieces kept for the lane's next bytes: the pieces queued in the server's writer and on
  // their way back, so that a long download allocates none.
  static constexpr size_t MAX_SPARE_BYTES = 2 * BUFFER;

  // What the lane's transfer is to do after a call: nothing new, go on (it paused for room and
  // the room is back), or stop.
  enum class Lane { AsIs, Resume, Stop };

  explicit Upstream(std::shared_ptr<DownloadBudget> budget);
  ~Upstream();
  Upstream(const Upstream&) = delete;
  Upstream& operator=(const Upstream&) = delete;

  // The lane's side, on its thread.
  // Graph's answer head.
  void answered(long status, net::Headers headers);
  // The body's next bytes: taken, or the transfer pauses (no room) or stops (an error's body,
  // the download cancelled).
  net::HttpTransfers::Take receive(std::string_view chunk);
  // The bytes that arrived together are all in: they go to the sink while the lane may write
  // there, and the task is woken for what it has to pass on.
  Lane received();
  // The transfer has ended, with its error if it failed.
  void finished(std::optional<std::string> error);

  // The task's side.
  // Whether Graph's answer head has come (or the download ended without one), else whether the
  // body has something for next(); when not, `wake` is kept and called once (from any thread)
  // when it may have, unless cancel() comes first.
  bool head_or_wake(std::function<void()> wake);
  bool body_or_wake(std::function<void()> wake);
  struct Head {
    bool known = false;
    long status = 0;
    net::Headers headers;
    std::optional<std::string> error;  // when the download ended without a head
  };
  Head head() const;

  // Every piece next() gave has been written: the lane may write to the sink again.
  void pieces_written();
  // A step of the body.
  struct Step {
    enum class Kind {
      Piece,      // `piece`, the oldest bytes held
      End,        // the body is whole
      Failed,     // the download failed: `error`
      Cancelled,  // cancel() came first, or the client's sink failed
      Nothing,    // nothing held yet: the lane wrote what was held to the sink itself
    };
    Kind kind = Kind::Nothing;
    std::string piece;
    std::string error;
    Lane then = Lane::AsIs;
  };
  Step next();
  // A sent piece, emptied, becomes a spare for the lane within MAX_SPARE_BYTES.
  Lane recycle(std::string piece);
  // Stops the download: the lane's next bytes are refused, the sink is let go.
  Lane cancel();
  // The lane writes what it holds to `sink` itself from now on, while no piece the task took may
  // be unwritten, until the download ends.
  void write_to(std::shared_ptr<net::BodySink> sink);

  // Bytes that went to the client: taken by the task, or written by the lane.
  uint64_t delivered() const;
  // Bytes held, and the memory of every piece of the download wherever it is (held, spare, or
  // with the server).
  size_t held() const;
  size_t piece_bytes() const;

 private:
  enum class Sent { Done, Blocked, Gone };
  static size_t beyond_first(size_t bytes) { return bytes > FIRST_PIECE ? bytes - FIRST_PIECE : 0; }
  // The rest are under the mutex.
  void wake();
  size_t charge_for(size_t bytes) const;
  bool hold(size_t bytes);
  void release(size_t bytes);
  std::optional<std::string> spare();
  bool append(std::string_view chunk);
  bool room_again() const;
  Lane resume_if_room();
  std::string take();
  void keep_spare(std::string piece);
  Sent send_held();

  mutable std::mutex mutex_;
  bool headers_known_ = false;
  long status_ = 0;
  net::Headers headers_;
  std::deque<std::string> ready_;  // full pieces, received, not yet taken by the task
  std::string filling_;            // the piece the lane appends to
  size_t held_ = 0;                // bytes in `ready_` and `filling_`
  std::vector<std::string> spares_;
  size_t spare_bytes_ = 0;
  // The capacity of every piece of the download, and the part of it taken from the budget: all
  // but FIRST_PIECE.
  std::shared_ptr<DownloadBudget> budget_;
  size_t piece_bytes_ = 0;
  size_t charged_ = 0;
  bool paused_ = false;   // the lane paused the transfer for room
  size_t paused_on_ = 0;  // the size of the chunk it paused on
  bool finished_ = false;
  std::optional<std::string> error_;
  bool cancelled_ = false;
  std::function<void()> waker_;
  // The client's sink, while the lane may write there (HTTP/1.1): once the bytes that arrived
  // together have been appended, and while every piece the task took has been written, the lane
  // writes what is held there at once, and wakes the task only for what the sink does not take.
  std::shared_ptr<net::BodySink> sink_;
  uint64_t sunk_bytes_ = 0;   // written by the lane
  uint64_t taken_bytes_ = 0;  // taken by the task
  bool outstanding_ = false;  // the task has a piece it may not have written yet
};

}  // namespace brivanta::webdav
