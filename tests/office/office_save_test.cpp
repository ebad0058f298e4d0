#include "office/office_save.h"

#include <gtest/gtest.h>

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_future.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <future>
#include <limits>
#include <set>

#include "office/office_test_support.h"
#include "shell/fake_app.h"
#include "testing/wait.h"

namespace brivanta::office {
namespace {

namespace asio = boost::asio;
using brivanta::testing::FakeApp;
using brivanta::testing::FakeDesktop;
using brivanta::testing::FakeWindow;
using brivanta::testing::wait_until;
using testing::run_task;
using testing::timer_on;
using namespace std::chrono_literals;

class OfficeSaveTest : public ::testing::Test {
 protected:
  OfficeSaves saves;  // outlives the run time's tasks
  FakeApp app;

  FakeWindow& add_save_window() {
    auto& w = app.desktop_fake().add_window(std::string(OFFICE_SAVE_WINDOW));
    w.visible = false;
    w.inner_size_value = platform::Size{680, 560};
    app.desktop_fake().monitors = {{0, 0, 1920, 1080, 1.0}};
    app.desktop_fake().cursor = platform::Point{100, 100};
    return w;
  }

  // The requests wait on this clock: only the test moves it.
  brivanta::testing::ManualClock clock;

  std::future<std::string> start(std::string body, std::chrono::milliseconds wait = OFFICE_SAVE_WAIT) {
    // On a strand of its own, as the server runs each request: the wait's two branches (the
    // answer and the clock) may otherwise complete at once on two of the run time's threads.
    return asio::co_spawn(asio::make_strand(app.runtime().executor()),
                          handle_save_target(std::move(body), app, saves, wait, timer_on(clock)), asio::use_future);
  }

  // Waits for the event of the next request and answers its id.
  uint64_t next_request_id(std::size_t events_before) {
    EXPECT_TRUE(wait_until([&] { return app.emitted().size() > events_before; }));
    const auto events = app.emitted();
    if (events.size() <= events_before) return 0;
    return events[events_before].payload.at("id").get<uint64_t>();
  }

  void answer(uint64_t id, OfficeSaveAnswer a) {
    run_task(app.runtime(), office_save_result(app, saves, id, std::move(a)));
  }

