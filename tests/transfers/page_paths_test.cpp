#include "transfers/page_paths.h"

#include <gtest/gtest.h>

#include <fstream>

#include "shell/temp_dir.h"

namespace brivanta::transfers {
namespace {

namespace fs = std::filesystem;

class PagePathsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const auto& d : {home / ".ssh", home / ".config/autostart", dropped / "sub", limits_root, cache})
      fs::create_directories(d);
    std::ofstream(home / ".ssh/id_ed25519") << "key";
    std::ofstream(dropped / "a.txt") << "a";
    std::ofstream(dropped_file) << "f";
    std::ofstream(cache / "copy.docx") << "c";
    fs::create_directory_symlink(home / ".ssh", dropped / "ssh-link");
    fs::create_directory_symlink(dropped, home / "link-to-dropped");
    paths.set_limits([this](const fs::path& p) { return p.parent_path() == limits_root; });
    paths.grant_dropped((home / "link-to-dropped").string());  // a dropped link counts as where it leads
    paths.grant_dropped(dropped_file.string());
    paths.grant_save_target((home / "Escolhido/relatorio.pdf").string());
    paths.grant_drag_copy((cache / "copy.docx").string());
  }

  testing::TempDir tmp;
  fs::path home = tmp.path() / "home";
  fs::path dropped = home / "Projetos";
  fs::path dropped_file = home / "solto.txt";
  fs::path limits_root = home / "Downloads";
  fs::path cache = tmp.path() / "cache/brivanta/drag-cache/1-2";
  PagePaths paths;
};

TEST_F(PagePathsTest, ReadsOnlyAtOrBelowADropOrInsideTheLimits) {
  const std::pair<fs::path, bool> cases[] = {
      {dropped, true},
      {dropped / "a.txt", true},
      {dropped / "sub/new.txt", true},  // below a drop, whether it exists yet or not
      {home / "link-to-dropped/a.txt", true},
      {dropped_file, true},
      {limits_root / "x.pdf", true},
      {dropped / "../.ssh/id_ed25519", false},
      {dropped / "ssh-link/id_ed25519", false},  // a link inside the drop leads out of it
      {dropped_file.string() + "2", false},
      {home / ".ssh/id_ed25519", false},
      {home / ".ssh", false},
      {home, false},
      {"/etc/passwd", false},
      {"Projetos/a.txt", false},  // relative
      {"", false},
  };
  for (const auto& [path, allowed] : cases) EXPECT_EQ(paths.check_read(path.string()).has_value(), allowed) << path;
  EXPECT_EQ(paths.check_read((home / ".ssh/id_ed25519").string()).error(),
            "Caminho local não autorizado: " + (home / ".ssh/id_ed25519").string() +
                ". Envie arquivos e pastas arrastando-os para a janela.");
}

TEST_F(PagePathsTest, WritesOnlyToASaveDialogAnswerOrInsideTheLimits) {
  const std::pair<fs::path, bool> cases[] = {
      {home / "Escolhido/relatorio.pdf", true},
      {home / "Escolhido/./relatorio.pdf", true},
      {limits_root / "novo.pdf", true},
      {home / "Escolhido/outro.pdf", false},
      {home / ".config/autostart/x.desktop", false},
      {dropped / "a.txt", false},  // a drop is for reading
      {cache / "copy.docx", false},
  };
  for (const auto& [path, allowed] : cases)
    EXPECT_EQ(paths.check_download_target(path.string()).has_value(), allowed) << path;
  EXPECT_EQ(paths.check_download_target((home / ".config/autostart/x.desktop").string()).error(),
            "Destino de download não autorizado: " + (home / ".config/autostart/x.desktop").string() +
                ". Escolha o destino na janela de salvar.");
}

TEST_F(PagePathsTest, DragsOnlyDragCacheCopies) {
  EXPECT_TRUE(paths.check_drag((cache / "copy.docx").string()));
  for (const fs::path& p : {dropped / "a.txt", limits_root / "x.pdf", cache / "other.docx", home / ".ssh/id_ed25519"})
    EXPECT_FALSE(paths.check_drag(p.string())) << p;
  EXPECT_EQ(paths.check_drag("/etc/passwd").error(),
            "Só cópias preparadas pelo aplicativo podem ser arrastadas: /etc/passwd");

  paths.clear();
  EXPECT_FALSE(paths.check_drag((cache / "copy.docx").string()));
  EXPECT_FALSE(paths.check_read(dropped.string()));
}

}  // namespace
}  // namespace brivanta::transfers
