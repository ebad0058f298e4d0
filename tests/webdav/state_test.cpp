/*
 * Tests the shared WebDAV state on its own, without a server. It covers reading a drive record
 * from JSON, the picker gate's time window, the lock table's purge, whole-value replacement of
 * token and drives, HTTP client limits, and that concurrent readers never see a half-written drive
 * list. Each test builds its own WebDavState.
 */
#include "webdav/state.h"

#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <thread>

namespace brivanta::webdav {
namespace {

using nlohmann::json;

// A drive reads from an object by key, ignoring extra keys, or from an array of exactly three
// strings in slug, display name, id order. Empty strings are accepted, and errors name the first
// missing field or the wrongly typed value.
TEST(WebDavDriveReader, ObjectAndArrayForms) {
  struct Case {
    json in;
    std::expected<WebDavDrive, std::string> out;
  } cases[] = {
      {{{"slug", "docs"}, {"display_name", "Docs"}, {"drive_id", "b!1"}, {"extra", 1}},
       WebDavDrive{"docs", "Docs", "b!1"}},
      {json::array({"a", "B", "c"}), WebDavDrive{"a", "B", "c"}},
      {{{"slug", ""}, {"display_name", ""}, {"drive_id", ""}}, WebDavDrive{"", "", ""}},
      {{{"display_name", "Docs"}, {"drive_id", "b!1"}}, std::unexpected("missing field `slug`")},
      {{{"slug", "docs"}, {"drive_id", "b!1"}}, std::unexpected("missing field `display_name`")},
      {{{"slug", 1}, {"display_name", "Docs"}, {"drive_id", "b!1"}},
       std::unexpected("invalid type: integer `1`, expected a string")},
      {json::array({"a", "b"}), std::unexpected("invalid length 2, expected struct WebDavDrive with 3 elements")},
      {"docs", std::unexpected("invalid type: string \"docs\", expected struct WebDavDrive")},
  };
  for (const auto& c : cases) EXPECT_EQ(read_webdav_drive(c.in), c.out) << c.in.dump();
}

// The gate is open while the picker is active. Otherwise it stays open for 1500 ms after
// picker_closed_at_ms: 1500 ms back is open, 1501 is shut. A zero close time is far in the past
// and therefore shut, and a close time ahead of now counts as just closed.
TEST(PickerGate, Matrix) {
  WebDavState state;
  const uint64_t now = 1'750'000'000'000;
  struct Case {
    bool active;
    uint64_t closed_at;
    bool open;
  } cases[] = {
      {false, 0, false},         {false, now - 1500, true},  {false, now - 1501, false},
      {false, now + 5000, true},  // clock set back
      {true, 0, true},           {true, now - 999999, true}, {false, now, true},
  };
  for (const auto& c : cases) {
    state.picker_active = c.active;
    state.picker_closed_at_ms = c.closed_at;
    EXPECT_EQ(picker_gate_open(state, now), c.open) << c.active << " " << (int64_t)(now - c.closed_at);
  }
  state.picker_active = false;
  state.picker_closed_at_ms = 5;
  EXPECT_TRUE(picker_gate_open(state, 0)) << "a clock before 1970 reads 0: elapsed counts as 0";
}

// record_lock overwrites a path's time and purges entries older than LOCK_HIDE_MS relative to the
// new time; an entry exactly LOCK_HIDE_MS old survives. At 2001 + LOCK_HIDE_MS, the entry from
// 2000 is 1 ms too old and goes, so the count stays 2.
TEST(LockTable, OverwritesAndDropsWhatNoLongerHides) {
  WebDavState state;
  state.record_lock("/lib/a.docx", 1000);
  state.record_lock("/lib/a.docx", 2000);
  EXPECT_EQ(state.lock_time("/lib/a.docx"), 2000u);
  EXPECT_EQ(state.lock_count(), 1u);
  state.record_lock("/lib/b", 2000 + LOCK_HIDE_MS);
  EXPECT_EQ(state.lock_count(), 2u) << "exactly 30 s old still hides";
  state.record_lock("/lib/c", 2001 + LOCK_HIDE_MS);
  EXPECT_EQ(state.lock_time("/lib/a.docx"), std::nullopt);
  EXPECT_EQ(state.lock_count(), 2u);
  state.record_lock("/lib/future", 10);  // a clock set back keeps every later entry
  EXPECT_EQ(state.lock_count(), 3u);

  // The purge stops at the first entry that still hides or lies ahead of a clock set back; what
  // waits behind it goes later (the cap bounds it meanwhile).
  WebDavState back;
  // /x is recorded later than /z's time, so at the third call it lies ahead of the clock and
  // blocks the purge, leaving the stale /y behind it.
  back.record_lock("/x", 50'000);
  back.record_lock("/y", 100);
  back.record_lock("/z", 100 + LOCK_HIDE_MS + 1);
  EXPECT_EQ(back.lock_count(), 3u);
  // Moving /x to the back exposes /y at the front. It is LOCK_HIDE_MS + 2 ms older than the new
  // time, so it goes, and /z, 1 ms old, stops the purge.
  back.record_lock("/x", 100 + LOCK_HIDE_MS + 2);  // a repeated LOCK becomes the newest
  EXPECT_EQ(back.lock_time("/y"), std::nullopt);
  EXPECT_EQ(back.lock_time("/x"), 100 + LOCK_HIDE_MS + 2);
  EXPECT_EQ(back.lock_count(), 2u);
}

// Each setter replaces the previous value entirely, an empty token included. Duplicate slugs are
// both kept and lookup returns the first, and lookup is case-sensitive.
TEST(WebDavState, CommandsReplaceWholeValues) {
  WebDavState state;
  webdav_set_token(state, "t1");
  webdav_set_token(state, "");
  EXPECT_EQ(state.token(), "");
  webdav_set_drives(state, {{"a", "A", "1"}, {"a", "A2", "2"}});
  EXPECT_EQ(state.drives().size(), 2u);
  EXPECT_EQ(state.drive_for_slug("a")->drive_id, "1");
  EXPECT_FALSE(state.drive_for_slug("A"));
  webdav_set_drives(state, {});
  EXPECT_TRUE(state.drives().empty());
}

// now_unix_ms must be wall-clock milliseconds since the epoch, no earlier than and within a second
// of the test's own reading.
TEST(WebDavState, ClientTimeLimitsAndNow) {
  auto o = webdav_http_options();
  EXPECT_EQ(o.connect_timeout, std::chrono::seconds(10));
  EXPECT_EQ(o.total_timeout, std::chrono::seconds(60));
  const uint64_t before = static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count());
  const uint64_t now = now_unix_ms();
  EXPECT_GE(now, before);
  EXPECT_LT(now - before, 1000u);
}

// A writer alternates two whole lists while the reader takes 20000 snapshots. Each snapshot must
// equal one of them or the initial empty list, never a mix.
TEST(WebDavState, ReadersAndWritersNeverSeeAMix) {
  WebDavState state;
  const std::vector<WebDavDrive> one = {{"a", "A", "1"}, {"b", "B", "1"}};
  const std::vector<WebDavDrive> two = {{"a", "A", "2"}, {"b", "B", "2"}, {"c", "C", "2"}};
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    while (!stop) {
      state.set_drives(one);
      state.set_drives(two);
    }
  });
  for (int i = 0; i < 20000; ++i) {
    auto d = state.drives();
    ASSERT_TRUE(d.empty() || d == one || d == two);
  }
  stop = true;
  writer.join();
}

}  // namespace
}  // namespace brivanta::webdav
