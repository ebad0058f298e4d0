// The HTTP/2 answer's way out without sockets: a stream's queue of body pieces and the writer's
// batch that points into them.
#include "net/loopback_h2_output.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace brivanta::net::detail {
namespace {

std::string filled(size_t n, char c) {
  return std::string(n, c);
}

// What the gathering write would send, and how many buffers it would take.
std::string contents(const Batch& batch) {
  std::string out;
  for (const auto& b : batch.buffers()) out.append(static_cast<const char*>(b.data()), b.size());
  return out;
}

// A connection's count within a server's total, and a queue on it that records what it recycles.
struct QueueFixture {
  std::atomic<size_t> server{0};
  std::shared_ptr<ByteCount> connection = std::make_shared<ByteCount>(server);
  std::vector<std::string> recycled;
  std::shared_ptr<OutputQueue> queue = make_queue();

  std::shared_ptr<OutputQueue> make_queue() {
    auto q = std::make_shared<OutputQueue>(connection);
    q->recycle = [this](std::string piece) { recycled.push_back(std::move(piece)); };
    return q;
  }
  // Pushes a piece and answers where its bytes are (a piece of COPY_BELOW bytes or more is never
  // held inline, and moving it keeps its storage).
  const char* push(OutputQueue& q, std::string piece) {
    const char* at = piece.data();
    q.push(std::move(piece));
    return at;
  }
  void take(Batch& batch, const std::shared_ptr<OutputQueue>& q, size_t n) {
    if (!q->in_batch()) batch.keep(q);
    q->take(n, batch);
  }
};

// Own bytes next to each other are one buffer, and so are body parts below COPY_BELOW, which
// are copied in among them; larger body parts are buffers of their own that point where the
// bytes lie.
TEST(LoopbackH2Batch, SmallPartsAreCopiedAndJoinTheOwnBytesBesideThem) {
  struct Add {
    bool body;
    size_t size;
  };
  struct Case {
    const char* name;
    std::vector<Add> adds;
    std::vector<bool> in_place;  // per buffer: points into the added bytes (not copied)
  };
  const size_t big = COPY_BELOW;
  const size_t small = COPY_BELOW - 1;
  const Case cases[] = {
      {"own bytes join", {{false, 9}, {false, 1}, {false, 5}}, {false}},
      {"a small body part joins its neighbours", {{false, 9}, {true, small}, {false, 9}}, {false}},
      {"a body part of COPY_BELOW stays in place", {{false, 9}, {true, big}, {false, 9}}, {false, true, false}},
      {"two large parts are two buffers", {{true, big}, {true, big + 1}}, {true, true}},
      {"small parts after a large one join", {{true, big}, {false, 9}, {true, 10}, {false, 9}}, {true, false}},
      {"nothing added is no buffer", {{false, 0}, {true, 0}}, {}},
      {"an empty add does not split own bytes", {{false, 9}, {true, 0}, {false, 9}}, {false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Batch batch;
    std::vector<std::string> sources;  // kept until the batch is read
    sources.reserve(c.adds.size());
    std::string expected;
    char fill = 'a';
    for (const auto& add : c.adds) {
      sources.push_back(filled(add.size, fill++));
      expected += sources.back();
      if (add.body) {
        batch.add_body(sources.back().data(), add.size);
      } else {
        batch.add_own(sources.back().data(), add.size);
      }
    }
    EXPECT_EQ(contents(batch), expected);
    EXPECT_EQ(batch.bytes(), expected.size());
    const auto buffers = batch.buffers();
    ASSERT_EQ(buffers.size(), c.in_place.size());
    for (size_t i = 0; i < buffers.size(); ++i) {
      bool in_place = false;
      for (const auto& s : sources) in_place = in_place || (!s.empty() && buffers[i].data() == s.data());
      EXPECT_EQ(in_place, c.in_place[i]) << "buffer " << i;
    }
  }
}

// Own bytes are found by their place in the batch, not by an address: they stay right while the
// batch's own storage grows after a body part between them.
TEST(LoopbackH2Batch, OwnBytesStayRightWhileTheirStorageGrows) {
  Batch batch;
  const std::string body = filled(COPY_BELOW, 'b');
  batch.add_own("head", 4);
  batch.add_body(body.data(), body.size());
  std::string tail;
  for (int i = 0; i < 10000; ++i) {
    const std::string frame = "frame" + std::to_string(i);
    batch.add_own(frame.data(), frame.size());
    tail += frame;
  }
  EXPECT_EQ(batch.buffers().size(), 3U);
  EXPECT_EQ(contents(batch), "head" + body + tail);
}

// A take runs across the pieces' boundaries, and the bytes stay in the pieces: every buffer of
// a body part points into the piece it came from.
TEST(LoopbackH2OutputQueue, TakesAcrossPieceBoundariesWithoutCopying) {
  QueueFixture f;
  auto& q = *f.queue;
  const char* a = f.push(q, filled(5000, 'a'));
  const char* b = f.push(q, filled(8000, 'b'));
  const char* c = f.push(q, filled(COPY_BELOW + 100, 'c'));
  EXPECT_EQ(q.pending(), 5000U + 8000 + COPY_BELOW + 100);

  Batch batch;
  f.take(batch, f.queue, 11000);  // all of a, 6000 of b
  EXPECT_EQ(q.pending(), 2000U + COPY_BELOW + 100);
  f.take(batch, f.queue, 2000 + COPY_BELOW);  // the rest of b (too small to stay apart), most of c
  EXPECT_EQ(q.pending(), 100U);
  const auto buffers = batch.buffers();
  ASSERT_EQ(buffers.size(), 4U);
  EXPECT_EQ(buffers[0].data(), a);
  EXPECT_EQ(buffers[0].size(), 5000U);
  EXPECT_EQ(buffers[1].data(), b);
  EXPECT_EQ(buffers[1].size(), 6000U);
  EXPECT_NE(buffers[2].data(), b + 6000);  // copied
  EXPECT_EQ(buffers[2].size(), 2000U);
  EXPECT_EQ(buffers[3].data(), c);
  EXPECT_EQ(buffers[3].size(), COPY_BELOW);
  EXPECT_EQ(contents(batch), filled(5000, 'a') + filled(8000, 'b') + filled(COPY_BELOW, 'c'));
}

// The parts a batch points at stay where they are while the stream pushes many more pieces.
TEST(LoopbackH2OutputQueue, PiecesStayInPlaceWhileMoreArePushed) {
  QueueFixture f;
  const char* first = f.push(*f.queue, filled(8192, 'x'));
  Batch batch;
  f.take(batch, f.queue, 8192);
  for (int i = 0; i < 2000; ++i) f.queue->push(filled(COPY_BELOW, static_cast<char>('a' + i % 26)));
  ASSERT_EQ(batch.buffers().size(), 1U);
  EXPECT_EQ(batch.buffers()[0].data(), first);
  EXPECT_EQ(contents(batch), filled(8192, 'x'));
}

// Once written, the pieces wholly taken go back to the source, whole and in order, with the
// storage they came in; a piece partly taken stays, and the next batch goes on where it stopped.
TEST(LoopbackH2OutputQueue, WrittenReturnsWholePiecesAndKeepsAPartlySentOne) {
  QueueFixture f;
  auto& q = *f.queue;
  const char* a = f.push(q, filled(5000, 'a'));
  const char* b = f.push(q, filled(10000, 'b'));
  const char* c = f.push(q, filled(7000, 'c'));

  Batch batch;
  f.take(batch, f.queue, 8000);  // a and 3000 of b
  EXPECT_TRUE(q.in_batch());
  EXPECT_TRUE(f.recycled.empty());  // nothing goes back before the write
  batch.written();
  EXPECT_FALSE(q.in_batch());
  ASSERT_EQ(f.recycled.size(), 1U);
  EXPECT_EQ(f.recycled[0], filled(5000, 'a'));
  EXPECT_EQ(f.recycled[0].data(), a);
  EXPECT_EQ(q.held(), 17000U);
  EXPECT_EQ(q.pending(), 14000U);

  f.take(batch, f.queue, 14000);  // the rest of b, and c
  const auto buffers = batch.buffers();
  ASSERT_EQ(buffers.size(), 2U);
  EXPECT_EQ(buffers[0].data(), b + 3000);
  EXPECT_EQ(buffers[1].data(), c);
  batch.written();
  ASSERT_EQ(f.recycled.size(), 3U);
  EXPECT_EQ(f.recycled[1], filled(10000, 'b'));
  EXPECT_EQ(f.recycled[2].data(), c);
  EXPECT_EQ(q.held(), 0U);
  EXPECT_EQ(q.pending(), 0U);
}

// One batch carries DATA frames of several streams between its own bytes, keeps each stream's
// queue (once) until it has been written, and then lets each queue's written pieces go.
TEST(LoopbackH2Batch, HoldsPartsOfSeveralStreams) {
  QueueFixture f;
  auto second = f.make_queue();
  std::weak_ptr<OutputQueue> first_alive = f.queue;
  const char* a = f.push(*f.queue, filled(5000, 'a'));
  const char* b = f.push(*second, filled(COPY_BELOW, 'b'));
  f.push(*f.queue, filled(10, 'c'));

  Batch batch;
  batch.add_own("H1", 2);
  f.take(batch, f.queue, 5000);
  batch.add_own("H2", 2);
  f.take(batch, second, COPY_BELOW);
  batch.add_own("H3", 2);
  f.take(batch, f.queue, 10);  // copied, beside H3
  EXPECT_TRUE(batch.has_body());

  const auto buffers = batch.buffers();
  ASSERT_EQ(buffers.size(), 5U);
  EXPECT_EQ(buffers[1].data(), a);
  EXPECT_EQ(buffers[3].data(), b);
  EXPECT_EQ(contents(batch), "H1" + filled(5000, 'a') + "H2" + filled(COPY_BELOW, 'b') + "H3" + filled(10, 'c'));
  EXPECT_EQ(batch.bytes(), 6U + 5000 + COPY_BELOW + 10);

  f.queue.reset();  // the stream has gone meanwhile: its pieces must outlive the write
  EXPECT_FALSE(first_alive.expired());
  batch.written();
  EXPECT_TRUE(first_alive.expired());
  EXPECT_FALSE(second->in_batch());
  ASSERT_EQ(f.recycled.size(), 3U);
  EXPECT_EQ(f.recycled[0], filled(5000, 'a'));
  EXPECT_EQ(f.recycled[1], filled(10, 'c'));
  EXPECT_EQ(f.recycled[2], filled(COPY_BELOW, 'b'));
  EXPECT_EQ(f.connection->value(), 0U);
}

// A written batch is empty and starts afresh: its own bytes begin again at the start.
TEST(LoopbackH2Batch, WrittenLeavesAnEmptyBatch) {
  QueueFixture f;
  f.push(*f.queue, filled(COPY_BELOW, 'a'));
  Batch batch;
  batch.add_own("first", 5);
  f.take(batch, f.queue, COPY_BELOW);
  batch.written();
  EXPECT_EQ(batch.bytes(), 0U);
  EXPECT_TRUE(batch.buffers().empty());
  EXPECT_FALSE(batch.has_body());

  batch.add_own("next", 4);
  EXPECT_EQ(batch.buffers().size(), 1U);
  EXPECT_EQ(contents(batch), "next");
  batch.written();  // no queue to release twice
  EXPECT_EQ(f.recycled.size(), 1U);
}

// What the queues hold is counted for their connection and for the server, from the push until
// the piece has been written (or the queue has gone), whatever a batch has taken meanwhile.
TEST(LoopbackH2OutputQueue, HeldBytesAreCountedUntilWrittenOrGone) {
  QueueFixture f;
  auto other_connection = std::make_shared<ByteCount>(f.server);
  auto elsewhere = std::make_shared<OutputQueue>(other_connection);  // no source to recycle into
  auto second = f.make_queue();

  f.queue->push(filled(5000, 'a'));
  f.queue->push("");  // counts nothing, and no empty piece goes back
  second->push(filled(300, 'b'));
  elsewhere->push(filled(COPY_BELOW, 'c'));
  EXPECT_EQ(f.connection->value(), 5300U);
  EXPECT_EQ(other_connection->value(), COPY_BELOW);
  EXPECT_EQ(f.server.load(), 5300U + COPY_BELOW);

  Batch batch;
  f.take(batch, f.queue, 2000);
  f.take(batch, elsewhere, COPY_BELOW);
  EXPECT_EQ(f.queue->held(), 5000U);  // taken, not yet written
  EXPECT_EQ(f.server.load(), 5300U + COPY_BELOW);

  batch.written();
  EXPECT_EQ(f.queue->held(), 5000U);  // partly written
  EXPECT_EQ(other_connection->value(), 0U);
  EXPECT_EQ(f.server.load(), 5300U);

  f.take(batch, f.queue, 3000);
  batch.written();
  EXPECT_EQ(f.recycled.size(), 1U);
  EXPECT_EQ(f.connection->value(), 300U);

  second.reset();  // a stream that ends with its answer unsent gives back what it held
  EXPECT_EQ(f.connection->value(), 0U);
  EXPECT_EQ(f.server.load(), 0U);
}

}  // namespace
}  // namespace brivanta::net::detail
