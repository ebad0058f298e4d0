// The drive's place in GTK file dialogs: the bookmark line edits, the bookmarks file written
// through a temporary file, and the places themselves (link and bookmark) in temporary folders.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/file_dialog_places.h"
#include "platform/linux/file_dialog_places_gtk_bookmarks.h"
#include "testing/temp_dir.h"

namespace brivanta::platform {
namespace {

namespace fs = std::filesystem;
using brivanta::testing::ScopedEnv;
using brivanta::testing::TempDir;

const std::string OURS = "file:///run/user/1000/Brivanta";

std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

void write(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

TEST(GtkBookmarks, AddingAndRemovingTouchOnlyTheLinesOfTheUri) {
  const std::string others = "file:///home/ana/Projetos%20novos\nsftp://host/srv  two  spaces \nfile:///tmp\n";
  struct Case {
    const char* name;
    std::string before, added, removed;
  } cases[] = {
      {"no file yet", "", OURS + " Brivanta\n", ""},
      {"others kept byte for byte", others, others + OURS + " Brivanta\n", others},
      {"a last line without its line feed gets one", "file:///tmp", "file:///tmp\n" + OURS + " Brivanta\n",
       "file:///tmp\n"},
      {"already there: nothing moves", OURS + " Brivanta\n" + others, OURS + " Brivanta\n" + others, others},
      {"an old label or a copy of the line is replaced by one line at the end",
       "file:///tmp\n" + OURS + " Old\nfile:///a b\n" + OURS + "\n",
       "file:///tmp\nfile:///a b\n" + OURS + " Brivanta\n", "file:///tmp\nfile:///a b\n"},
      {"a longer URI or one as a label is another place", OURS + "2 x\nfile:///tmp " + OURS + "\n",
       OURS + "2 x\nfile:///tmp " + OURS + "\n" + OURS + " Brivanta\n", OURS + "2 x\nfile:///tmp " + OURS + "\n"},
      {"carriage returns and blank lines of others stay", "file:///a\r\n\n\nfile:///b A\r\n",
       "file:///a\r\n\n\nfile:///b A\r\n" + OURS + " Brivanta\n", "file:///a\r\n\n\nfile:///b A\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(with_bookmark(c.before, OURS, "Brivanta"), c.added);
    EXPECT_EQ(without_bookmark(c.added, OURS), c.removed);
    EXPECT_EQ(without_bookmark(c.removed, OURS), c.removed);
  }
}

TEST(GtkBookmarks, TheFileIsReplacedWholeAndKeepsItsPermissions) {
  TempDir dir;
  const fs::path file = dir.path() / "config" / "gtk-3.0" / "bookmarks";
  auto add = [](std::string_view t) { return with_bookmark(t, OURS, "Brivanta"); };

  // Absent file and folders: created; removing from an absent file writes nothing.
  ASSERT_TRUE(
      edit_text_file(dir.path() / "none" / "bookmarks", [](std::string_view t) { return without_bookmark(t, OURS); }));
  EXPECT_FALSE(fs::exists(dir.path() / "none"));
  ASSERT_TRUE(edit_text_file(file, add));
  EXPECT_EQ(read(file), OURS + " Brivanta\n");

  write(file, "file:///tmp\n");
  ::chmod(file.c_str(), 0640);
  struct stat before {};
  ::stat(file.c_str(), &before);
  ASSERT_TRUE(edit_text_file(file, add));
  struct stat after {};
  ::stat(file.c_str(), &after);
  EXPECT_EQ(read(file), "file:///tmp\n" + OURS + " Brivanta\n");
  EXPECT_NE(before.st_ino, after.st_ino) << "a new file renamed over the old one, not the old one rewritten";
  EXPECT_EQ(after.st_mode & 07777, 0640u);
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(file.parent_path())) names.push_back(e.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{"bookmarks"}) << "no temporary file left";

  // No change: the file is not written at all.
  ASSERT_TRUE(edit_text_file(file, add));
  struct stat same {};
  ::stat(file.c_str(), &same);
  EXPECT_EQ(same.st_ino, after.st_ino);

  // A bookmarks file that is a link stays a link; its target gets the edit.
  const fs::path target = dir.path() / "dotfiles" / "bookmarks";
  write(target, "file:///keep\n");
  fs::remove(file);
  fs::create_symlink(target, file);
  ASSERT_TRUE(edit_text_file(file, add));
  EXPECT_TRUE(fs::is_symlink(file));
  EXPECT_EQ(read(target), "file:///keep\n" + OURS + " Brivanta\n");
}

TEST(GtkBookmarks, AFileThatCannotBeWrittenIsAnErrorAndStaysAsItWas) {
  TempDir dir;
  write(dir.path() / "config", "a file where the folder should be");
  auto r = edit_text_file(dir.path() / "config" / "gtk-3.0" / "bookmarks",
                          [](std::string_view t) { return with_bookmark(t, OURS, "Brivanta"); });
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("gtk-3.0"), std::string::npos) << r.error();
  EXPECT_EQ(read(dir.path() / "config"), "a file where the folder should be");
}

// The places for real, in temporary folders: a local folder stands for the mount's FUSE path
// (a file: address has its local path as it is).
class GtkPlaces : public ::testing::Test {
 protected:
  TempDir dir;
  ScopedEnv vfs{"GIO_USE_VFS", std::string("local")};
  ScopedEnv config{"XDG_CONFIG_HOME", (dir.path() / "config").string()};
  ScopedEnv runtime{"XDG_RUNTIME_DIR", (dir.path() / "run").string()};
  fs::path bookmarks = dir.path() / "config" / "gtk-3.0" / "bookmarks";
  fs::path link = dir.path() / "run" / "Brivanta";
  std::string link_uri = "file://" + link.string();
  fs::path mount = dir.path() / "mnt" / "Brivanta";

