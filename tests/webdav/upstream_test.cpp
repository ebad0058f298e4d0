// The bytes of one download between its transfer lane and the task that passes them on, without
// a socket or a transfer: the lane's and the task's calls in any order, a sink that takes what it
// likes, and the budget the pieces are held within.
#include "webdav/upstream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <limits>
#include <ostream>
#include <random>

namespace brivanta::webdav {
namespace upstream {
namespace {

using Take = net::HttpTransfers::Take;
using Kind = Upstream::Step::Kind;
using Lane = Upstream::Lane;

constexpr size_t KIB = 1024;
constexpr size_t MIB = 1024 * KIB;
// The largest chunk the transfer lanes hand over at once.
constexpr size_t LARGEST_CHUNK = 256 * KIB;

char byte_at(size_t i) {
  return static_cast<char>((i + i / 7919) % 251);
}
std::string pattern(size_t from, size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = byte_at(from + i);
  return s;
}

// The client's socket as the lane sees it: takes at most `room` bytes a write (which the test
// sets as it goes) into what the client got; or, once `failed`, nothing.
class FakeSink : public net::BodySink {
 public:
  explicit FakeSink(std::string& client) : client_(client) {}
  size_t room = std::numeric_limits<size_t>::max();
  bool failed = false;
  std::optional<size_t> write_some(std::string_view bytes) override {
    if (failed) return std::nullopt;
    const size_t n = std::min(room, bytes.size());
    client_.append(bytes.substr(0, n));
    return n;
  }

