/*
 * Checks which attribute bits make a file count as cloud-only. AttributeCloudFiles reads a path's
 * bits through the function it is given and answers true when any bit of CLOUD_ONLY_ATTRIBUTES is
 * set; attributes that cannot be read count as local. On Linux, system_cloud_files reports no file
 * as cloud-only, whether it exists or not.
 */
#include "platform/windows_model/file_attributes.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/cloud_files.h"

namespace brivanta::platform {
namespace {

using windows_model::AttributeCloudFiles;

TEST(CloudFiles, AnyCloudOnlyBitMarksAPlaceholder) {
  struct Case {
    std::optional<uint32_t> bits;
    bool cloud_only;
  };
  const Case cases[] = {
      {windows_model::FILE_ATTRIBUTE_OFFLINE, true},
      {windows_model::FILE_ATTRIBUTE_RECALL_ON_OPEN | 0x20, true},
      {windows_model::FILE_ATTRIBUTE_RECALL_ON_DATA_ACCESS, true},
      {0x20 | 0x80, false},  // archive, normal
      {0u, false},
      {std::nullopt, false},  // attributes that cannot be read: a local file
  };
  for (const Case& c : cases) {
    // The reader ignores the path and returns the case's bits.
    const AttributeCloudFiles probe([&](const std::filesystem::path&) { return c.bits; });
    EXPECT_EQ(probe.cloud_only("x.pdf"), c.cloud_only) << (c.bits ? std::to_string(*c.bits) : "none");
  }
  EXPECT_EQ(windows_model::CLOUD_ONLY_ATTRIBUTES, 0x441000u);
}

TEST(CloudFiles, LinuxKeepsNoPlaceholders) {
  EXPECT_FALSE(system_cloud_files().cloud_only("/etc/hostname"));
  EXPECT_FALSE(system_cloud_files().cloud_only("/no/such/file"));
}

}  // namespace
}  // namespace brivanta::platform