  void SetUp() override {
    fs::create_directories(dir.path() / "run");
    fs::create_directories(mount / "documentos");
    write(mount / "documentos" / "notas.txt", "Reunião às 10h.\n");
  }
};

TEST_F(GtkPlaces, ShowLinksTheMountAndBookmarksTheLinkHideTakesBothAway) {
  const std::string others = "file:///home/ana/Projetos Projetos\n";
  write(bookmarks, others);
  FileDialogPlaces& places = system_file_dialog_places();

  auto shown = places.show("file://" + mount.string(), "Brivanta");
  ASSERT_TRUE(shown) << shown.error();
  EXPECT_EQ(read(bookmarks), others + link_uri + " Brivanta\n");
  ASSERT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(fs::read_symlink(link), mount);
  EXPECT_EQ(read(link / "documentos" / "notas.txt"), "Reunião às 10h.\n");

  // A second mount (another port after a restart) moves the link; the bookmark stays one line.
  const fs::path other_mount = dir.path() / "mnt2";
  fs::create_directories(other_mount);
  ASSERT_TRUE(places.show("file://" + other_mount.string(), "Brivanta"));
  EXPECT_EQ(fs::read_symlink(link), other_mount);
  EXPECT_EQ(read(bookmarks), others + link_uri + " Brivanta\n");

  places.hide("Brivanta");
  EXPECT_EQ(read(bookmarks), others);
  EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
  EXPECT_TRUE(fs::exists(mount / "documentos" / "notas.txt")) << "the mount itself is left alone";
  places.hide("Brivanta");  // nothing there: nothing happens
  EXPECT_EQ(read(bookmarks), others);
}

TEST_F(GtkPlaces, NothingIsWrittenWhenThePlaceCannotBeMade) {
  FileDialogPlaces& places = system_file_dialog_places();
  // No local path (an address of no file system asks no daemon, whichever GIO is in use).
  auto remote = places.show("nowhere://127.0.0.1:9/x", "Brivanta");
  ASSERT_FALSE(remote);
  EXPECT_EQ(remote.error(), "no local path for nowhere://127.0.0.1:9/x (is gvfs-fuse running?)");
  // A folder of the user's where the link would go is not replaced.
  fs::create_directories(link);
  write(link / "mine.txt", "x");
  auto taken = places.show("file://" + mount.string(), "Brivanta");
  ASSERT_FALSE(taken);
  EXPECT_EQ(taken.error(), link.string() + " exists and is not a link of ours");
  places.hide("Brivanta");
  EXPECT_TRUE(fs::exists(link / "mine.txt"));
  EXPECT_FALSE(fs::exists(bookmarks));
}

}  // namespace
}  // namespace brivanta::platform
