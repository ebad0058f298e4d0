// The WebDAV drive's commands as the web interface reaches them: through the table.
#include <gtest/gtest.h>

#include "shell/command_table.h"
#include "shell/fake_app.h"
#include "shell/invoke.h"
#include "webdav/state.h"

namespace brivanta::shell {
namespace {

using nlohmann::json;
using testing::invoke;
using webdav::WebDavDrive;

// Each test gets a fake app and its own services. state is a reference into those services' WebDAV
// state, so the invoked commands and the assertions read the same object.
class WebDavCommandsTest : public ::testing::Test, protected testing::CountedCalls {
 protected:
  testing::FakeApp app;
  std::shared_ptr<CommandServices> services = testing::own_services();  // with a state of its own
  // Declared after services because members initialize in declaration order; placed above
  // services, this would read through a shared pointer not yet set.
  webdav::WebDavState& state = services->state->WEBDAV_STATE;
};

// Only rows with these two names are checked; the loop asserts nothing about other rows.
TEST_F(WebDavCommandsTest, RowsAreAsynchronous) {
  for (const CommandRow& row : command_table()) {
    if (row.name == "webdav_set_token" || row.name == "webdav_set_drives") {
      EXPECT_EQ(row.kind, CommandKind::Async) << row.name;
    }
  }
}

TEST_F(WebDavCommandsTest, SetTokenReplacesTheToken) {
  auto r = invoke(app, services, "webdav_set_token", {{"token", "abc"}});
  ASSERT_TRUE(r.result) << r.result.error();
  EXPECT_TRUE(r.result->is_null());
  EXPECT_EQ(state.token(), "abc");
  // An empty string is a value, not a missing key: it replaces the token.
  ASSERT_TRUE(invoke(app, services, "webdav_set_token", {{"token", ""}}).result);
  EXPECT_EQ(state.token(), "");
  // Set directly so the refused call below can be shown to leave the token untouched.
  state.set_token("kept");
  auto missing = invoke(app, services, "webdav_set_token", json::object());
  EXPECT_EQ(missing.result.error(),
            "invalid args `token` for command `webdav_set_token`: command webdav_set_token missing required key token");
  EXPECT_EQ(state.token(), "kept");
}

TEST_F(WebDavCommandsTest, SetDrivesReplacesTheListOrRejectsTheWholeCall) {
  // One drive is given as an object, whose extra key x is ignored, and one as a three-element
  // array read in the order slug, display name, drive id.
  auto r = invoke(app, services, "webdav_set_drives",
                  {{"drives", json::array({{{"slug", "docs"}, {"display_name", "Docs"}, {"drive_id", "b!1"}, {"x", 4}},
                                           json::array({"docs", "Docs 2", "b!2"})})}});
  ASSERT_TRUE(r.result) << r.result.error();
  EXPECT_TRUE(r.result->is_null());
  // Both entries share the slug docs and both are kept, in the order given.
  EXPECT_EQ(state.drives(), (std::vector<WebDavDrive>{{"docs", "Docs", "b!1"}, {"docs", "Docs 2", "b!2"}}));

  // Each case is refused as a whole. The error names the argument, the command and what the parser
  // expected.
  struct Case {
    json args;
    std::string error;
  } cases[] = {
      {{{"drives", json::array({{{"slug", "a"}, {"drive_id", "b"}}})}},
       "invalid args `drives` for command `webdav_set_drives`: missing field `display_name`"},
      {{{"drives", json::array({json::array({"a", "b"})})}},
       "invalid args `drives` for command `webdav_set_drives`: invalid length 2, expected struct WebDavDrive with 3 "
       "elements"},
      {{{"drives", "docs"}},
       "invalid args `drives` for command `webdav_set_drives`: invalid type: string \"docs\", expected a sequence"},
      {{{"drives", json::array({1})}},
       "invalid args `drives` for command `webdav_set_drives`: invalid type: integer `1`, expected struct WebDavDrive"},
      {json::object(),
       "invalid args `drives` for command `webdav_set_drives`: command webdav_set_drives missing required key drives"},
  };
  for (const auto& c : cases) {
    auto bad = invoke(app, services, "webdav_set_drives", c.args);
    ASSERT_FALSE(bad.result) << c.args.dump();
    EXPECT_EQ(bad.result.error(), c.error);
    // These are still the two drives from the first call, since no refused call replaces part of
    // the list.
    EXPECT_EQ(state.drives().size(), 2u) << "the earlier list stays in force";
  }
  // An empty array is accepted and clears the list.
  ASSERT_TRUE(invoke(app, services, "webdav_set_drives", {{"drives", json::array()}}).result);
  EXPECT_TRUE(state.drives().empty());
}

}  // namespace
}  // namespace brivanta::shell