 private:
  std::string& client_;
};

// A download that answered 200.
std::unique_ptr<Upstream> answered(const std::shared_ptr<DownloadBudget>& budget) {
  auto up = std::make_unique<Upstream>(budget);
  up->answered(200, {{"content-type", "text/plain"}});
  return up;
}

struct Interleaving {
  const char* name;
  bool sink;      // over HTTP/1.1: the lane writes to the client itself
  size_t budget;  // the server's download budget
  unsigned seed;
};

// The lane receives a body in chunks of any size and pauses when told; the task takes pieces and
// the server writes each a while later, then hands it back later still (HTTP/2 sends a piece's
// frames after the task has taken the next ones); the sink takes what it likes. In every order
// the client gets the body whole and in order, the lane goes on after each pause, and the
// download gives its memory back to the budget.
void PrintTo(const Interleaving& c, std::ostream* os) {
  *os << c.name;
}

class UpstreamInterleavings : public ::testing::TestWithParam<Interleaving> {};

TEST_P(UpstreamInterleavings, TheClientGetsTheBodyWholeAndInOrder) {
  const Interleaving& c = GetParam();
  constexpr size_t BODY = 24 * MIB + 12'345;
  auto budget = std::make_shared<DownloadBudget>(c.budget);
  std::string client;
  {
    auto up = answered(budget);
    auto sink = std::make_shared<FakeSink>(client);
    if (c.sink) up->write_to(sink);
    std::mt19937 rng(c.seed);
    auto below = [&rng](size_t n) { return static_cast<size_t>(rng() % n); };

    size_t received = 0;  // body bytes the lane has handed over
    bool lane_paused = false;
    bool lane_done = false;
    std::optional<std::string> unwritten;  // the piece the task took, not yet written
    std::deque<std::string> with_server;   // written, not yet handed back
    bool ended = false;
    auto act = [&](Lane then) {
      ASSERT_NE(then, Lane::Stop);
      if (then == Lane::Resume) lane_paused = false;
    };
    for (size_t turn = 0; !ended; ++turn) {
      ASSERT_LT(turn, 1'000'000u) << "the download stood still at " << client.size() << " of " << BODY;
      switch (below(3)) {
        case 0: {  // the lane: a few chunks that arrived together, then what came of them
          if (lane_paused || lane_done) break;
          for (size_t k = 1 + below(4); k > 0 && received < BODY; --k) {
            const size_t n = std::min(1 + below(LARGEST_CHUNK), BODY - received);
            const Take take = up->receive(pattern(received, n));
            ASSERT_NE(take, Take::Stop);
            if (take == Take::Pause) {
              lane_paused = true;
              break;
            }
            received += n;
          }
          const size_t rooms[] = {0, 1 + below(4 * KIB), 1 + below(MIB), std::numeric_limits<size_t>::max()};
          sink->room = rooms[below(4)];
          act(up->received());
          if (received == BODY && !lane_paused) {
            up->finished(std::nullopt);
            lane_done = true;
          }
          break;
        }
        case 1: {  // the task: writes the piece it has, or asks for the next
          if (unwritten) {
            client += *unwritten;
            with_server.push_back(std::move(*unwritten));
            unwritten.reset();
            break;
          }
          up->pieces_written();
          Upstream::Step step = up->next();
          act(step.then);
          ASSERT_TRUE(step.kind == Kind::Piece || step.kind == Kind::Nothing || step.kind == Kind::End) << step.error;
          if (step.kind == Kind::Piece) {
            ASSERT_FALSE(step.piece.empty());
            unwritten = std::move(step.piece);
          }
          ended = step.kind == Kind::End;
          break;
        }
        default:  // the server hands a written piece back
          if (!with_server.empty()) {
            act(up->recycle(std::move(with_server.front())));
            with_server.pop_front();
          }
          break;
      }
    }
    ASSERT_EQ(client.size(), BODY);
    EXPECT_EQ(up->delivered(), BODY);
    // Every piece back: what the download still holds is its spares and the piece it filled.
    for (auto& piece : with_server) (void)up->recycle(std::move(piece));
    EXPECT_LE(up->piece_bytes(), Upstream::MAX_SPARE_BYTES + Upstream::PIECE);
    // The body's first difference, if any, rather than two long texts.
    const auto diff = std::mismatch(client.begin(), client.end(), pattern(0, BODY).begin());
    EXPECT_EQ(diff.first, client.end()) << "the body differs from byte " << (diff.first - client.begin());
    EXPECT_LE(budget->used(), c.budget);
  }
  EXPECT_EQ(budget->used(), 0u) << "the download keeps part of the budget after its end";
  EXPECT_EQ(budget->held(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Orders, UpstreamInterleavings,
                         ::testing::Values(Interleaving{"PiecesOnly", false, 64 * MIB, 1},
                                           Interleaving{"PiecesOnlyOtherOrder", false, 64 * MIB, 2},
                                           Interleaving{"WithTheSink", true, 64 * MIB, 3},
                                           Interleaving{"WithTheSinkOtherOrder", true, 64 * MIB, 4},
                                           Interleaving{"SpentBudget", false, 0, 5},
                                           Interleaving{"SpentBudgetWithTheSink", true, 0, 6},
                                           Interleaving{"SmallBudget", true, 3 * Upstream::PIECE / 2, 7}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(Upstream, PausesWhenFullAndGoesOnOnceATakenPieceLeavesRoom) {
  auto budget = std::make_shared<DownloadBudget>(64 * MIB);
  auto up = answered(budget);
  size_t received = 0;
  while (up->receive(pattern(received, LARGEST_CHUNK)) == Take::Taken) received += LARGEST_CHUNK;
  EXPECT_GE(up->held(), Upstream::BUFFER);
  EXPECT_EQ(up->received(), Lane::AsIs) << "a full download does not go on by itself";
  Upstream::Step step = up->next();
  ASSERT_EQ(step.kind, Kind::Piece);
  EXPECT_EQ(step.piece, pattern(0, step.piece.size()));
  EXPECT_EQ(step.then, Lane::Resume);
  EXPECT_EQ(up->receive(pattern(received, LARGEST_CHUNK)), Take::Taken) << "the chunk it paused on, again";
}

TEST(Upstream, ASpentBudgetLeavesADownloadItsFirstPieceAndAHandedBackPieceLetsItGoOn) {
  auto budget = std::make_shared<DownloadBudget>(0);
  auto up = answered(budget);
  EXPECT_EQ(up->receive(pattern(0, Upstream::FIRST_PIECE)), Take::Taken);
  EXPECT_EQ(up->receive(pattern(Upstream::FIRST_PIECE, 1)), Take::Pause) << "a second piece needs the budget";
  Upstream::Step step = up->next();
  ASSERT_EQ(step.kind, Kind::Piece);
  EXPECT_EQ(step.then, Lane::AsIs) << "no piece to go on in while the server holds the only one";
  EXPECT_EQ(up->recycle(std::move(step.piece)), Lane::Resume);
  EXPECT_EQ(up->receive(pattern(Upstream::FIRST_PIECE, 1)), Take::Taken);
  EXPECT_EQ(up->piece_bytes(), Upstream::FIRST_PIECE);
  EXPECT_EQ(budget->used(), 0u);
}

TEST(Upstream, TheSinkTakesNothingWhileAPieceTheTaskTookIsUnwritten) {
  auto budget = std::make_shared<DownloadBudget>(64 * MIB);
  std::string client;
  auto up = answered(budget);
  auto sink = std::make_shared<FakeSink>(client);
  up->write_to(sink);
  sink->room = 0;
  ASSERT_EQ(up->receive("abc"), Take::Taken);
  (void)up->received();
  Upstream::Step step = up->next();  // the task takes "abc"...
  ASSERT_EQ(step.kind, Kind::Piece);
  sink->room = std::numeric_limits<size_t>::max();
  ASSERT_EQ(up->receive("def"), Take::Taken);
  (void)up->received();
  EXPECT_EQ(client, "") << "...and the lane must not write \"def\" before it";
  client += step.piece;
  up->pieces_written();
  ASSERT_EQ(up->receive("ghi"), Take::Taken);
  (void)up->received();
  EXPECT_EQ(client, "abcdefghi");
  EXPECT_EQ(up->next().kind, Kind::Nothing);
}

TEST(Upstream, WhatEndsADownload) {
  struct Case {
    const char* what;
    std::function<void(Upstream&, FakeSink&)> then;
    Kind kind;          // what next() says once the held bytes are taken
    std::string error;  // and its error
  };
  const std::vector<Case> cases = {
      {"Graph's clean end", [](Upstream& up, FakeSink&) { up.finished(std::nullopt); }, Kind::End, ""},
      {"a failed transfer", [](Upstream& up, FakeSink&) { up.finished("connection reset"); }, Kind::Failed,
       "connection reset"},
      {"the client gone", [](Upstream& up, FakeSink&) { EXPECT_EQ(up.cancel(), Lane::Stop); }, Kind::Cancelled, ""},
      {"the client's socket failed",
       [](Upstream& up, FakeSink& sink) {
         sink.failed = true;
         EXPECT_EQ(up.receive("x"), Take::Taken);
         EXPECT_EQ(up.received(), Lane::Stop);
       },
       Kind::Cancelled, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto budget = std::make_shared<DownloadBudget>(64 * MIB);
    std::string client;
    auto up = answered(budget);
    auto sink = std::make_shared<FakeSink>(client);
    sink->room = 0;
    up->write_to(sink);
    ASSERT_EQ(up->receive("held"), Take::Taken);
    c.then(*up, *sink);
    Upstream::Step step = up->next();
    if (c.kind != Kind::Cancelled) {
      ASSERT_EQ(step.kind, Kind::Piece);
      EXPECT_EQ(step.piece, "held");
      step = up->next();
    }
    EXPECT_EQ(step.kind, c.kind);
    EXPECT_EQ(step.error, c.error);
    // A cancelled download refuses the lane's next bytes (a transfer that ended has none).
    if (c.kind == Kind::Cancelled) {
      EXPECT_EQ(up->receive("more"), Take::Stop);
    }
  }
}

TEST(Upstream, AnErrorsBodyIsNotRead) {
  auto up = std::make_unique<Upstream>(std::make_shared<DownloadBudget>(MIB));
  up->answered(404, {});
  EXPECT_EQ(up->receive("<error/>"), Take::Stop);
  EXPECT_EQ(up->held(), 0u);
}

TEST(Upstream, TheTaskIsWokenForTheHeadAndForTheBody) {
  auto up = std::make_unique<Upstream>(std::make_shared<DownloadBudget>(MIB));
  int woken = 0;
  EXPECT_FALSE(up->head_or_wake([&woken] { ++woken; }));
  up->answered(200, {{"content-length", "3"}});
  EXPECT_EQ(woken, 1);
  EXPECT_TRUE(up->head_or_wake([&woken] { ++woken; }));
  const Upstream::Head head = up->head();
  EXPECT_TRUE(head.known);
  EXPECT_EQ(head.status, 200);
  EXPECT_EQ(head.headers, (net::Headers{{"content-length", "3"}}));

  EXPECT_FALSE(up->body_or_wake([&woken] { ++woken; }));
  ASSERT_EQ(up->receive("abc"), Take::Taken);
  EXPECT_EQ(woken, 1) << "woken once the bytes that came together are in, not per chunk";
  (void)up->received();
  EXPECT_EQ(woken, 2);
  EXPECT_TRUE(up->body_or_wake([&woken] { ++woken; }));

  // A cancelled download wakes nobody: its task is going.
  (void)up->next();
  EXPECT_FALSE(up->body_or_wake([&woken] { ++woken; }));
  (void)up->cancel();
  up->finished(std::nullopt);
  EXPECT_EQ(woken, 2);

  auto headless = std::make_unique<Upstream>(std::make_shared<DownloadBudget>(MIB));
  headless->finished("could not connect");
  EXPECT_TRUE(headless->head_or_wake([] {}));
  EXPECT_FALSE(headless->head().known);
  EXPECT_EQ(headless->head().error, "could not connect");
}

}  // namespace
}  // namespace upstream
}  // namespace brivanta::webdav
