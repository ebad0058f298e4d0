#include "webdav/upstream.h"

#include <utility>

namespace brivanta::webdav {

using Take = net::HttpTransfers::Take;

Upstream::Upstream(std::shared_ptr<DownloadBudget> budget) : budget_(std::move(budget)) {}

Upstream::~Upstream() {
  release(piece_bytes_);
}

void Upstream::answered(long status, net::Headers headers) {
  std::lock_guard lock(mutex_);
  headers_known_ = true;
  status_ = status;
  headers_ = std::move(headers);
  wake();
}

Take Upstream::receive(std::string_view chunk) {
  std::lock_guard lock(mutex_);
  if (cancelled_ || status_ < 200 || status_ > 299) return Take::Stop;  // an error's body is not read
  // Passed on once the bytes that came with it are in (received()).
  if (held_ < BUFFER && append(chunk)) return Take::Taken;
  paused_ = true;
  paused_on_ = chunk.size();
  return Take::Pause;
}

Upstream::Lane Upstream::received() {
  std::lock_guard lock(mutex_);
  switch (send_held()) {
    case Sent::Done:
      if (held_ > 0) wake();  // the task passes them on
      // A transfer paused for room while the task had a piece goes on once the room is back.
      return resume_if_room();
    case Sent::Blocked:
      wake();  // the task passes the rest on once the client has room
      return Lane::AsIs;
    case Sent::Gone:
      cancelled_ = true;
      sink_ = nullptr;
      wake();
      return Lane::Stop;
  }
  return Lane::AsIs;
}

void Upstream::finished(std::optional<std::string> error) {
  std::lock_guard lock(mutex_);
  finished_ = true;
  sink_ = nullptr;
  error_ = std::move(error);
  wake();
}

bool Upstream::head_or_wake(std::function<void()> wake) {
  std::lock_guard lock(mutex_);
  if (headers_known_ || finished_) return true;
  waker_ = std::move(wake);
  return false;
}

bool Upstream::body_or_wake(std::function<void()> wake) {
  std::lock_guard lock(mutex_);
  if (held_ > 0 || finished_ || cancelled_) return true;
  waker_ = std::move(wake);
  return false;
}

Upstream::Head Upstream::head() const {
  std::lock_guard lock(mutex_);
  Head h;
  h.known = headers_known_;
  h.status = status_;
  h.headers = headers_;
  if (!headers_known_) h.error = error_.value_or("no response");
  return h;
}

void Upstream::pieces_written() {
  std::lock_guard lock(mutex_);
  outstanding_ = false;
}

Upstream::Step Upstream::next() {
  std::lock_guard lock(mutex_);
  Step step;
  if (cancelled_) {
    step.kind = Step::Kind::Cancelled;
  } else if (held_ > 0) {
    step.kind = Step::Kind::Piece;
    step.piece = take();
    taken_bytes_ += step.piece.size();
    outstanding_ = true;
    step.then = resume_if_room();
  } else if (finished_) {
    step.kind = error_ ? Step::Kind::Failed : Step::Kind::End;
    if (error_) step.error = *error_;
  }
  return step;
}

Upstream::Lane Upstream::recycle(std::string piece) {
  if (piece.capacity() < FIRST_PIECE) return Lane::AsIs;  // none of the download's pieces
  std::lock_guard lock(mutex_);
  keep_spare(std::move(piece));
  return resume_if_room();
}

Upstream::Lane Upstream::cancel() {
  std::lock_guard lock(mutex_);
  cancelled_ = true;
  waker_ = nullptr;
  sink_ = nullptr;
  return finished_ ? Lane::AsIs : Lane::Stop;
}

void Upstream::write_to(std::shared_ptr<net::BodySink> sink) {
  std::lock_guard lock(mutex_);
  if (!finished_ && !cancelled_) sink_ = std::move(sink);
}

uint64_t Upstream::delivered() const {
  std::lock_guard lock(mutex_);
  return taken_bytes_ + sunk_bytes_;
}

size_t Upstream::held() const {
  std::lock_guard lock(mutex_);
  return held_;
}

size_t Upstream::piece_bytes() const {
  std::lock_guard lock(mutex_);
  return piece_bytes_;
}

void Upstream::wake() {
  if (!waker_) return;
  auto w = std::move(waker_);
  waker_ = nullptr;
  w();
}

// The budget `bytes` more of piece memory would take.
size_t Upstream::charge_for(size_t bytes) const {
  const size_t due = beyond_first(piece_bytes_ + bytes);
  return due > charged_ ? due - charged_ : 0;
}

// `bytes` more of piece memory, with the budget's share of it.
bool Upstream::hold(size_t bytes) {
  const size_t charge = charge_for(bytes);
  if (charge > 0 && !budget_->try_take(charge)) return false;
  charged_ += charge;
  piece_bytes_ += bytes;
  budget_->holding(bytes);
  return true;
}

// `bytes` of piece memory freed, and the budget's share (also by the destructor, the last owner).
void Upstream::release(size_t bytes) {
  piece_bytes_ -= bytes;
  budget_->released(bytes);
  const size_t keep = beyond_first(piece_bytes_);
  if (charged_ > keep) {
    budget_->give_back(charged_ - keep);
    charged_ = keep;
  }
}

// An empty piece, a spare or a new one; none when the budget refuses a new one.
std::optional<std::string> Upstream::spare() {
  if (spares_.empty()) {
    const size_t size = piece_bytes_ == 0 ? FIRST_PIECE : PIECE;
    if (!hold(size)) return std::nullopt;
    std::string fresh;
    fresh.reserve(size);
    return fresh;
  }
  std::string piece = std::move(spares_.back());
  spares_.pop_back();
  spare_bytes_ -= piece.capacity();
  return piece;
}

// The lane's next bytes; false when they need a piece the budget refuses.
bool Upstream::append(std::string_view chunk) {
  const bool piece_in_use = filling_.capacity() >= FIRST_PIECE;
  if (!piece_in_use || (!filling_.empty() && filling_.size() + chunk.size() > filling_.capacity())) {
    auto next = spare();
    if (!next) return false;
    if (!filling_.empty()) ready_.push_back(std::move(filling_));
    filling_ = std::move(*next);
  }
  const size_t before = filling_.capacity();
  filling_.append(chunk);  // grows only for a chunk larger than a piece, which curl never hands over
  if (filling_.capacity() > before) {
    piece_bytes_ += filling_.capacity() - before;
    budget_->holding(filling_.capacity() - before);
  }
  held_ += chunk.size();
  return true;
}

// The chunk the lane paused on would be taken now.
bool Upstream::room_again() const {
  if (!paused_ || held_ >= BUFFER) return false;
  if (filling_.capacity() >= FIRST_PIECE && filling_.capacity() - filling_.size() >= paused_on_) return true;
  const size_t size = piece_bytes_ == 0 ? FIRST_PIECE : PIECE;
  return !spares_.empty() || charge_for(size) == 0 || budget_->fits(charge_for(size));
}

Upstream::Lane Upstream::resume_if_room() {
  if (!room_again()) return Lane::AsIs;
  paused_ = false;
  return Lane::Resume;
}

// The oldest bytes, at most one piece.
std::string Upstream::take() {
  std::string piece;
  if (!ready_.empty()) {
    piece = std::move(ready_.front());
    ready_.pop_front();
  } else {
    piece = std::exchange(filling_, std::string());
  }
  held_ -= piece.size();
  return piece;
}

// Keeps an emptied piece for the lane's next bytes, within MAX_SPARE_BYTES.
void Upstream::keep_spare(std::string piece) {
  if (piece.capacity() < FIRST_PIECE) return;  // none of the download's pieces
  if (spare_bytes_ + piece.capacity() > MAX_SPARE_BYTES) return release(piece.capacity());
  piece.clear();
  spare_bytes_ += piece.capacity();
  spares_.push_back(std::move(piece));
}

// On the lane: what is held, to the sink, while the lane may write there. Blocked: the sink took
// only part; the task has the rest to pass on. Gone: the client's connection has failed.
Upstream::Sent Upstream::send_held() {
  if (!sink_ || outstanding_ || held_ == 0) return Sent::Done;
  while (held_ > 0) {
    const bool whole = !ready_.empty();
    std::string& piece = whole ? ready_.front() : filling_;
    const std::optional<size_t> n = sink_->write_some(piece);
    if (!n) return Sent::Gone;
    sunk_bytes_ += *n;
    held_ -= *n;
    if (*n < piece.size()) {
      piece.erase(0, *n);
      return Sent::Blocked;
    }
    if (whole) {
      keep_spare(std::move(piece));
      ready_.pop_front();
    } else {
      filling_.clear();
    }
  }
  return Sent::Done;
}

}  // namespace brivanta::webdav
