/*
 * Checks the built-in web assets, the event-dispatch script, the per-window event filter and the
 * bridge that turns page messages into reply strings. Asset tests look paths up in the built-in
 * table or in a hand-made one and compare body sizes and content types. Event tests read the
 * script text and the EventListeners state held in ProcessState. BridgeTest feeds raw message
 * strings to handle_bridge_message, keeps every reply string, and answers every shell facility
 * with "done", so routing can be checked apart from real facilities. The last test checks how
 * encode_reply writes results given as JSON text and as other JSON values.
 */
#include <gtest/gtest.h>

#include "shell/assets.h"
#include "shell/bridge.h"
#include "shell/command_services.h"
#include "shell/events.h"
#include "shell/facilities.h"
#include "shell/fake_app.h"

namespace brivanta::shell {
namespace {

TEST(Assets, EmbeddedPageRoundTrip) {
  auto page = lookup_asset("/");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->content_type, "text/html; charset=utf-8");
  EXPECT_NE(page->body.find("<title>Brivanta Desktop</title>"), std::string::npos);
  EXPECT_NE(page->body.find("lang=\"pt-BR\""), std::string::npos);
  // / and /index.html name one page, so their bodies must match byte for byte.
  EXPECT_EQ(lookup_asset("/index.html")->body, page->body);

  // Every entry decompresses to its recorded size, and scripts are served as modules can be.
  bool saw_script = false;
  // Walks the whole built-in table, so an entry added later is checked with no change here. Each
  // table path must itself resolve through lookup_asset, which keeps the table and the lookup in
  // step.
  for (const auto& entry : embedded_assets()) {
    auto a = lookup_asset(entry.path);
    ASSERT_TRUE(a) << entry.path;
    EXPECT_EQ(a->body.size(), entry.raw_size);
    if (entry.path.ends_with(".js")) {
      saw_script = true;
      EXPECT_EQ(a->content_type, "text/javascript; charset=utf-8");
    }
  }
  // Fails if the table has no .js entry at all, since the content-type check above would then test
  // nothing.
  EXPECT_TRUE(saw_script);

