#include "platform/windows_model/entra_join_registry.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "testing/temp_dir.h"

namespace brivanta::platform::windows_model {
namespace {

TEST(EntraJoinRegistry, ReadsTheTwoJoinKeysInOrder) {
  using R = RegistryRoot;
  const std::string device = ENTRA_DEVICE_JOIN_KEY;
  const std::string workplace = WORKPLACE_JOIN_KEY;
  struct Case {
    const char* name;
    std::vector<std::pair<R, std::string>> keys;
    EntraJoin join;
  };
  const std::vector<Case> cases = {
      {"nothing", {}, EntraJoin::None},
      {"empty device key", {{R::LocalMachine, device}}, EntraJoin::None},
      {"empty workplace key", {{R::CurrentUser, workplace}}, EntraJoin::None},
      {"device joined, the user too",
       {{R::LocalMachine, device + "\\ABC123"}, {R::CurrentUser, workplace + "\\X"}},
       EntraJoin::Device},
      {"workplace join", {{R::CurrentUser, workplace + "\\X"}}, EntraJoin::Workplace},
      {"device path below the user", {{R::CurrentUser, device + "\\X"}}, EntraJoin::None},
      {"workplace path below the machine", {{R::LocalMachine, workplace + "\\X"}}, EntraJoin::None},
  };
  for (const auto& c : cases) {
    testing::TempDir dir;
    FileRegistry registry([&] { return std::optional(dir.path() / "registry.json"); });
    for (const auto& [root, key] : c.keys) ASSERT_TRUE(registry.create_key(root, key)) << c.name;
    EXPECT_EQ(RegistryEntraJoin(registry).join(), c.join) << c.name;
  }
}

TEST(EntraJoinRegistry, AnUnreadableHiveIsNoJoin) {
  FileRegistry nowhere([] { return std::optional<std::filesystem::path>(); });
  EXPECT_EQ(RegistryEntraJoin(nowhere).join(), EntraJoin::None);
}

}  // namespace
}  // namespace brivanta::platform::windows_model
