#include "transfers/native_drag.h"

#include <gtest/gtest.h>

#include "transfers/transfer_fixture.h"

namespace brivanta::transfers {
namespace {

namespace fs = std::filesystem;
using platform::DragOutEnd;
using platform::DragOutError;
using platform::DragStep;

// A drag that answers what it is told and records what the drop target would have got.
class FakeDragOut : public platform::DragOut {
 public:
  std::expected<DragOutEnd, DragOutError> outcome = DragOutEnd::Dropped;
  int runs = 0;
  std::optional<std::vector<std::string>> files_given;
  std::vector<DragStep> steps;

  std::expected<DragOutEnd, DragOutError> run_copy_drag(const platform::FileDragSource& source) override {
    ++runs;
    files_given = source.files();
    for (auto [escape, keys] :
         {std::pair{false, platform::DRAG_KEY_LEFT_BUTTON}, std::pair{false, 0u},
          std::pair{true, platform::DRAG_KEY_LEFT_BUTTON}, std::pair{false, platform::DRAG_KEY_RIGHT_BUTTON}}) {
      steps.push_back(source.query_continue(escape, keys));
    }
    return outcome;
  }
};

class NativeDragTest : public ::testing::Test {
 protected:
  testing::TempDir tmp;
  FakeDragOut drag;
  std::string file(const std::string& name) {
    test::write_file(tmp.path() / name, "x");
    return (tmp.path() / name).string();
  }
};

TEST_F(NativeDragTest, DragsTheFilesAsGiven) {
  const std::vector<std::string> paths = {file("a.txt"), tmp.path().string(), file("Relatório 2024.xlsx")};
  ASSERT_TRUE(start_native_drag(drag, paths));
  EXPECT_EQ(drag.runs, 1);
  EXPECT_EQ(drag.files_given, paths);  // a folder is listed like a file
  EXPECT_EQ(drag.steps, (std::vector<DragStep>{DragStep::Continue, DragStep::Drop, DragStep::Cancel, DragStep::Drop}));
}

TEST_F(NativeDragTest, Outcomes) {
  const std::vector<std::string> paths = {file("a.txt")};
  struct Case {
    std::expected<DragOutEnd, DragOutError> outcome;
    std::optional<std::string> error;
  };
  const std::vector<Case> cases = {
      {DragOutEnd::Dropped, std::nullopt},
      {DragOutEnd::Cancelled, std::nullopt},
      {std::unexpected(DragOutError{DragOutError::Kind::Unavailable, "no display"}),
       "Não foi possível iniciar o arrasto: no display"},
      {std::unexpected(DragOutError{DragOutError::Kind::Failed, "grab"}), "Falha ao arrastar os arquivos: grab"},
  };
  for (const auto& c : cases) {
    drag.outcome = c.outcome;
    auto r = start_native_drag(drag, paths);
    if (c.error) {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error(), *c.error);
    } else {
      EXPECT_TRUE(r);
    }
  }
}

TEST_F(NativeDragTest, ChecksPathsBeforeAnyDrag) {
  EXPECT_EQ(start_native_drag(drag, {}).error(), "Nenhum arquivo para arrastar.");
  const std::string missing = (tmp.path() / "sumiu.pdf").string();
  EXPECT_EQ(start_native_drag(drag, {file("a.txt"), missing, file("c.txt")}).error(),
            "Arquivo não encontrado: " + missing);
  const std::string dangling = (tmp.path() / "link").string();
  fs::create_symlink(tmp.path() / "nowhere", dangling);
  EXPECT_EQ(start_native_drag(drag, {dangling}).error(), "Arquivo não encontrado: " + dangling);  // links followed
  EXPECT_EQ(drag.runs, 0);
}

}  // namespace
}  // namespace brivanta::transfers
