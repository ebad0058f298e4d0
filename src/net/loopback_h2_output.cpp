/*
 * Moves stream response bytes into one gathering write. A queue's take() adds its bytes to a
 * Batch, which points into the queue's pieces for large parts and copies frame headers and small
 * parts into its own string. Each queue taken from is kept, and once the write is done, written()
 * lets it return its fully written pieces.
 */
#include "net/loopback_h2_output.h"

#include <algorithm>
#include <utility>

namespace brivanta::net::detail {

void OutputQueue::push(std::string piece) {
  pending_ += piece.size();
  held_ += piece.size();
  count_->add(piece.size());
  if (piece.empty()) return;
  if (!pieces_) pieces_.emplace();
  pieces_->push_back(std::move(piece));
}

void OutputQueue::take(size_t n, Batch& batch) {
  pending_ -= n;
  while (n > 0) {
    // Resumes at piece `sent_`, `pos_` bytes in: with pieces of 3 and 5 bytes, take(4) ends with
    // sent_ 1 and pos_ 1.
    const std::string& piece = (*pieces_)[sent_];
    const size_t k = std::min(n, piece.size() - pos_);
    batch.add_body(piece.data() + pos_, k);
    pos_ += k;
    n -= k;
    if (pos_ == piece.size()) {
      ++sent_;
      pos_ = 0;
    }
  }
}

void OutputQueue::release_sent() {
  for (; sent_ > 0; --sent_) {
    held_ -= pieces_->front().size();
    count_->sub(pieces_->front().size());
    if (recycle) recycle(std::move(pieces_->front()));
    pieces_->pop_front();
  }
  in_batch_ = false;
}

void Batch::add_own(const char* p, size_t n) {
  if (n == 0) return;
  // Extends the last part when it is also own bytes ending where own_ ends.
  if (!parts_.empty() && !parts_.back().data && parts_.back().offset + parts_.back().size == own_.size()) {
    parts_.back().size += n;
  } else {
    // Stores an offset, not a pointer, since own_ may reallocate as it grows; buffers() builds the
    // pointers afterwards.
    parts_.push_back({nullptr, own_.size(), n});
  }
  own_.append(p, n);
  bytes_ += n;
}

void Batch::add_body(const char* p, size_t n) {
  if (n < COPY_BELOW) return add_own(p, n);
  parts_.push_back({p, 0, n});
  bytes_ += n;
}

void Batch::keep(std::shared_ptr<OutputQueue> queue) {
  queue->in_batch_ = true;
  queues_.push_back(std::move(queue));
}

std::vector<boost::asio::const_buffer> Batch::buffers() const {
  std::vector<boost::asio::const_buffer> out;
  out.reserve(parts_.size());
  for (const auto& part : parts_) out.emplace_back(part.data ? part.data : own_.data() + part.offset, part.size);
  return out;
}

void Batch::written() {
  // Queues release their pieces only here, after the write, because parts pointed into them until
  // now.
  for (auto& queue : queues_) queue->release_sent();
  own_.clear();
  parts_.clear();
  bytes_ = 0;
  queues_.clear();
}

}  // namespace brivanta::net::detail