  void TearDown() override { EXPECT_EQ(saves.PENDING_OFFICE_SAVES.size(), 0u) << "a request left its entry behind"; }
};

TEST_F(OfficeSaveTest, InterceptedSavesOfSharePointDocumentsPassThroughAtOnce) {
  struct Case {
    std::string body;
    bool passthrough;
  };
  const std::vector<Case> cases = {
      {R"({"source":"intercept","fileName":"Plano.docx","fullName":"https://contoso.sharepoint.com/sites/F/Plano.docx","app":"word"})",
       true},
      {R"({"fileName":"Plano.docx","fullName":"https://contoso.SharePoint.com/x.docx","app":"word"})", true},
      // Capital B is not the button.
      {R"({"source":"Button","fileName":"a.docx","fullName":"https://contoso.sharepoint.com/a.docx"})", true},
      // The whole body is searched, not only fullName.
      {R"({"source":"intercept","fileName":"Notas SHAREPOINT.docx","fullName":"C:\\Users\\ana\\n.docx"})", true},
      {R"({"source":"intercept","fileName":"a.docx","fullName":"C:\\x","extra":"sharepoint"})", true},
      // The add-in's own button always asks.
      {R"({"source":"button","fileName":"Plano.docx","fullName":"https://contoso.sharepoint.com/sites/F/Plano.docx"})",
       false},
      {R"({"source":"intercept","fileName":"Plano.docx","fullName":"C:\\Users\\ana\\Plano.docx","app":"word"})", false},
      // The search covers the raw text, the source is read decoded.
      {R"({"source":"intercept","fullName":"https://contoso.share\u0070oint.com/a.docx"})", false},
      {R"({"source":"\u0062utton","fullName":"https://contoso.sharepoint.com/a.docx"})", false},
      {"", false},
  };
  auto& window = add_save_window();
  for (const auto& c : cases) {
    const uint64_t id_before = saves.NEXT_OFFICE_SAVE_ID.load();
    const std::size_t events_before = app.emitted().size();
    const std::size_t calls_before = window.calls().size();
    auto reply = start(c.body);
    if (c.passthrough) {
      EXPECT_EQ(reply.get(), R"({"action":"passthrough"})") << c.body;
      EXPECT_EQ(saves.NEXT_OFFICE_SAVE_ID.load(), id_before) << "no id taken: " << c.body;
      EXPECT_EQ(app.emitted().size(), events_before) << c.body;
      EXPECT_EQ(window.calls().size(), calls_before) << c.body;
    } else {
      const uint64_t id = next_request_id(events_before);
      EXPECT_EQ(id, id_before) << c.body;
      answer(id, {"cancel", "", "", ""});
      EXPECT_EQ(reply.get(), R"({"action":"cancel"})") << c.body;
    }
  }
}

TEST_F(OfficeSaveTest, ShowsTheWindowEmitsTheRequestAndRepliesWithTheAnswer) {
  auto& window = add_save_window();
  window.minimized = true;
  const std::size_t before = app.emitted().size();
  auto reply = start(
      R"({"source":"button","fileName":"Plano.docx","fullName":"C:\\Users\\ana\\Plano \"v2\".docx","app":"Word"})");
  const uint64_t id = next_request_id(before);
  ASSERT_NE(id, 0u);
  EXPECT_TRUE(saves.PENDING_OFFICE_SAVES.contains(id));

  // Centred, then restored, shown and focused, all before the event.
  EXPECT_EQ(window.calls(), (std::vector<std::string>{"set_position 620,236", "unminimize", "show", "focus"}));
  const auto event = app.emitted()[before];
  EXPECT_EQ(event.event, "office://save-request");
  // Keys in this order, the id a number, the texts decoded from the body's JSON.
  EXPECT_EQ(event.payload.dump(),
            R"({"id":)" + std::to_string(id) +
                R"(,"app":"Word","fileName":"Plano.docx","fullName":"C:\\Users\\ana\\Plano \"v2\".docx"})");

  answer(id, {"saveas", "b!kX_3", "", "Relatório é \"x\\y\".docx"});
  EXPECT_EQ(reply.get(), R"({"action":"saveas","slug":"b!kX_3","folder":"","fileName":"Relatório é \"x\\y\".docx"})");
  EXPECT_FALSE(saves.PENDING_OFFICE_SAVES.contains(id));
  EXPECT_EQ(window.calls().back(), "hide");
  EXPECT_FALSE(window.visible);
}

TEST_F(OfficeSaveTest, ABodyThatIsNotJsonIsReadByTextSearch) {
  add_save_window();
  const std::size_t before = app.emitted().size();
  // Backslashes as a peer may write them, unescaped: not JSON, so the text between the quotes.
  auto reply =
      start(R"({"source":"button","fileName":"Plano.docx","fullName":"C:\Users\ana\Plano.docx","app":"word"})");
  const uint64_t id = next_request_id(before);
  EXPECT_EQ(app.emitted()[before].payload.at("fullName"), R"(C:\Users\ana\Plano.docx)");
  EXPECT_EQ(app.emitted()[before].payload.at("app"), "word");
  answer(id, {"cancel", "", "", ""});
  EXPECT_EQ(reply.get(), R"({"action":"cancel"})");
}

TEST_F(OfficeSaveTest, ACancelledRequestRemovesItsEntryAndALaterAnswerOnlyHides) {
  auto& window = add_save_window();
  // The way the server cancels a request whose add-in went away: a terminal cancellation of the
  // handler's task, on the strand it runs on.
  const auto strand = asio::make_strand(app.runtime().executor());
  asio::cancellation_signal cancel;
  const std::size_t before = app.emitted().size();
  auto reply = asio::co_spawn(strand, handle_save_target(R"({"source":"button"})", app, saves, 10s),
                              asio::bind_cancellation_slot(cancel.slot(), asio::use_future));
  const uint64_t id = next_request_id(before);
  ASSERT_TRUE(saves.PENDING_OFFICE_SAVES.contains(id));
  asio::post(strand, [&] { cancel.emit(asio::cancellation_type::terminal); });
  ASSERT_EQ(reply.wait_for(5s), std::future_status::ready) << "the wait ends at once";
  try {
    EXPECT_EQ(reply.get(), R"({"action":"cancel"})");
  } catch (const boost::system::system_error&) {
    // Ending by the cancellation's exception is as good: nobody reads the reply.
  }
  EXPECT_FALSE(saves.PENDING_OFFICE_SAVES.contains(id));

  answer(id, {"saveas", "d", "", "late.docx"});
  EXPECT_EQ(window.calls().back(), "hide");
}

TEST_F(OfficeSaveTest, AnswersOtherThanSaveAsCancel) {
  struct Case {
    OfficeSaveAnswer answer;
    std::string reply;
  };
  const std::vector<Case> cases = {
      {{"saveas", "", "Projetos/2024", "Plano.docx"},
       R"({"action":"saveas","slug":"","folder":"Projetos/2024","fileName":"Plano.docx"})"},
      {{"saveas", "b!x", "a\tb\nc", "d\re"},
       R"({"action":"saveas","slug":"b!x","folder":"a\tb\nc","fileName":"d\re"})"},
      {{"saveas", "b!\x01", "a\bb\fc", "d\x1f.docx"},
       R"({"action":"saveas","slug":"b!\u0001","folder":"a\bb\fc","fileName":"d\u001f.docx"})"},
      {{"SaveAs", "b!x", "", "a.docx"}, R"({"action":"cancel"})"},
      {{"cancel", "", "", ""}, R"({"action":"cancel"})"},
      {{"", "", "", ""}, R"({"action":"cancel"})"},
  };
  add_save_window();
  for (const auto& c : cases) {
    const std::size_t before = app.emitted().size();
    auto reply = start(R"({"source":"button","fileName":"a.docx"})");
    answer(next_request_id(before), c.answer);
    const std::string got = reply.get();
    EXPECT_EQ(got, c.reply) << c.answer.action;
    // Every reply is JSON that reads back as what was answered.
    const auto parsed = nlohmann::json::parse(got, nullptr, false);
    ASSERT_TRUE(parsed.is_object()) << got;
    if (parsed.at("action") == "saveas") {
      EXPECT_EQ(parsed.at("slug"), c.answer.slug);
      EXPECT_EQ(parsed.at("folder"), c.answer.folder);
      EXPECT_EQ(parsed.at("fileName"), c.answer.file_name);
    }
  }
}

TEST_F(OfficeSaveTest, ConcurrentRequestsTakeConsecutiveIdsAndGetTheirOwnAnswers) {
  add_save_window();
  const uint64_t first = saves.NEXT_OFFICE_SAVE_ID.load();
  const std::size_t before = app.emitted().size();
  std::vector<std::future<std::string>> replies;
  for (int i = 0; i < 3; ++i) replies.push_back(start(R"({"source":"button","fileName":"f.docx"})"));
  ASSERT_TRUE(wait_until([&] { return app.emitted().size() == before + 3; }));
  std::set<uint64_t> ids;
  for (std::size_t i = before; i < before + 3; ++i) ids.insert(app.emitted()[i].payload.at("id").get<uint64_t>());
  EXPECT_EQ(ids, (std::set<uint64_t>{first, first + 1, first + 2}));
  EXPECT_EQ(saves.PENDING_OFFICE_SAVES.size(), 3u);

  // Answer out of order; each request gets the folder named after its own id.
  for (uint64_t id : {first + 2, first, first + 1}) answer(id, {"saveas", "d", std::to_string(id), "f.docx"});
  std::set<std::string> got;
  for (auto& r : replies) got.insert(r.get());
  std::set<std::string> want;
  for (uint64_t id : ids)
    want.insert(R"({"action":"saveas","slug":"d","folder":")" + std::to_string(id) + R"(","fileName":"f.docx"})");
  EXPECT_EQ(got, want);
}

TEST_F(OfficeSaveTest, WithoutAnAnswerTheRequestCancelsAndALateAnswerOnlyHides) {
  auto& window = add_save_window();
  const std::size_t before = app.emitted().size();
  const auto reads_before = clock.reads();
  auto reply = start(R"({"source":"button"})", 60ms);
  const uint64_t id = next_request_id(before);
  // The wait takes its deadline from the clock after the event went out: the clock moves only
  // once it has, or the deadline would be taken from the moved clock.
  ASSERT_TRUE(wait_until([&] { return clock.reads() > reads_before; }));
  clock.advance(59ms);
  EXPECT_EQ(reply.wait_for(50ms), std::future_status::timeout) << "ended before its wait";
  EXPECT_TRUE(saves.PENDING_OFFICE_SAVES.contains(id));
  clock.advance(1ms);
  EXPECT_EQ(reply.get(), R"({"action":"cancel"})");
  EXPECT_FALSE(saves.PENDING_OFFICE_SAVES.contains(id));
  // The window stays shown after the expiry, until the interface answers.
  EXPECT_TRUE(window.visible);

  answer(id, {"saveas", "d", "", "late.docx"});
  EXPECT_EQ(window.calls().back(), "hide");
  EXPECT_FALSE(window.visible);
}

TEST_F(OfficeSaveTest, TheFirstAnswerDecidesAndASecondOnlyHides) {
  auto& window = add_save_window();
  const std::size_t before = app.emitted().size();
  auto reply = start(R"({"source":"button"})");
  const uint64_t id = next_request_id(before);
  answer(id, {"cancel", "", "", ""});
  answer(id, {"saveas", "d", "", "second.docx"});
  EXPECT_EQ(reply.get(), R"({"action":"cancel"})");
  const auto calls = window.calls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "hide"), 2);
  // An id nobody waits for is not an error either.
  answer(987654321, {"saveas", "", "", ""});
}

TEST_F(OfficeSaveTest, WithoutTheWindowOrWithFailingOperationsTheRequestStillWaitsForItsAnswer) {
  // No "office-save" window at all.
  std::size_t before = app.emitted().size();
  auto reply = start(R"({"source":"button","fileName":"a.docx"})");
  answer(next_request_id(before), {"saveas", "d", "x", "a.docx"});
  EXPECT_EQ(reply.get(), R"({"action":"saveas","slug":"d","folder":"x","fileName":"a.docx"})");

  // Every window operation fails: each is still tried, in order.
  auto& window = add_save_window();
  window.fail_operations = true;
  before = app.emitted().size();
  reply = start(R"({"source":"button","fileName":"a.docx"})");
  answer(next_request_id(before), {"cancel", "", "", ""});
  EXPECT_EQ(reply.get(), R"({"action":"cancel"})");
  EXPECT_EQ(window.calls(), (std::vector<std::string>{"set_position 620,236", "unminimize", "show", "focus", "hide"}));
}

TEST(CentredPosition, CentresOnTheMonitorAboveABottomReserve) {
  struct Case {
    platform::MonitorInfo monitor;
    platform::Size window;
    double left;
    double top;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<Case> cases = {
      {{0, 0, 1920, 1080, 1.0}, {680, 560}, 620, 236},          // reserve 48
      {{1920, 0, 2880, 1620, 1.5}, {1020, 840}, 2850, 354},     // reserve 72 on a second monitor
      {{0, 0, 1600, 900, 1.25}, {800, 600}, 400, 120},          // reserve 60
      {{0, 0, 3840, 2160, 2.0}, {1360, 1120}, 1240, 472},       // reserve 96
      {{0, 0, 1600, 900, nan}, {800, 600}, 400, 150},           // no reserve
      {{-1920, -200, 1920, 1080, 1.0}, {681, 561}, -1301, 35},  // halves truncated
      {{0, 0, 1920, 1080, 1.0}, {680, 1100}, 620, 0},           // taller than the usable height
      {{0, 0, 1920, 1080, 1.0}, {2000, 560}, 0, 236},           // wider than the monitor
      {{100, 50, 640, 40, 1.0}, {10, 10}, 415, 50},             // the reserve eats the whole height
  };
  for (const auto& c : cases) {
    const auto p = centred_position(c.monitor, c.window);
    EXPECT_EQ(p.x, c.left) << c.monitor.x << "," << c.monitor.y << " " << c.window.width << "x" << c.window.height;
    EXPECT_EQ(p.y, c.top) << c.monitor.x << "," << c.monitor.y << " " << c.window.width << "x" << c.window.height;
  }
}

// A desktop that, like GDK, names a fallback monitor for a point that lies on none.
class FallbackMonitorDesktop : public FakeDesktop {
 public:
  std::optional<platform::MonitorInfo> monitor_at(platform::Point p) const override {
    if (auto m = FakeDesktop::monitor_at(p)) return m;
    if (monitors.empty()) return std::nullopt;
    return monitors.front();
  }
};

TEST(CenterOnCursorMonitor, UsesTheMonitorUnderThePointerOrLeavesTheWindow) {
  FallbackMonitorDesktop desktop;
  desktop.monitors = {{0, 0, 1920, 1080, 1.0}, {1920, 0, 2880, 1620, 1.5}};
  auto& window = desktop.add_window("office-save");
  window.inner_size_value = platform::Size{1020, 840};

  desktop.cursor = platform::Point{2500, 900};
  center_on_cursor_monitor(desktop, window);
  EXPECT_EQ(window.calls(), (std::vector<std::string>{"set_position 2850,354"}));

  // A point in the gap below the first monitor, the pointer unknown, the size unknown.
  desktop.cursor = platform::Point{100, 1500};
  center_on_cursor_monitor(desktop, window);
  desktop.cursor.reset();
  center_on_cursor_monitor(desktop, window);
  desktop.cursor = platform::Point{10, 10};
  window.inner_size_value.reset();
  center_on_cursor_monitor(desktop, window);
  EXPECT_EQ(window.calls().size(), 1u);
}

}  // namespace
}  // namespace brivanta::office
