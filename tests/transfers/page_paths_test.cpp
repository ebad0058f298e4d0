#include "transfers/page_paths.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <optional>

#include "testing/temp_dir.h"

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
    paths.set_home(home);
    EXPECT_TRUE(paths.grant_dropped((home / "link-to-dropped").string()));  // a dropped link counts as where it leads
    EXPECT_TRUE(paths.grant_dropped(dropped_file.string()));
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

// A read is answered with the path to open (following no link): for a drop, the path its grant
// recorded and the rest as written; links below it are the opener's to refuse.
TEST_F(PagePathsTest, ReadsOnlyAtOrBelowADropOrInsideTheLimits) {
  const std::pair<fs::path, std::optional<fs::path>> cases[] = {
      {dropped, dropped},
      {dropped / "a.txt", dropped / "a.txt"},
      {dropped / "sub/new.txt", dropped / "sub/new.txt"},  // below a drop, whether it exists yet or not
      {dropped / "sub/../a.txt", dropped / "a.txt"},       // "." and ".." taken by their spelling
      {dropped.string() + "/", dropped},
      {home / "link-to-dropped/a.txt", dropped / "a.txt"},  // the dropped link, where it led when dropped
      {dropped / "ssh-link/id_ed25519", dropped / "ssh-link/id_ed25519"},  // opened, its link refused
      {dropped_file, dropped_file},
      {limits_root / "x.pdf", limits_root / "x.pdf"},
      {dropped / "../.ssh/id_ed25519", std::nullopt},
      {dropped_file.string() + "2", std::nullopt},
      {home / ".ssh/id_ed25519", std::nullopt},
      {home / ".ssh", std::nullopt},
      {home, std::nullopt},
      {"/etc/passwd", std::nullopt},
      {"Projetos/a.txt", std::nullopt},  // relative
      {"", std::nullopt},
  };
  for (const auto& [path, answer] : cases) {
    auto r = paths.check_read(path.string());
    EXPECT_EQ(r ? std::optional(*r) : std::nullopt, answer) << path;
  }
  EXPECT_EQ(paths.check_read((home / ".ssh/id_ed25519").string()).error(),
            "Caminho local não autorizado: " + (home / ".ssh/id_ed25519").string() +
                ". Envie arquivos e pastas arrastando-os para a janela.");

  // The dropped link was resolved once, at the drop: led elsewhere afterwards, it still stands
  // for where it led then.
  fs::remove(home / "link-to-dropped");
  fs::create_directory_symlink(home / ".ssh", home / "link-to-dropped");
  EXPECT_EQ(paths.check_read((home / "link-to-dropped/id_ed25519").string()).value(), dropped / "id_ed25519");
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

// A drop or a pasted file list may come from any program of the desktop: what it names is
// granted as a tree, except what would hand over the whole system, the whole home folder or the
// home folder's hidden files (keys, tokens, settings that start programs).
TEST_F(PagePathsTest, DroppedAndPastedListsGrantNeitherTheHomeNorItsHiddenFiles) {
  fs::create_directories(home / "Documentos");
  std::ofstream(home / ".bashrc") << "x";
  fs::create_directory_symlink(home / ".ssh", home / "Documentos/chaves");
  const std::string system = "A pasta raiz do sistema não é enviada.";
  const std::string whole_home = "A pasta pessoal inteira não é enviada.";
  const std::string hidden = "Arquivos e pastas ocultos da pasta pessoal não são enviados.";
  const std::string not_local = "Não é um arquivo deste computador.";
  struct Case {
    std::string path;
    std::string refusal;  // empty: granted
  };
  const std::vector<Case> cases = {
      {"/", system},
      {"//", system},
      {home.string(), whole_home},
      {home.string() + "/", whole_home},
      {(home / "Documentos/..").string(), whole_home},
      {home.parent_path().string(), whole_home},  // a folder that holds the home folder
      {(home / ".ssh").string(), hidden},
      {(home / ".ssh/id_ed25519").string(), hidden},  // listed by name
      {(home / ".bashrc").string(), hidden},
      {(home / ".config/autostart").string(), hidden},
      {(home / "Documentos/chaves").string(), hidden},  // a link into a hidden folder
      {"file://remotehost/etc/passwd", not_local},      // what the desktop passes for another computer's file
      {"relative/a.txt", not_local},
      {"", not_local},
      {(home / "Documentos").string(), ""},  // a folder is granted whole, as before
      {(dropped / "sub").string(), ""},
      {(dropped / ".git").string(), ""},  // hidden files of other folders are the folder's own
      {(tmp.path() / "cache").string(), ""},
  };
  for (const auto& c : cases) {
    PagePaths fresh;
    fresh.set_home(home);
    auto granted = fresh.grant_dropped(c.path);
    if (c.refusal.empty()) {
      EXPECT_TRUE(granted) << c.path << ": " << granted.error().reason;
      EXPECT_TRUE(fresh.check_read(c.path)) << c.path;
    } else {
      ASSERT_FALSE(granted) << c.path;
      EXPECT_EQ(granted.error(), (RefusedPath{c.path, c.refusal})) << c.path;
      EXPECT_FALSE(fresh.check_read(c.path)) << c.path;
      EXPECT_FALSE(fresh.check_read((home / ".ssh/id_ed25519").string())) << c.path;
    }
  }

  // A list answers what it granted and what it refused, each in the list's order.
  PagePaths fresh;
  fresh.set_home(home);
  const std::string docs = (home / "Documentos").string();
  const std::string key = (home / ".ssh/id_ed25519").string();
  auto grants = fresh.grant_dropped_list({key, docs, "/", dropped_file.string()});
  EXPECT_EQ(grants.granted, (std::vector<std::string>{docs, dropped_file.string()}));
  EXPECT_EQ(grants.refused, (std::vector<RefusedPath>{{key, hidden}, {"/", system}}));
  EXPECT_TRUE(fresh.check_read((home / "Documentos/x.txt").string()));
  EXPECT_FALSE(fresh.check_read(key));
}

TEST_F(PagePathsTest, ALongListIsCutAtItsLimit) {
  std::vector<std::string> list(MAX_DROPPED_ENTRIES + 3, dropped_file.string());
  list[MAX_DROPPED_ENTRIES] = (home / "depois.txt").string();
  list.back() = (home / "por último.txt").string();
  auto grants = paths.grant_dropped_list(list);
  EXPECT_EQ(grants.granted.size(), MAX_DROPPED_ENTRIES);
  EXPECT_EQ(grants.refused,
            (std::vector<RefusedPath>{
                {list[MAX_DROPPED_ENTRIES], "Este e mais 2 itens não foram enviados: no máximo 10000 de uma vez."}}));
  EXPECT_FALSE(paths.check_read(list[MAX_DROPPED_ENTRIES]));
  EXPECT_FALSE(paths.check_read(list.back()));
}

// Each grant and each look-up costs about the same however many paths were granted before: a
// list of 20,000 copied files is granted and checked in a moment (a linear search per grant and
// per look-up took about twenty seconds).
TEST_F(PagePathsTest, TwentyThousandGrantsTakeAMoment) {
  const fs::path many = tmp.path() / "muitos";
  fs::create_directories(many);
  std::vector<std::string> list;
  for (int i = 0; i < 20000; ++i) list.push_back((many / ("arquivo-" + std::to_string(i) + ".txt")).string());
  const auto start = std::chrono::steady_clock::now();
  PagePaths fresh;
  fresh.set_home(home);
  for (const auto& p : list) ASSERT_TRUE(fresh.grant_dropped(p));
  for (const auto& p : list) ASSERT_TRUE(fresh.check_read(p));
  EXPECT_FALSE(fresh.check_read((many / "outro.txt").string()));
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_LT(took, std::chrono::seconds(10))
      << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
}

}  // namespace
}  // namespace brivanta::transfers