  // Lookup is exact. A trailing slash, a parent step, a missing leading slash, the empty path and
  // a change of case all miss; none of them is normalised to a known path.
  for (const char* missing : {"/nope.js", "", "/index.html/", "/../index.html", "index.html", "/ASSETS"}) {
    EXPECT_FALSE(lookup_asset(missing)) << missing;
  }
}

// These four bytes cannot unpack to the recorded length of 10, so lookup_asset with an explicit
// table reports not found instead of returning a short body.
TEST(Assets, CorruptEntryIsNotFound) {
  const unsigned char junk[] = {1, 2, 3, 4};
  EmbeddedAsset table[] = {{"/x.css", junk, sizeof(junk), 10}};
  EXPECT_FALSE(lookup_asset("/x.css", table));
  // content_type_for goes by extension. Text types carry a utf-8 charset, and an unknown extension
  // falls back to application/octet-stream.
  EXPECT_EQ(content_type_for("/a.png"), "image/png");
  EXPECT_EQ(content_type_for("/a.css"), "text/css; charset=utf-8");
  EXPECT_EQ(content_type_for("/a.bin"), "application/octet-stream");
}

// The script first checks that window.__brivantaDispatch exists, so an event that arrives before
// the page has set up its handler is dropped instead of throwing. A null payload is written as
// JSON null.
TEST(Events, DispatchScript) {
  EXPECT_EQ(
      event_dispatch_script("brivanta://scale-factor-changed", "main", nullptr),
      R"(window.__brivantaDispatch && window.__brivantaDispatch({"event":"brivanta://scale-factor-changed","source":"main","payload":null});)");
  // Payload text can never end the call early; invalid UTF-8 is replaced.
  auto script = event_dispatch_script("e", "main", nlohmann::json{{"p", "</script>\");alert(1)//\xE2\x80\xA8\xff"}});
  // The quote in the payload shows up escaped with a backslash, so it cannot close the string in
  // the generated script.
  EXPECT_NE(script.find(R"(\");alert(1))"), std::string::npos);
  EXPECT_NE(script.find("\\u2028"), std::string::npos);
  EXPECT_EQ(script.find("\xE2\x80\xA8"), std::string::npos);
}

// Per window label, EventListeners keeps either no list, in which case the window hears
// everything, or the last reported list, in which case it hears only those names.
TEST(Events, AWindowHearsOnlyTheEventsItsPageListensForOnceItHasSaidWhich) {
  EventListeners listeners;
  // Nothing reported yet: every event.
  EXPECT_TRUE(listeners.hears("office-save", "brivanta://upload-progress"));
  listeners.report("office-save", std::vector<std::string>{"office://save-request", "brivanta://auth-progress"});
  EXPECT_FALSE(listeners.hears("office-save", "brivanta://upload-progress"));
  EXPECT_TRUE(listeners.hears("office-save", "office://save-request"));
  EXPECT_TRUE(listeners.hears("main", "brivanta://upload-progress"));  // other windows as they were
  // A later report replaces the list; a page that starts anew hears everything again.
  listeners.report("office-save", std::vector<std::string>{"brivanta://upload-progress"});
  EXPECT_TRUE(listeners.hears("office-save", "brivanta://upload-progress"));
  EXPECT_FALSE(listeners.hears("office-save", "office://save-request"));
  // An empty list is a real answer: the window then hears nothing. std::nullopt below is different
  // and restores hearing everything.
  listeners.report("office-save", std::vector<std::string>{});
  EXPECT_FALSE(listeners.hears("office-save", "brivanta://upload-progress"));
  listeners.report("office-save", std::nullopt);
  EXPECT_TRUE(listeners.hears("office-save", "office://save-request"));
}

// Drives the event.listening facility the way the page does, through handle_shell_facility, and
// reads the outcome from ProcessState.event_listeners.
TEST(Events, ThePageReportsItsListenersThroughTheShell) {
  ProcessState state;
  testing::FakeApp app;
  auto& office = app.desktop_fake().add_window("office-save");
  // The facility answers through a callback. The lambda keeps that one reply and flags a facility
  // that never answered.
  auto call = [&](const nlohmann::json& args) {
    std::optional<CommandResult> result;
    handle_shell_facility(app, state, office, "event.listening", args, [&](CommandResult r) { result = std::move(r); });
    EXPECT_TRUE(result.has_value());
    return result ? *result : std::unexpected("no reply");
  };
  EXPECT_TRUE(call({{"names", {"office://save-request"}}}).has_value());
  EXPECT_FALSE(state.event_listeners.hears("office-save", "brivanta://upload-progress"));
  EXPECT_TRUE(state.event_listeners.hears("office-save", "office://save-request"));
  // A malformed list changes nothing.
  for (const auto& bad : {nlohmann::json{{"names", "office://save-request"}}, nlohmann::json{{"names", {1, 2}}}}) {
    EXPECT_EQ(call(bad), CommandResult(std::unexpected("invalid names"))) << bad.dump();
  }
  EXPECT_FALSE(state.event_listeners.hears("office-save", "brivanta://upload-progress"));
  // A null names value sets the window back to hearing every event.
  EXPECT_TRUE(call({{"names", nullptr}}).has_value());
  EXPECT_TRUE(state.event_listeners.hears("office-save", "brivanta://upload-progress"));
}

// Holds the fake app, the default command services and two logs. One log keeps reply strings in
// arrival order; the other keeps each facility call as "label name args".
struct BridgeTest : ::testing::Test {
  testing::FakeApp app;
  CommandServicesPtr services = std::make_shared<const CommandServices>(default_command_services());
  std::vector<std::string> replies;
  std::vector<std::string> facility_calls;

  // The facility handler records the caller and answers "done" at once, so a shell message has its
  // reply before send returns.
  void send(platform::Window& w, const std::string& message) {
    handle_bridge_message(
        app, services, w, message, [this](std::string r) { replies.push_back(std::move(r)); },
        [this](platform::Window& caller, const std::string& name, const nlohmann::json& args, CommandReply reply) {
          facility_calls.push_back(caller.label() + " " + name + " " + args.dump());
          reply(nlohmann::json("done"));
        });
  }
};

TEST_F(BridgeTest, RoutesAndRefuses) {
  auto& main = app.desktop_fake().add_window("main");
  auto& office = app.desktop_fake().add_window("office-save");
  auto& login = app.desktop_fake().add_window("microsoft-login-main");

  // The facility gets the calling window (office-save) as the caller, not the label named in args.
  send(office, R"({"kind":"shell","name":"window.hide","args":{"label":"main"}})");
  EXPECT_EQ(facility_calls, std::vector<std::string>{R"(office-save window.hide {"label":"main"})"});
  // An unknown command is reported by its name. Args may be null.
  send(main, R"({"kind":"command","name":"no_such_command","args":null})");
  // A command from the microsoft-login-main window is refused, even health_check.
  send(login, R"({"kind":"command","name":"health_check"})");
  // Text that is not JSON, args that are an array rather than an object, and an unknown kind all
  // get the same generic error.
  send(main, "not json");
  send(main, R"({"kind":"command","name":"x","args":[1]})");
  send(main, R"({"kind":"other","name":"x"})");
  // Every message, good or bad, yields exactly one reply, in the order sent.
  ASSERT_EQ(replies.size(), 6u);
  EXPECT_EQ(replies[0], R"({"ok":true,"value":"done"})");
  EXPECT_EQ(replies[1], R"({"ok":false,"error":"command no_such_command not found"})");
  EXPECT_EQ(replies[2], R"({"ok":false,"error":"refused"})");
  EXPECT_EQ(replies[3], R"({"ok":false,"error":"invalid bridge message"})");
  EXPECT_EQ(replies[4], R"({"ok":false,"error":"invalid bridge message"})");
  EXPECT_EQ(replies[5], R"({"ok":false,"error":"invalid bridge message"})");
}

// The facility calls its reply twice, yet only one reply string comes out. The first value is kept
// and the second is dropped.
TEST_F(BridgeTest, OneReplyEvenWhenAnsweredTwice) {
  auto& main = app.desktop_fake().add_window("main");
  handle_bridge_message(
      app, services, main, R"({"kind":"shell","name":"x"})", [this](std::string r) { replies.push_back(std::move(r)); },
      [](platform::Window&, const std::string&, const nlohmann::json&, CommandReply reply) {
        reply(nlohmann::json(1));
        reply(nlohmann::json(2));
      });
  EXPECT_EQ(replies, std::vector<std::string>{R"({"ok":true,"value":1})"});
}

// A result written as JSON text by its command is sent as that text, copied or taken over; any
// other value, binary ones too, is still a JSON value of its own.
TEST(BridgeReply, JsonTextGoesOutAsItIs) {
  // JSON text is put into the reply as it stands. A copied CommandResult encodes to the same
  // string.
  const CommandResult text = json_text_value(JsonText{R"({"a":[1,"\u0001"]})"});
  EXPECT_EQ(encode_reply(text), R"({"ok":true,"value":{"a":[1,"\u0001"]}})");
  EXPECT_EQ(encode_reply(CommandResult(text)), encode_reply(text));
  EXPECT_EQ(encode_reply(json_text_value(JsonText{"[]"})), R"({"ok":true,"value":[]})");

  // Binary values, and arrays that only contain the string "[]", are ordinary JSON values.
  // json_text_of finds no JSON text in them, and a binary value is written as an object with bytes
  // and subtype.
  const CommandResult others[] = {
      nlohmann::ordered_json::binary({'[', ']'}),
      nlohmann::ordered_json::array({nlohmann::ordered_json::binary({}, 7), "[]"}),
      nlohmann::ordered_json::array({"[]", "[]"}),
  };
  const char* replies[] = {
      R"({"ok":true,"value":{"bytes":[91,93],"subtype":null}})",
      R"({"ok":true,"value":[{"bytes":[],"subtype":7},"[]"]})",
      R"({"ok":true,"value":["[]","[]"]})",
  };
  // Each value is encoded both directly and through a copy, and both encodings must equal the
  // expected reply.
  for (std::size_t i = 0; i < std::size(others); ++i) {
    EXPECT_EQ(json_text_of(*others[i]), nullptr) << i;
    EXPECT_EQ(encode_reply(others[i]), replies[i]);
    EXPECT_EQ(encode_reply(CommandResult(others[i])), replies[i]);
  }
}

}  // namespace
}  // namespace brivanta::shell
