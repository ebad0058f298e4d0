// The page's window operations: logical pixels by default, physical ones on request, and the
// whole window's rectangle as the desktop reports it.
#include <gtest/gtest.h>

#include <optional>

#include "shell/facilities.h"
#include "shell/fake_app.h"

namespace brivanta::shell {
namespace {

using nlohmann::json;

// The facilities run against one fake window labelled office-save. call captures the reply passed
// to the callback and turns a missing reply into the error no reply.
struct WindowFacilities : ::testing::Test {
  ProcessState state;
  testing::FakeApp app;
  testing::FakeWindow& office = app.desktop_fake().add_window("office-save");

  CommandResult call(const std::string& name, const json& args = json::object()) {
    std::optional<CommandResult> result;
    handle_shell_facility(app, state, office, name, args, [&](CommandResult r) { result = std::move(r); });
    EXPECT_TRUE(result.has_value()) << name << " replied once";
    return result ? *result : std::unexpected("no reply");
  }
};

TEST_F(WindowFacilities, OuterPositionAndSizeArePhysicalPixels) {
  office.scale = 1.5;
  office.outer_position_value = platform::Point{150, 120};
  office.outer_size_value = platform::Size{1020, 840};
  // Outer values pass through unscaled at scale 1.5. The position comes back as floating numbers
  // and the size as integers.
  EXPECT_EQ(*call("window.outer_position"), (json{{"x", 150.0}, {"y", 120.0}}));
  EXPECT_EQ(*call("window.outer_size"), (json{{"width", 1020}, {"height", 840}}));

  office.outer_position_value.reset();
  office.outer_size_value.reset();
  // When the desktop reports no value, the reply is null rather than an error.
  EXPECT_TRUE(call("window.outer_position")->is_null());
  EXPECT_TRUE(call("window.outer_size")->is_null());
}

TEST_F(WindowFacilities, SetPositionAndSizeTakeLogicalOrPhysicalPixels) {
  office.scale = 1.5;
  // Logical by default: 100 × 1.5 = 150 and 80 × 1.5 = 120, as the first recorded call shows.
  ASSERT_TRUE(call("window.set_position", {{"x", 100}, {"y", 80}}));
  ASSERT_TRUE(call("window.set_size", {{"width", 680}, {"height", 560}}));
  ASSERT_TRUE(call("window.set_position", {{"x", 0}, {"y", 0}, {"physical", true}}));
  // With physical true, the numbers reach the window unchanged.
  ASSERT_TRUE(call("window.set_size", {{"width", 2880}, {"height", 1008}, {"physical", true}}));
  // Anything but true leaves the numbers logical.
  ASSERT_TRUE(call("window.set_size", {{"width", 10}, {"height", 10}, {"physical", "yes"}}));
  // The last call is 10 × 1.5 = 15 per side.
  EXPECT_EQ(office.calls(), (std::vector<std::string>{"set_position 150,120", "set_size 1020x840", "set_position 0,0",
                                                      "set_size 2880x1008", "set_size 15x15"}));
}

TEST_F(WindowFacilities, RefusesSizesNoWindowCanHave) {
  // A zero width, a negative height, a width too large in physical pixels and a non-number are all
  // refused the same way.
  for (const json& args :
       {json{{"width", 0}, {"height", 10}, {"physical", true}}, json{{"width", 10}, {"height", -5}},
        json{{"width", 1e12}, {"height", 10}, {"physical", true}}, json{{"width", "wide"}, {"height", 10}}}) {
    auto result = call("window.set_size", args);
    ASSERT_FALSE(result) << args.dump();
    EXPECT_EQ(result.error(), "invalid size");
  }
  // A missing y refuses the position, and no refused call reached the window.
  EXPECT_EQ(call("window.set_position", {{"x", 1}}).error(), "invalid position");
  EXPECT_TRUE(office.calls().empty());
}

}  // namespace
}  // namespace brivanta::shell
