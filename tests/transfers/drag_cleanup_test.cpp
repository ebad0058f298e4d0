#include "transfers/drag_cleanup.h"

#include <gtest/gtest.h>

#include "testing/wait.h"
#include "transfers/cleanup_fixture.h"
#include "transfers/drag_cache.h"

namespace brivanta::transfers {
namespace {

using namespace std::chrono_literals;
using test::EntryPlan;
using test::ms;
using test::NOW_MS;
namespace fs = std::filesystem;

std::string meta_expiring(uint64_t at) {
  return R"({"cache_id":"x","file_name":"a.txt","expires_at_ms":)" + std::to_string(at) +
         R"(,"created_at_ms":1,"size_bytes":null,"drive_id":"d","item_id":"i"})";
}

class DragCleanupTest : public ::testing::Test {
 protected:
  testing::TempDir tmp;
  fs::path cache() const { return tmp.path() / "drag-cache"; }
};

TEST_F(DragCleanupTest, OnePass) {
  const uint64_t day = DRAG_CACHE_MAX_AGE_MS;
  const fs::path outside = tmp.path() / "outside";
  const auto targets = test::make_outside_targets(outside);
  test::write_file(outside / "expired-meta.json", meta_expiring(0));

  const std::vector<EntryPlan> params = {
      // By meta.json: removed from expires_at_ms on, whatever the name says.
      {EntryPlan::Dir, ms(NOW_MS) + "-1", true, meta_expiring(NOW_MS)},
      {EntryPlan::Dir, ms(NOW_MS - 5) + "-2", false, meta_expiring(NOW_MS + 1)},
      {EntryPlan::Dir, "no-number-expired", true, meta_expiring(NOW_MS - day * 3)},
      {EntryPlan::Dir, "1-3", false, meta_expiring(UINT64_MAX)},
      // An invalid meta.json counts as none: the name decides.
      {EntryPlan::Dir, ms(NOW_MS - day - 1) + "-4", true,
       R"({"cache_id":"x","file_name":"a","expires_at_ms":1,"created_at_ms":1})"},
      {EntryPlan::Dir, ms(NOW_MS) + "-5", false,
       R"({"cache_id":"x","file_name":"a","expires_at_ms":1.5,"created_at_ms":1,"drive_id":"d","item_id":"i"})"},
      {EntryPlan::Dir, ms(NOW_MS) + "-6", false, meta_expiring(0) + " trailing"},
      // By name: more than a day old goes; exactly a day stays.
      {EntryPlan::Dir, ms(NOW_MS - day) + "-7", false},
      {EntryPlan::Dir, ms(NOW_MS - day - 1) + "-8", true, std::nullopt, 0s, {}, {"Plano.docx.part"}},
      {EntryPlan::Dir, "+" + ms(NOW_MS - day - 1) + "-9", true},
      {EntryPlan::Dir, ms(NOW_MS - day - 1), true},
      {EntryPlan::Dir, ms(NOW_MS + 100'000) + "-10", false},  // clock set back: age 0
      {EntryPlan::Dir, "-5", false},
      {EntryPlan::Dir, "abc", false},
      {EntryPlan::Dir, ms(NOW_MS) + "-11", false, std::nullopt, 0s, {}, {"notas.txt.part"}},  // a preparation under way
      // ".part" files directly in the folder: more than 900 s since the last write.
      {EntryPlan::File, "x.PART", true, std::nullopt, -901s},
      {EntryPlan::File, "y.part", false, std::nullopt, -900s},
      {EntryPlan::File, "z.part", true, std::nullopt, -900s - 1ns},
      {EntryPlan::File, ".part", false, std::nullopt, -10'000s},
      {EntryPlan::File, "report.pdf", false, std::nullopt, -10'000s},
      {EntryPlan::File, "future.part", false, std::nullopt, 60s},
      // Links are never followed nor removed.
      {EntryPlan::Link, ms(NOW_MS - day * 2) + "-12", false, std::nullopt, 0s, targets.folder},
      {EntryPlan::Link, "stale.part", false, std::nullopt, 0s, targets.part},
  };
  for (const auto& e : params) test::make_entry(cache(), e);
  // A meta.json that is a link is not read: the young name keeps the folder.
  fs::create_directories(cache() / (ms(NOW_MS) + "-13"));
  fs::create_symlink(outside / "expired-meta.json", cache() / (ms(NOW_MS) + "-13") / "meta.json");

  auto count = purge_drag_cache_dir_at(cache(), NOW_MS);
  ASSERT_TRUE(count) << count.error();
  EXPECT_EQ(*count, test::removed_count(params));
  test::expect_survivors(cache(), params);
  EXPECT_TRUE(fs::exists(cache() / (ms(NOW_MS) + "-13")));
  test::expect_untouched(targets);
  EXPECT_TRUE(fs::exists(cache() / (ms(NOW_MS) + "-11") / "notas.txt.part"));  // not looked at by itself
}

TEST_F(DragCleanupTest, FolderMissingOrNotAFolder) {
  test::expect_missing_or_not_a_folder(cache(), purge_drag_cache_dir_at, "Falha ao listar cache: ");
}

TEST_F(DragCleanupTest, CommandAnswersZeroForAFailedPass) {
  testing::ScopedEnv data("XDG_DATA_HOME", (tmp.path() / "data").string());
  Runtime runtime(1, 1);
  auto run = [&] { return asio::co_spawn(runtime.executor(), cleanup_drag_cache(runtime), asio::use_future).get(); };
  EXPECT_EQ(run(), 0u);  // no folder
  auto dir = drag_cache_dir();
  ASSERT_TRUE(dir);
  EXPECT_EQ(*dir, tmp.path() / "data" / "brivanta" / "drag-cache");
  test::write_file(*dir, "not a folder");
  EXPECT_EQ(run(), 0u);  // the pass fails; the command does not
  fs::remove(*dir);
  fs::create_directories(*dir / "1-1");  // a folder from 1970: removed
  EXPECT_EQ(run(), 1u);
}

TEST_F(DragCleanupTest, LoopPassesAtOnceAndThenEveryPeriod) {
  testing::ScopedEnv data("XDG_DATA_HOME", (tmp.path() / "data").string());
  Runtime runtime(1, 1);
  const fs::path dir = *drag_cache_dir();
  asio::co_spawn(runtime.executor(), run_drag_cache_cleanup_loop(runtime, 50ms), asio::detached);
  // The first pass comes at start, before any period has passed.
  auto wait_gone = [&](const fs::path& p) { return testing::wait_until([&] { return !fs::exists(p); }); };
  fs::create_directories(dir / "1-1");
  EXPECT_TRUE(wait_gone(dir / "1-1"));
  fs::create_directories(dir / "2-1");
  EXPECT_TRUE(wait_gone(dir / "2-1"));  // and the next ones follow
  runtime.stop();
}

}  // namespace
}  // namespace brivanta::transfers
