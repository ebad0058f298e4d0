/*
 * Tests `has_gpu_render_node` on fake device folders: it is true only when the folder exists and
 * holds a render node entry such as `renderD128` or `renderD129`. A missing folder, an empty one,
 * or one with only `card0` and `by-path` gives false.
 */
#include "platform/linux/window_host_gtk_web_engine.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "testing/temp_dir.h"

namespace brivanta::platform {
namespace {

TEST(WebViewPainting, OnlyARenderNodeCountsAsAGpu) {
  struct Case {
    const char* what;
    std::vector<std::string> nodes;
    bool folder = true;
    bool gpu;
  };
  const Case cases[] = {
      {"no DRM folder (a virtual machine, a container)", {}, false, false},
      {"an empty folder", {}, true, false},
      {"a display card without a render node", {"card0", "by-path"}, true, false},
      {"a render node", {"card0", "renderD128"}, true, true},
      {"a second GPU's render node alone", {"renderD129"}, true, true},
  };
  for (const Case& c : cases) {
    testing::TempDir dir;
    const auto devices = dir.path() / "dri";
    if (c.folder) {
      std::filesystem::create_directory(devices);
      // The entries are ordinary one-byte files, not device nodes, yet they count, so only their
      // names are checked.
      for (const auto& node : c.nodes) std::ofstream(devices / node).put('\0');
    }
    EXPECT_EQ(has_gpu_render_node(devices), c.gpu) << c.what;
  }
}

}  // namespace
}  // namespace brivanta::platform
