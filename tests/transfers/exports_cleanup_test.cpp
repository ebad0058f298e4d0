#include "transfers/exports_cleanup.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "transfers/cleanup_fixture.h"

namespace brivanta::transfers {
namespace {

using namespace std::chrono_literals;
using test::EntryPlan;
using test::ms;
using test::NOW_MS;
namespace fs = std::filesystem;

std::string created(uint64_t at) {
  return "{\n  \"created_at_ms\": " + std::to_string(at) + "\n}";
}

class ExportsCleanupTest : public ::testing::Test {
 protected:
  testing::TempDir tmp;
  fs::path root() const { return tmp.path() / "Exports"; }
};

TEST_F(ExportsCleanupTest, OnePass) {
  const uint64_t day = EXPORT_MAX_AGE_MS;
  const fs::path outside = tmp.path() / "outside";
  const auto targets = test::make_outside_targets(outside);

  const std::vector<EntryPlan> sessions = {
      // By meta.json: at least a day old goes.
      {EntryPlan::Dir, "a", true, created(NOW_MS - day)},
      {EntryPlan::Dir, "b", false, created(NOW_MS - day + 1)},
      {EntryPlan::Dir, ms(NOW_MS - day * 5) + "-1", false, created(NOW_MS + 1000)},  // meta wins over the name
      {EntryPlan::Dir, "c", true, created(0)},
      // No meta.json, or an unreadable one: the name's leading number.
      {EntryPlan::Dir, "1734120000000-4242", true},
      {EntryPlan::Dir, "+1734120000000-1", true, R"({"created_at_ms": -1})"},
      {EntryPlan::Dir, ms(NOW_MS - day) + "-2", true, R"({"created_at_ms": "17"})"},
      {EntryPlan::Dir, ms(NOW_MS - 10) + "-3", false, std::nullopt, 0s, {}, {"Plano.part"}},
      {EntryPlan::Dir, "-5", false},
      {EntryPlan::Dir, "old", false},
      {EntryPlan::Dir, "abc", false},
      // Plain files directly in a day folder: only stale ".part" files go.
      {EntryPlan::File, "x.PART", true, std::nullopt, -901s},
      {EntryPlan::File, "y.part", false, std::nullopt, -900s},
      {EntryPlan::File, ".part", false, std::nullopt, -10'000s},
      {EntryPlan::File, "report.pdf", false, std::nullopt, -10'000s},
      {EntryPlan::File, "future.part", false, std::nullopt, 30s},
      // Links are never followed nor removed.
      {EntryPlan::Link, "1-1", false, std::nullopt, 0s, targets.folder},
      {EntryPlan::Link, "link.part", false, std::nullopt, 0s, targets.part},
  };
  const fs::path day_a = root() / "day-20254";
  for (const auto& e : sessions) test::make_entry(day_a, e);

  // A day folder whose last session goes is removed too, uncounted; so is one already empty.
  // Files and links directly in the exports folder are never touched.
  const fs::path day_b = root() / "day-20000";
  test::make_entry(day_b, {EntryPlan::Dir, "1-1", true, created(1)});
  fs::create_directories(root() / "day-19999");
  fs::create_directories(root() / "any-name");
  test::write_file(root() / "stray.part", "x");
  test::set_written(root() / "stray.part", -10'000s);
  fs::create_symlink(outside, root() / "day-link");

  auto removed = cleanup_exports_at(root(), NOW_MS);
  ASSERT_TRUE(removed) << removed.error();
  EXPECT_EQ(*removed, test::removed_count(sessions) + 1);  // and the session in day_b
  test::expect_survivors(day_a, sessions);
  EXPECT_TRUE(fs::exists(day_a / (ms(NOW_MS - 10) + "-3") / "Plano.part"));  // goes with its session, not alone
  EXPECT_FALSE(fs::exists(day_b));
  EXPECT_FALSE(fs::exists(root() / "day-19999"));
  EXPECT_FALSE(fs::exists(root() / "any-name"));  // every folder here is a day folder
  EXPECT_TRUE(fs::exists(root() / "stray.part"));
  EXPECT_TRUE(fs::exists(fs::symlink_status(root() / "day-link")));
  test::expect_untouched(targets);
}

TEST_F(ExportsCleanupTest, ExportsFolderMissingOrNotAFolder) {
  test::expect_missing_or_not_a_folder(root(), cleanup_exports_at, "Falha ao listar Exports: ");
}

TEST_F(ExportsCleanupTest, EarlyClockRemovesNothing) {
  test::make_entry(root() / "day-0", {EntryPlan::Dir, "0-1", false, created(0)});
  auto removed = cleanup_exports_at(root(), 0);  // a clock before 1970 reads 0
  ASSERT_TRUE(removed);
  EXPECT_EQ(*removed, 0u);
  EXPECT_TRUE(fs::exists(root() / "day-0" / "0-1"));
}

class ExportsCommandsTest : public ::testing::Test {
 protected:
  testing::TempDir tmp;
  testing::ScopedEnv data{"XDG_DATA_HOME", (tmp.path() / "data").string()};
  Runtime runtime{1, 1};
  template <class T>
  T run(asio::awaitable<T> task) {
    return asio::co_spawn(runtime.executor(), std::move(task), asio::use_future).get();
  }
};

TEST_F(ExportsCommandsTest, ClearExportsNow) {
  const fs::path root = *exports_dir();
  EXPECT_EQ(root, tmp.path() / "data" / "Brivanta" / "Exports");

  EXPECT_EQ(run(clear_exports_now(runtime)), 0u);  // nothing there: nothing made either
  EXPECT_FALSE(fs::exists(root));

  fs::create_directories(root);
  EXPECT_EQ(run(clear_exports_now(runtime)), 1u);  // even when it was empty
  EXPECT_TRUE(fs::is_directory(root));
  EXPECT_TRUE(test::names_in(root).empty());

  test::write_file(root / "day-1" / "1-1" / "a.pdf", "a");
  const fs::path outside = tmp.path() / "outside.txt";
  test::write_file(outside, "stays");
  fs::create_symlink(outside, root / "link");
  EXPECT_EQ(run(clear_exports_now(runtime)), 1u);
  EXPECT_TRUE(test::names_in(root).empty());
  EXPECT_EQ(test::read_file(outside), "stays");  // removed the link, not what it names

  // Something that cannot be deleted: 0, and the folder is not made again.
  if (::geteuid() != 0) {
    test::write_file(root / "day-1" / "1-1" / "a.pdf", "a");
    fs::permissions(root / "day-1" / "1-1", fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_EQ(run(clear_exports_now(runtime)), 0u);
    fs::permissions(root / "day-1" / "1-1", fs::perms::owner_all);
  }
}

TEST_F(ExportsCommandsTest, CleanupNowAndEnsureDir) {
  const fs::path root = *exports_dir();
  EXPECT_EQ(run(cleanup_exports(runtime)), 0u);
  test::make_entry(root / "day-1", {EntryPlan::Dir, "1-1", true, created(1)});
  EXPECT_EQ(run(cleanup_exports(runtime)), 1u);

  EXPECT_TRUE(run(ensure_dir(runtime, root / "a" / "b")));
  EXPECT_TRUE(run(ensure_dir(runtime, root / "a" / "b")));  // existing is fine
  test::write_file(root / "file", "x");
  auto bad = run(ensure_dir(runtime, root / "file" / "below"));
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().starts_with("Falha ao criar pasta: ")) << bad.error();
}

}  // namespace
}  // namespace brivanta::transfers
