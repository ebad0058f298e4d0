// The Office integration's commands as the web interface reaches them: through the table.
#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include <fstream>
#include <sstream>

#include "office/office_save.h"
#include "shell/command_table.h"
#include "shell/fake_app.h"
#include "shell/invoke.h"
#include "shell/temp_dir.h"

namespace brivanta::shell {
namespace {

using nlohmann::json;
using testing::invoke;

class OfficeCommandsTest : public ::testing::Test {
 protected:
  testing::TempDir data;
  testing::ScopedEnv xdg{"XDG_DATA_HOME", data.path().string()};
  testing::FakeApp app;
};

TEST_F(OfficeCommandsTest, RowsHaveTheirKinds) {
  for (const CommandRow& row : command_table()) {
    if (row.name == "office_save_result") {
      EXPECT_EQ(row.kind, CommandKind::Async);
    } else if (row.name == "set_office_config" || row.name == "office_set_registration") {
      EXPECT_EQ(row.kind, CommandKind::Sync) << row.name;
    }
  }
}

TEST_F(OfficeCommandsTest, TheSaveAnswerReachesTheWaitingRequest) {
  auto& window = app.desktop_fake().add_window("office-save");
  const auto before = app.emitted().size();
  auto reply = boost::asio::co_spawn(
      app.runtime().executor(), office::handle_save_target(R"({"source":"button"})", app), boost::asio::use_future);
  for (int i = 0; i < 5000 && app.emitted().size() == before; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_GT(app.emitted().size(), before);
  const uint64_t id = app.emitted()[before].payload.at("id").get<uint64_t>();

  // Required arguments are checked before the body runs.
  EXPECT_FALSE(invoke(app, "office_save_result", {{"action", "saveas"}}).result);
  EXPECT_FALSE(invoke(app, "office_save_result", {{"id", -1}, {"action", "saveas"}}).result);
  EXPECT_FALSE(invoke(app, "office_save_result", {{"id", id}, {"action", "saveas"}, {"slug", 5}}).result);

  auto r =
      invoke(app, "office_save_result",
             {{"id", id}, {"action", "saveas"}, {"slug", nullptr}, {"folder", "Projetos"}, {"fileName", "a.docx"}});
  ASSERT_TRUE(r.result) << r.result.error();
  EXPECT_TRUE(r.result->is_null());
  EXPECT_EQ(reply.get(), R"({"action":"saveas","slug":"","folder":"Projetos","fileName":"a.docx"})");
  EXPECT_EQ(window.calls().back(), "hide");
  // An unknown id answers null as well.
  auto unknown = invoke(app, "office_save_result", {{"id", id + 1000}, {"action", "cancel"}});
  ASSERT_TRUE(unknown.result);
  EXPECT_TRUE(unknown.result->is_null());
}

TEST_F(OfficeCommandsTest, ConfigurationAndRegistration) {
  auto r = invoke(app, "set_office_config", {{"addButton", true}, {"interceptSave", false}, {"lockdown", true}});
  ASSERT_TRUE(r.result) << r.result.error();
  EXPECT_TRUE(r.result->is_null());
  std::ifstream in(data.path() / "Brivanta" / "office-config.json");
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), R"({"addButton":true,"interceptSave":false,"lockdown":true})");
  EXPECT_FALSE(invoke(app, "set_office_config", {{"addButton", true}, {"lockdown", true}}).result);

  // No add-in library exists for this platform: the registration reports it and writes nothing.
  auto on = invoke(app, "office_set_registration", {{"active", true}});
  ASSERT_FALSE(on.result);
  EXPECT_EQ(on.result.error(), "DLL do add-in não encontrada (bundle/dev)");
  auto off = invoke(app, "office_set_registration", {{"active", false}});
  ASSERT_TRUE(off.result) << off.result.error();
  EXPECT_TRUE(off.result->is_null());
}

}  // namespace
}  // namespace brivanta::shell
