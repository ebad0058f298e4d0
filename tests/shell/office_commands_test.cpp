// The Office integration's commands as the web interface reaches them: through the table.
#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include <fstream>
#include <sstream>

#include "office/office_save.h"
#include "shell/command_table.h"
#include "shell/commands.h"
#include "shell/fake_app.h"
#include "shell/invoke.h"
#include "testing/temp_dir.h"
#include "testing/wait.h"

namespace brivanta::shell {
namespace {

using nlohmann::json;
using testing::invoke;

class OfficeCommandsTest : public ::testing::Test, protected testing::CountedCalls {
 protected:
  testing::TempDir data;
  testing::ScopedEnv xdg{"XDG_DATA_HOME", data.path().string()};
  std::shared_ptr<CommandServices> services = testing::own_services();  // outlives the run time's tasks
  office::OfficeSaves& saves = services->state->office_saves;
  testing::FakeApp app;
};

TEST_F(OfficeCommandsTest, RowsHaveTheirKinds) {
  for (const CommandRow& row : command_table()) {
    if (row.name == "office_save_result") {
      EXPECT_EQ(row.kind, CommandKind::Async);
    } else if (row.name == "office_save_pending" || row.name == "set_office_config" ||
               row.name == "office_set_registration") {
      EXPECT_EQ(row.kind, CommandKind::Sync) << row.name;
    }
  }
}

TEST_F(OfficeCommandsTest, TheSaveAnswerReachesTheWaitingRequest) {
  auto& window = app.desktop_fake().add_window("office-save");
  const auto before = app.emitted().size();
  auto reply =
      boost::asio::co_spawn(app.runtime().executor(), office::handle_save_target(R"({"source":"button"})", app, saves),
                            boost::asio::use_future);
  ASSERT_TRUE(testing::wait_until([&] { return app.emitted().size() > before; }));
  const uint64_t id = app.emitted()[before].payload.at("id").get<uint64_t>();

  // Required arguments are checked before the body runs.
  EXPECT_FALSE(invoke(app, services, "office_save_result", {{"action", "saveas"}}).result);
  EXPECT_FALSE(invoke(app, services, "office_save_result", {{"id", -1}, {"action", "saveas"}}).result);
  EXPECT_FALSE(invoke(app, services, "office_save_result", {{"id", id}, {"action", "saveas"}, {"slug", 5}}).result);

  auto r =
      invoke(app, services, "office_save_result",
             {{"id", id}, {"action", "saveas"}, {"slug", nullptr}, {"folder", "Projetos"}, {"fileName", "a.docx"}});
  ASSERT_TRUE(r.result) << r.result.error();
  EXPECT_TRUE(r.result->is_null());
  EXPECT_EQ(reply.get(), R"({"action":"saveas","slug":"","folder":"Projetos","fileName":"a.docx"})");
  EXPECT_EQ(window.calls().back(), "hide");
  // An unknown id answers null as well.
  auto unknown = invoke(app, services, "office_save_result", {{"id", id + 1000}, {"action", "cancel"}});
  ASSERT_TRUE(unknown.result);
  EXPECT_TRUE(unknown.result->is_null());
}

TEST_F(OfficeCommandsTest, APageThatListensLateAsksForTheWaitingRequest) {
  app.desktop_fake().add_window("office-save");
  auto pending = [&] {
    auto r = invoke(app, services, "office_save_pending", json::object());
    EXPECT_TRUE(r.result) << r.result.error();
    if (!r.result) return nlohmann::ordered_json();
    // The body writes its reply's text itself; the bridge passes it on as it is.
    const std::string* text = json_text_of(*r.result);
    EXPECT_NE(text, nullptr);
    return text ? nlohmann::ordered_json::parse(*text) : nlohmann::ordered_json();
  };
  EXPECT_TRUE(pending().is_null()) << "nothing waits yet";

  // The add-in asks while the page is still loading: the event reaches no listener.
  const auto before = app.emitted().size();
  auto start = [&](std::string body) {
    return boost::asio::co_spawn(app.runtime().executor(), office::handle_save_target(std::move(body), app, saves),
                                 boost::asio::use_future);
  };
  auto emitted_at_least = [&](size_t n) { return testing::wait_until([&] { return app.emitted().size() >= n; }); };
  // The second request starts only once the first has been announced, so which one is newer does not
  // depend on how the run time's threads take the two.
  auto first = start(R"({"source":"button","fileName":"Ata.docx","fullName":"/home/ana/Ata.docx","app":"word"})");
  ASSERT_TRUE(emitted_at_least(before + 1));
  auto second = start(R"({"source":"button","fileName":"Plano.xlsx","fullName":"/home/ana/Plano.xlsx","app":"excel"})");
  ASSERT_TRUE(emitted_at_least(before + 2));
  ASSERT_EQ(app.emitted().size(), before + 2);

  // The page, listening now, is handed the newest waiting request, as the event carried it.
  const auto newest = pending();
  ASSERT_TRUE(newest.is_object()) << newest.dump();
  const auto newest_event = app.emitted()[before + 1].payload;
  EXPECT_EQ(newest, newest_event);
  EXPECT_EQ(newest.at("fileName"), "Plano.xlsx");
  const uint64_t newest_id = newest.at("id").get<uint64_t>();
  ASSERT_TRUE(invoke(app, services, "office_save_result", {{"id", newest_id}, {"action", "cancel"}}).result);
  EXPECT_EQ(second.get(), R"({"action":"cancel"})");

  // Once answered it is not handed out again; the older one still waits and is next.
  const auto older = pending();
  ASSERT_TRUE(older.is_object()) << older.dump();
  EXPECT_EQ(older.at("fileName"), "Ata.docx");
  ASSERT_TRUE(
      invoke(app, services, "office_save_result",
             {{"id", older.at("id")}, {"action", "saveas"}, {"slug", "b!d"}, {"folder", ""}, {"fileName", "Ata.docx"}})
          .result);
  EXPECT_EQ(first.get(), R"({"action":"saveas","slug":"b!d","folder":"","fileName":"Ata.docx"})");
  EXPECT_TRUE(pending().is_null());
}

TEST_F(OfficeCommandsTest, ConfigurationAndRegistration) {
  auto r =
      invoke(app, services, "set_office_config", {{"addButton", true}, {"interceptSave", false}, {"lockdown", true}});
  ASSERT_TRUE(r.result) << r.result.error();
  EXPECT_TRUE(r.result->is_null());
  std::ifstream in(data.path() / "Brivanta" / "office-config.json");
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), R"({"addButton":true,"interceptSave":false,"lockdown":true})");
  EXPECT_FALSE(invoke(app, services, "set_office_config", {{"addButton", true}, {"lockdown", true}}).result);

  // No add-in library exists for this platform: the registration reports it and writes nothing.
  auto on = invoke(app, services, "office_set_registration", {{"active", true}});
  ASSERT_FALSE(on.result);
  EXPECT_EQ(on.result.error(), "DLL do add-in não encontrada (bundle/dev)");
  auto off = invoke(app, services, "office_set_registration", {{"active", false}});
  ASSERT_TRUE(off.result) << off.result.error();
  EXPECT_TRUE(off.result->is_null());
}

}  // namespace
}  // namespace brivanta::shell
