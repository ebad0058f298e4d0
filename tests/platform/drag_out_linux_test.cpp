#include <gtest/gtest.h>

#include "platform/drag_out.h"

namespace brivanta::platform {
namespace {

// The tests run without a display (GTK is never opened here): the drag reports that it cannot
// start, without asking the source anything and without touching GTK further.
TEST(DragOutLinuxTest, WithoutADisplayTheDragCannotStart) {
  int asked = 0;
  FileDragSource source;
  source.files = [&]() -> std::optional<std::vector<std::string>> {
    ++asked;
    return std::vector<std::string>{"/tmp/a"};
  };
  source.query_continue = [&](bool, uint32_t) {
    ++asked;
    return DragStep::Continue;
  };
  auto r = system_drag_out().run_copy_drag(source);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, DragOutError::Kind::Unavailable);
  EXPECT_EQ(r.error().description, "no display");
  EXPECT_EQ(asked, 0);
}

}  // namespace
}  // namespace brivanta::platform
