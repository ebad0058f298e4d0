/*
 * Checks the shell's command table as the web page reaches it, through invoke: which rows exist
 * and with what kind, the values and exact error texts each row answers, and what the tray switch,
 * cursor, port and log rows change. Each test uses the fixture's FakeApp and its CommandServices,
 * so a row sees whatever desktop state or service state the test set just before the call. Results
 * behave like expected values: the JSON answer on success, the exact error string on failure. The
 * fixture points XDG_DATA_HOME at a fresh temporary folder, so the log rows write only below that
 * folder.
 */
#include "shell/command_table.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "fake_app.h"
#include "invoke.h"
#include "shell/close_to_tray.h"
#include "testing/temp_dir.h"
#include "webdav/state.h"

namespace brivanta::shell {
namespace {

using nlohmann::json;
using testing::invoke;

// Members are built top to bottom and destroyed in reverse, so the temporary folder and the
// environment variable outlive app and services and are undone only after those are gone.
class CommandTable : public ::testing::Test, protected testing::CountedCalls {
 protected:
  // The log commands write below the local data folder: point it at a fresh folder before the
  // run time's threads start.
  testing::TempDir data;
  testing::ScopedEnv xdg{"XDG_DATA_HOME", data.path().string()};
  testing::FakeApp app;
  // gtest builds a new fixture for each test, so this member is initialized again for every test.
  std::shared_ptr<CommandServices> services = testing::own_services();
};

TEST_F(CommandTable, RowsHaveTheirKinds) {
  // Only the shell's own rows are listed; rows of other subsystems are skipped when kinds are
  // compared, but they are still counted for duplicates.
  const std::map<std::string_view, CommandKind> expected = {
      {"debug_log", CommandKind::Sync},
      {"debug_get_log", CommandKind::Sync},
      {"debug_open_log", CommandKind::Sync},
      {"set_close_to_tray", CommandKind::Sync},
      {"get_cursor_position", CommandKind::Sync},
      {"get_cursor_position_client", CommandKind::Sync},
      {"webdav_get_port", CommandKind::Sync},
      {"reveal_in_file_manager", CommandKind::Sync},
      {"open_path_in_default_app", CommandKind::Sync},
      {"list_favorites", CommandKind::Async},
      {"upsert_favorite", CommandKind::Async},
      {"delete_favorite", CommandKind::Async},
      {"list_libraries", CommandKind::Async},
      {"list_items", CommandKind::Async},
      {"health_check", CommandKind::Async},
      {"upload_file_stub", CommandKind::Async},
  };
  // Every row name is counted here, including unlisted ones, so the last loop catches a repeated
  // name anywhere in the table.
  std::map<std::string_view, int> seen;
  for (const CommandRow& row : command_table()) {
    ++seen[row.name];
    auto it = expected.find(row.name);
    if (it == expected.end()) continue;  // rows of other subsystems
    EXPECT_EQ(row.kind, it->second) << row.name;
  }
  // operator[] yields 0 for a listed name that has no row, so a missing row fails this check as
  // well as a repeated one.
  for (const auto& [name, kind] : expected) EXPECT_EQ(seen[name], 1) << name;
  for (const auto& [name, count] : seen) EXPECT_EQ(count, 1) << "duplicate row " << name;
}

// Each case pairs a row with arguments and the exact JSON it must answer. list_items is tried with
// folderId absent, null and a string to show all three shapes are accepted, and upload_file_stub
// shows that unknown keys are ignored.
TEST_F(CommandTable, RowsAnswerThroughTheDispatcher) {
  struct Case {
    const char* name;
    json args;
    json value;
  };
  const std::vector<Case> cases = {
      {"list_favorites", json::object(), json::array()},
      {"upsert_favorite", {{"favorite", {{"id", "1"}, {"title", "T"}, {"url", "https://x"}}}}, nullptr},
      {"delete_favorite", {{"id", "1"}}, nullptr},
      {"list_libraries", json::object(), json::array()},
      {"list_items", {{"libraryId", "lib"}}, json::array()},
      {"list_items", {{"libraryId", "lib"}, {"folderId", nullptr}}, json::array()},
      {"list_items", {{"libraryId", "lib"}, {"folderId", "f"}}, json::array()},
      {"health_check", json::object(), "ok"},
      {"upload_file_stub", json::object(), "stub"},
      {"upload_file_stub", {{"ignored", 1}}, "stub"},
  };
  for (const auto& c : cases) {
    auto r = invoke(app, services, c.name, c.args);
    // ASSERT stops at the first row that fails, so the dereference below never reads an error
    // value.
    ASSERT_TRUE(r.result) << c.name << ": " << r.result.error();
    EXPECT_EQ(*r.result, c.value) << c.name;
  }
  // Upserting stores nothing.
  EXPECT_EQ(*invoke(app, services, "list_favorites").result, json::array());
}

// Texts are compared exactly. Name lookup is sensitive to case and spaces ("Debug_log" and
// "debug_log " are not found), and argument errors follow the form "invalid args `key` for command
// `name`: reason".
TEST_F(CommandTable, ArgumentErrorsOfTheRows) {
  struct Case {
    const char* name;
    json args;
    std::string error;
  };
  // A missing top-level key gives "missing required key"; a bad field inside the favorite object
  // gives only the inner reason, such as "missing field `title`", after the same prefix.
  const std::vector<Case> cases = {
      {"Debug_log", {{"message", "x"}}, "command Debug_log not found"},
      {"debug_log ", {{"message", "x"}}, "command debug_log  not found"},
      {"debug_log", json::object(),
       "invalid args `message` for command `debug_log`: command debug_log missing required key message"},
      {"list_items", json::object(),
       "invalid args `libraryId` for command `list_items`: command list_items missing required key libraryId"},
      {"list_items",
       {{"libraryId", "l"}, {"folderId", 3}},
       "invalid args `folderId` for command `list_items`: invalid type: integer `3`, expected a string"},
      {"upsert_favorite",
       {{"favorite", {{"id", "1"}, {"url", "u"}}}},
       "invalid args `favorite` for command `upsert_favorite`: missing field `title`"},
      {"upsert_favorite",
       {{"favorite", {{"id", "1"}, {"title", nullptr}, {"url", "u"}}}},
       "invalid args `favorite` for command `upsert_favorite`: invalid type: null, expected a string"},
      {"upsert_favorite", json::object(),
       "invalid args `favorite` for command `upsert_favorite`: command upsert_favorite missing required key favorite"},
      {"delete_favorite",
       {{"id", 1}},
       "invalid args `id` for command `delete_favorite`: invalid type: integer `1`, expected a string"},
      {"reveal_in_file_manager",
       {{"path", nullptr}},
       "invalid args `path` for command `reveal_in_file_manager`: invalid type: null, expected a string"},
      {"open_path_in_default_app", json::object(),
       "invalid args `path` for command `open_path_in_default_app`: command open_path_in_default_app missing required "
       "key path"},
  };
  for (const auto& c : cases) {
    auto r = invoke(app, services, c.name, c.args);
    ASSERT_FALSE(r.result) << c.name;
    EXPECT_EQ(r.result.error(), c.error);
  }
}

// These refusals come from the rows themselves and are checked before the desktop is asked: a
// blank path, a non-local address for reveal, a disallowed scheme, and a blocked extension matched
// without regard to case (".EXE" is reported as ".exe").
TEST_F(CommandTable, RevealAndOpenRowsAnswerTheirOwnRefusals) {
  // Refused before anything is handed to the desktop.
  EXPECT_EQ(invoke(app, services, "reveal_in_file_manager", {{"path", "   "}}).result.error(), "Caminho vazio.");
  EXPECT_EQ(invoke(app, services, "reveal_in_file_manager", {{"path", "https://x/a"}}).result.error(),
            "Abertura no Explorer só permite caminhos locais.");
  EXPECT_EQ(invoke(app, services, "open_path_in_default_app", {{"path", "ftp://x/a"}}).result.error(),
            "Scheme não permitido para abertura.");
  EXPECT_EQ(invoke(app, services, "open_path_in_default_app", {{"path", "/tmp/x/setup.EXE"}}).result.error(),
            "Tipo de arquivo bloqueado por segurança: .exe");
}

// The switch starts on. The string "true" fails argument parsing because a JSON boolean is
// required, and a successful call answers JSON null.
TEST_F(CommandTable, CloseToTraySwitch) {
  ASSERT_TRUE(close_to_tray());
  auto bad = invoke(app, services, "set_close_to_tray", {{"enabled", "true"}});
  EXPECT_EQ(
      bad.result.error(),
      "invalid args `enabled` for command `set_close_to_tray`: invalid type: string \"true\", expected a boolean");
  EXPECT_TRUE(close_to_tray()) << "an argument error leaves the switch alone";

  auto off = invoke(app, services, "set_close_to_tray", {{"enabled", false}});
  ASSERT_TRUE(off.result);
  EXPECT_TRUE(off.result->is_null());
  EXPECT_FALSE(close_to_tray());
  ASSERT_TRUE(invoke(app, services, "set_close_to_tray", {{"enabled", true}}).result);
  EXPECT_TRUE(close_to_tray());
}

// Worked example: the window's inner position is (100,50) at scale 2 and the cursor is at
// (140,30), so the client position is ((140-100)/2, (30-50)/2) = (20,-10).
TEST_F(CommandTable, CursorPositions) {
  auto& desktop = app.desktop_fake();
  auto& main = desktop.add_window("main");
  main.inner_position_value = platform::Point{100, 50};
  main.scale = 2.0;

  desktop.cursor = platform::Point{140, 30};
  auto screen = invoke(app, services, "get_cursor_position");
  ASSERT_TRUE(screen.result);
  // The screen position is answered unchanged; dump writes whole numbers with ".0" because they
  // are stored as doubles.
  EXPECT_EQ(screen.result->dump(), R"({"x":140.0,"y":30.0})");

  // Above the window and 40 physical pixels right of it on a 200 % screen.
  auto client = invoke(app, services, "get_cursor_position_client", json::object(), "main");
  ASSERT_TRUE(client.result);
  EXPECT_EQ(*client.result, (json{{"x", 20.0}, {"y", -10.0}}));

  main.scale.reset();  // unknown scale counts as 1.0
  // With scale 1, the cursor (90,40) against (100,50) gives (-10,-10).
  desktop.cursor = platform::Point{90, 40};
  EXPECT_EQ(*invoke(app, services, "get_cursor_position_client", json::object(), "main").result,
            (json{{"x", -10.0}, {"y", -10.0}}));

  // With no inner position, or with a label no window has, the row answers null instead of an
  // error.
  main.inner_position_value.reset();
  EXPECT_TRUE(invoke(app, services, "get_cursor_position_client", json::object(), "main").result->is_null());
  EXPECT_TRUE(invoke(app, services, "get_cursor_position_client", json::object(), "gone").result->is_null());

  // Without a cursor, both rows answer null. The client row stays null even after the window
  // regains a position.
  desktop.cursor.reset();
  EXPECT_TRUE(invoke(app, services, "get_cursor_position").result->is_null());
  main.inner_position_value = platform::Point{0, 0};
  EXPECT_TRUE(invoke(app, services, "get_cursor_position_client", json::object(), "main").result->is_null());
}

// The port reads as 0 until set. 65535, the largest port, shows the value passes through
// unchanged.
TEST_F(CommandTable, WebDavPortIsZeroUntilTheServerHasBound) {
  EXPECT_EQ(*invoke(app, services, "webdav_get_port").result, 0);
  services->state->WEBDAV_STATE.port = 65535;
  EXPECT_EQ(*invoke(app, services, "webdav_get_port").result, 65535);
}

// Before anything is written, reading the log gives an empty string and not an error.
TEST_F(CommandTable, LogRowsWriteAndReadTheLog) {
  EXPECT_EQ(*invoke(app, services, "debug_get_log").result, "");
  // The CR and the LF in the message each become a space, so the line ends "a  b". The row answers
  // the path of the log file.
  auto written = invoke(app, services, "debug_log", {{"message", "a\r\nb"}});
  ASSERT_TRUE(written.result) << written.result.error();
  // The log lives below the XDG data home that the fixture redirected, so this exact path is known
  // in advance.
  const std::string path = (data.path() / "Brivanta" / "logs" / "brivanta.log").string();
  EXPECT_EQ(*written.result, path);
  auto text = invoke(app, services, "debug_get_log");
  ASSERT_TRUE(text.result);
  const std::string log = text.result->get<std::string>();
  EXPECT_TRUE(log.starts_with("[unix:")) << log;
  EXPECT_TRUE(log.ends_with("] a  b\n")) << log;
}

// A plain file where the logs folder should be makes folder creation fail. The row then answers an
// error starting with the Portuguese prefix instead of opening anything.
TEST_F(CommandTable, OpenLogRowFailsBeforeOpeningWhenTheLogFolderIsAFile) {
  std::filesystem::create_directories(data.path() / "Brivanta");
  std::ofstream(data.path() / "Brivanta" / "logs") << "";
  auto r = invoke(app, services, "debug_open_log");
  ASSERT_FALSE(r.result);
  EXPECT_TRUE(r.result.error().starts_with("Falha ao criar pasta de logs: ")) << r.result.error();
}

}  // namespace
}  // namespace brivanta::shell
