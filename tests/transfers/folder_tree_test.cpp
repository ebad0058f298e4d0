#include "transfers/folder_tree.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "support/path_rules.h"
#include "testing/temp_dir.h"
#include "transfers/entry_stats.h"

namespace brivanta::transfers {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

void write_file(const fs::path& p, std::size_t size) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << std::string(size, 'x');
}

Strings sorted_dirs(Strings dirs) {
  std::stable_sort(dirs.begin(), dirs.end(),
                   [](const std::string& a, const std::string& b) { return compare_relative_dirs(a, b); });
  return dirs;
}

TEST(FolderOrder, DirectoriesByDepthThenBytes) {
  EXPECT_EQ(sorted_dirs({"b", "a/z", "a", "B", "a/b/c", "ä"}), (Strings{"B", "a", "b", "ä", "a/z", "a/b/c"}));
  EXPECT_EQ(sorted_dirs({"x/y/z", "x", "w", "x/y"}), (Strings{"w", "x", "x/y", "x/y/z"}));
  struct Case {
    const char* a;
    const char* b;
    bool before;
  };
  const Case cases[] = {
      {"a", "a", false},   {"a", "b", true},         {"b", "a", false},
      {"ab", "a/b", true}, {"z", "a/a", true},       {"a//b", "a/b", false},  // empty pieces count
      {"", "a", true},     {"a/", "a/b", true},                               // "a/" has two pieces, like "a/b"
      {"a", "ab", true},   {"\xC3\xA4", "z", false},
  };
  for (const Case& c : cases) EXPECT_EQ(compare_relative_dirs(c.a, c.b), c.before) << c.a << " vs " << c.b;
}

TEST(FolderOrder, IgnoredSystemFiles) {
  for (const char* name : {"desktop.ini", "DESKTOP.INI", "Thumbs.db", "thumbs.db", ".DS_Store", "Icon\r", "ICON\r"}) {
    EXPECT_TRUE(is_ignored_system_file(name)) << name;
  }
  for (const char* name : {"Icon", "thumbs.db.bak", "desktop.ini ", "icon\n", "x.ds_store", "İcon\r"}) {
    EXPECT_FALSE(is_ignored_system_file(name)) << name;
  }
}

TEST(FolderOrder, LastPathName) {
  struct Case {
    const char* path;
    std::optional<std::string> name;
  };
  const Case cases[] = {
      {"/home/ana/Fotos", "Fotos"},
      {"/home/ana/Fotos/", "Fotos"},
      {"/home/ana/Fotos/.", "Fotos"},
      {"Fotos", "Fotos"},
      {"./Fotos//", "Fotos"},
      {"/", std::nullopt},
      {"", std::nullopt},
      {"/a/..", std::nullopt},
      {".", std::nullopt},
      {"/a/../b", "b"},
  };
  for (const Case& c : cases) EXPECT_EQ(last_path_name(c.path), c.name) << c.path;
}

struct FolderTreeTest : ::testing::Test {
  testing::TempDir tmp;
  fs::path root = tmp.path() / "Fotos";
};

// What a grant of `path` records: its canonical form.
fs::path granted(const std::string& path) {
  return canonical_absolute(path).value_or(fs::path(path));
}

// The walk in both of its forms: the record, and the command's reply text written straight from
// the folders' listings, which must be the record's text byte for byte (or the same error).
// `local` is what is opened: by default what a grant of `path` recorded.
std::expected<LocalFolderTree, std::string> listed(const std::string& path,
                                                   const std::optional<fs::path>& local = std::nullopt) {
  auto tree = list_local_folder_tree(path, local ? *local : granted(path));
  auto text = list_local_folder_tree_text(path, local ? *local : granted(path));
  EXPECT_EQ(text.has_value(), tree.has_value()) << path;
  if (tree && text) {
    EXPECT_EQ(text->text, to_json_text(*tree)) << path;
  } else if (!tree && !text) {
    EXPECT_EQ(text.error(), tree.error()) << path;
  }
  return tree;
}

// The listing as an unprivileged user sees it (root reads every folder, and CI runs as root): as
// root, the walk runs in a child that first gives up root for the unprivileged user and group
// 65534, and hands its answer back through a pipe; the reply text is checked against the record
// there too.
std::expected<LocalFolderTree, std::string> listed_unprivileged(const fs::path& root) {
  if (::geteuid() != 0) return listed(root.string());
  int fds[2];
  if (::pipe(fds) != 0) return std::unexpected(std::string("pipe"));
  const pid_t child = ::fork();
  if (child < 0) return std::unexpected(std::string("fork"));
  if (child == 0) {
    ::close(fds[0]);
    std::string out = "could not give up root";
    if (::setgroups(0, nullptr) == 0 && ::setgid(65534) == 0 && ::setuid(65534) == 0) {
      auto tree = list_local_folder_tree(root.string(), granted(root.string()));
      auto text = list_local_folder_tree_text(root.string(), granted(root.string()));
      if (!tree) {
        out = "error " + tree.error();
      } else if (!text || text->text != to_json_text(*tree)) {
        out = "the reply text differs from the record";
      } else {
        out = "ok\n";
        for (const auto& d : tree->dirs) out += "d " + d + "\n";
        for (const auto& f : tree->files) out += "f " + f.relative_path + "\n";
        for (const auto& k : tree->skipped) out += "s " + k + "\n";
      }
    }
    (void)!::write(fds[1], out.data(), out.size());
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!text.starts_with("ok\n")) return std::unexpected(text);
  LocalFolderTree tree;
  std::istringstream lines(text.substr(3));
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("d ")) tree.dirs.push_back(line.substr(2));
    if (line.starts_with("f ")) tree.files.push_back({.relative_path = line.substr(2)});
    if (line.starts_with("s ")) tree.skipped.push_back(line.substr(2));
  }
  return tree;
}

TEST_F(FolderTreeTest, WalksSortsAndLeavesOutWhatItMust) {
  write_file(root / "a.txt", 3);
  write_file(root / "A" / "b.txt", 5);
  write_file(root / "a" / "x.txt", 7);
  write_file(root / "a0.txt", 0);
  write_file(root / "B" / "C" / "deep.bin", 11);
  fs::create_directories(root / "Vazia");
  fs::create_directories(root / "desktop.ini");  // a folder with an ignored name is listed
  write_file(root / "Thumbs.db", 1);
  write_file(root / "A" / "DESKTOP.INI", 1);
  write_file(root / ".DS_Store", 1);
  write_file(root / "Icon\r", 1);
  write_file(root / "Icon", 2);
  write_file(root / "thumbs.db.bak", 4);
  // Links, to a folder with content and to a file, are passed over and never followed.
  write_file(tmp.path() / "elsewhere" / "secret.txt", 100);
  fs::create_directory_symlink(tmp.path() / "elsewhere", root / "atalho");
  fs::create_symlink(tmp.path() / "elsewhere" / "secret.txt", root / "A" / "link.txt");
  ASSERT_EQ(::mkfifo((root / "pipe").c_str(), 0600), 0);

  const std::string given = root.string();
  auto tree = listed(given);
  ASSERT_TRUE(tree) << tree.error();
  EXPECT_EQ(tree->root_name, "Fotos");
  EXPECT_EQ(tree->dirs, (Strings{"A", "B", "Vazia", "a", "desktop.ini", "B/C"}));
  Strings rel, abs;
  for (const auto& f : tree->files) {
    rel.push_back(f.relative_path);
    abs.push_back(f.absolute_path);
  }
  EXPECT_EQ(rel, (Strings{"A/b.txt", "B/C/deep.bin", "Icon", "a.txt", "a/x.txt", "a0.txt", "thumbs.db.bak"}));
  EXPECT_EQ(abs[0], given + "/A/b.txt");
  EXPECT_EQ(abs[1], given + "/B/C/deep.bin");
  EXPECT_EQ(tree->files[1].size, 11u);
  EXPECT_EQ(tree->total_files, 7u);
  EXPECT_EQ(tree->total_bytes, 5u + 11 + 2 + 3 + 7 + 0 + 4);
  Strings skipped = tree->skipped;
  std::sort(skipped.begin(), skipped.end());
  EXPECT_EQ(skipped, (Strings{given + "/A/link.txt", given + "/atalho"}));
}

TEST_F(FolderTreeTest, GivenPathFormsAndEmptyFolder) {
  fs::create_directories(root);
  auto empty = listed(root.string() + "/");
  ASSERT_TRUE(empty) << empty.error();
  EXPECT_EQ(to_json_text(*empty),
            R"({"rootName":"Fotos","dirs":[],"files":[],"totalFiles":0,"totalBytes":0,"skipped":[]})");

  write_file(root / "x.txt", 1);
  // A trailing separator is not doubled; a trailing "." stays in the path as given.
  EXPECT_EQ(listed(root.string() + "/").value().files.at(0).absolute_path, root.string() + "/x.txt");
  auto dotted = listed(root.string() + "/.");
  ASSERT_TRUE(dotted);
  EXPECT_EQ(dotted->root_name, "Fotos");
  EXPECT_EQ(dotted->files.at(0).absolute_path, root.string() + "/./x.txt");

  // The dropped path may itself be a link to a folder: its grant recorded where it leads, which
  // is listed under the path as given.
  fs::create_directory_symlink(root, tmp.path() / "via");
  auto via = listed((tmp.path() / "via").string());
  ASSERT_TRUE(via) << via.error();
  EXPECT_EQ(via->root_name, "via");
  ASSERT_EQ(via->files.size(), 1u);
  EXPECT_EQ(via->files[0].absolute_path, (tmp.path() / "via/x.txt").string());
  EXPECT_TRUE(via->skipped.empty());
}

// After the grant the folder is opened where the grant found it, following no link: a link put
// in place of the folder, or of a folder above it, is no folder, and what it leads to is never listed.
TEST_F(FolderTreeTest, ALinkPutInPlaceOfTheGrantedFolderIsNotFollowed) {
  const fs::path dropped = tmp.path() / "acima" / "Fotos";
  write_file(dropped / "foto.jpg", 1);
  write_file(tmp.path() / "ssh" / "id_rsa", 6);
  const fs::path recorded = granted(dropped.string());
  const std::string given = dropped.string();

  fs::rename(dropped, tmp.path() / "acima" / "antes");
  fs::create_directory_symlink(tmp.path() / "ssh", dropped);
  EXPECT_EQ(listed(given, recorded).error(), "Pasta não encontrada: " + given);

  fs::remove(dropped);
  fs::rename(tmp.path() / "acima", tmp.path() / "antes");
  write_file(tmp.path() / "outra" / "Fotos" / "id_rsa", 6);
  fs::create_directory_symlink(tmp.path() / "outra", tmp.path() / "acima");
  EXPECT_EQ(listed(given, recorded).error(), "Pasta não encontrada: " + given);

  // Back in its place, the folder is listed again.
  fs::remove(tmp.path() / "acima");
  fs::rename(tmp.path() / "antes", tmp.path() / "acima");
  fs::rename(tmp.path() / "acima" / "antes", dropped);
  EXPECT_EQ(listed(given, recorded).value().files.at(0).relative_path, "foto.jpg");
}

TEST_F(FolderTreeTest, RejectedPaths) {
  write_file(root / "file.txt", 1);
  const std::string file = (root / "file.txt").string();
  const std::string missing = (root / "nada").string();
  struct Case {
    std::string path;
    std::string error;
  };
  const Case cases[] = {
      {missing, "Pasta não encontrada: " + missing},
      {"", "Pasta não encontrada: "},
      {root.string() + std::string("\0/x", 3), "Pasta não encontrada: " + root.string() + std::string("\0/x", 3)},
      {file, "O caminho não é uma pasta: " + file},
      {"/", "Não foi possível ler o nome da pasta: /"},
      {root.string() + "/..", "Não foi possível ler o nome da pasta: " + root.string() + "/.."},
  };
  for (const Case& c : cases) {
    auto r = listed(c.path);
    ASSERT_FALSE(r) << c.path;
    EXPECT_EQ(r.error(), c.error);
  }
}

TEST_F(FolderTreeTest, NamesThatAreNotUnicode) {
  write_file(root / "ok.txt", 1);
  write_file(root / "caf\xE9.txt", 2);  // Latin-1 bytes
  auto tree = listed(root.string());
  ASSERT_TRUE(tree) << tree.error();
  ASSERT_EQ(tree->files.size(), 2u);
  EXPECT_EQ(tree->files[0].relative_path, "caf\xEF\xBF\xBD.txt");
  EXPECT_EQ(tree->files[0].absolute_path, root.string() + "/caf\xEF\xBF\xBD.txt");

  const fs::path bad_root = tmp.path() / "pasta\xFF";
  fs::create_directories(bad_root);
  EXPECT_EQ(listed(bad_root.string()).error(), "Não foi possível ler o nome da pasta: " + bad_root.string());
}

Strings relative_paths(const LocalFolderTree& tree) {
  Strings out;
  for (const auto& f : tree.files) out.push_back(f.relative_path);
  return out;
}

// Files are ordered by their whole relative paths, not folder by folder: a folder's files sort
// where "name/" sorts among its siblings.
TEST_F(FolderTreeTest, FilesInByteOrderOfWholePaths) {
  for (const char* f : {"a.txt", "a-b", "a0", "a/x", "a/-", "a.b/c/d", "ab", "A/z", "ä/1", "a /x", "b"}) {
    write_file(root / f, 1);
  }
  fs::create_directories(root / "a.b" / "vazia");
  auto tree = listed(root.string());
  ASSERT_TRUE(tree) << tree.error();
  const Strings expected = {"A/z", "a /x", "a-b", "a.b/c/d", "a.txt", "a/-", "a/x", "a0", "ab", "b", "ä/1"};
  EXPECT_EQ(relative_paths(*tree), expected);
  EXPECT_EQ(tree->files.at(3).absolute_path, root.string() + "/a.b/c/d");
}

// Names that are not UTF-8 can read the same once made text; their files still come out sorted
// by the text, each one listed.
TEST_F(FolderTreeTest, NamesThatReadTheSameStaySorted) {
  write_file(root / "x\xFF" / "a", 1);
  write_file(root / "x\xFF" / "b", 2);
  write_file(root / "x\xFE" / "a", 3);
  write_file(root / "x\xFE" / "b", 4);
  write_file(root / "x\xFD", 5);
  auto tree = listed(root.string());
  ASSERT_TRUE(tree) << tree.error();
  const std::string x = "x\xEF\xBF\xBD";
  EXPECT_EQ(relative_paths(*tree), (Strings{x, x + "/a", x + "/a", x + "/b", x + "/b"}));
  EXPECT_EQ(tree->dirs, (Strings{x, x}));
  EXPECT_EQ(tree->files[1].size + tree->files[2].size, 4u);  // one "a" of each folder
  EXPECT_EQ(tree->total_bytes, 15u);
}

TEST_F(FolderTreeTest, UnreadableFoldersAreSkipped) {
  write_file(root / "fechada" / "x.txt", 1);
  write_file(root / "aberta" / "y.txt", 1);
  // Everyone may walk the test's folders; nobody but root may enter "fechada".
  for (const fs::path& p : {tmp.path(), root, root / "aberta"}) {
    fs::permissions(p, fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
  }
  fs::permissions(root / "aberta" / "y.txt", fs::perms::others_read, fs::perm_options::add);
  fs::permissions(root / "fechada", fs::perms::none);
  auto tree = listed_unprivileged(root);
  fs::permissions(root / "fechada", fs::perms::owner_all);
  ASSERT_TRUE(tree) << tree.error();
  EXPECT_EQ(tree->dirs, (Strings{"aberta", "fechada"}));
  EXPECT_EQ(tree->skipped, (Strings{(root / "fechada").string()}));
  ASSERT_EQ(tree->files.size(), 1u);
  EXPECT_EQ(tree->files[0].relative_path, "aberta/y.txt");
}

// The reply's text, byte for byte, for names that need escaping or are not UTF-8: the page
// reads exactly this (keys in order, control characters as JSON escapes, U+007F and non-ASCII
// letters as they are, bytes that are not UTF-8 as U+FFFD).
TEST_F(FolderTreeTest, ReplyTextOfOddNames) {
  const fs::path parent = tmp.path() /
                          "m\xE3"
                          "e";  // not UTF-8 above the dropped folder
  const fs::path top = parent / "Fotos \"1\"";
  write_file(top / "Relat\xC3\xB3rio \"final\".txt", 3);
  write_file(top / "back\\slash.txt", 0);
  write_file(top / "tab\tnl\ncr\rbs\bff\f\x01\x1F\x7F.txt", 1);
  write_file(top / "bad\xFF\xFEname.txt", 2);
  write_file(top / "Pasta \xC3\xA4" / "\xF0\x9F\x98\x80.bin", 5);
  write_file(top / "Pasta \xC3\xA4" / "desktop.ini", 9);
  write_file(top / "q\"uote" / "a\\b" / "n\"1", 4);  // both of its folder's prefixes escaped
  write_file(top / "grande.iso", 0);
  ASSERT_EQ(::truncate((top / "grande.iso").c_str(), 5'000'000'000), 0);
  fs::create_symlink(top / "grande.iso", top / "atalho\x02");

  const std::string given = top.string();
  const std::string shown = (tmp.path() /
                             "m\xEF\xBF\xBD"
                             "e" /
                             "Fotos \\\"1\\\"")
                                .string();
  auto tree = listed(given);
  ASSERT_TRUE(tree) << tree.error();
  const std::string expected =
      R"({"rootName":"Fotos \"1\"","dirs":["Pasta ä","q\"uote","q\"uote/a\\b"],"files":[)"
      R"({"relativePath":"Pasta ä/😀.bin","absolutePath":"@/Pasta ä/😀.bin","size":5},)"
      R"({"relativePath":"Relatório \"final\".txt","absolutePath":"@/Relatório \"final\".txt","size":3},)"
      R"({"relativePath":"back\\slash.txt","absolutePath":"@/back\\slash.txt","size":0},)"
      R"({"relativePath":"bad��name.txt","absolutePath":"@/bad��name.txt","size":2},)"
      R"({"relativePath":"grande.iso","absolutePath":"@/grande.iso","size":5000000000},)"
      R"({"relativePath":"q\"uote/a\\b/n\"1","absolutePath":"@/q\"uote/a\\b/n\"1","size":4},)"
      R"({"relativePath":"tab\tnl\ncr\rbs\bff\f\u0001\u001f)"
      "\x7F"
      R"(.txt",)"
      R"("absolutePath":"@/tab\tnl\ncr\rbs\bff\f\u0001\u001f)"
      "\x7F"
      R"(.txt","size":1}],)"
      R"("totalFiles":7,"totalBytes":5000000015,"skipped":["@/atalho\u0002"]})";
  std::string with_root;
  for (const char c : expected) {
    if (c == '@') {
      with_root += shown;
    } else {
      with_root += c;
    }
  }
  EXPECT_EQ(to_json_text(*tree), with_root);
}

// The batched stat and the one-by-one stat it falls back to tell the same of every kind of
// entry, across more entries than one submission holds, each answer at its own name.
TEST_F(FolderTreeTest, EntryStatsBatchedAndOneByOneAgree) {
  constexpr std::size_t FILES = 300;
  for (std::size_t i = 0; i < FILES; ++i) write_file(root / ("f" + std::to_string(i)), i);
  fs::create_directories(root / "pasta");
  fs::create_symlink(root / "f1", root / "link");
  fs::create_symlink(root / "nowhere", root / "dangling");
  ASSERT_EQ(::mkfifo((root / "pipe").c_str(), 0600), 0);
  std::vector<std::string> names;
  for (std::size_t i = 0; i < FILES; ++i) names.push_back("f" + std::to_string(i));
  for (const char* n : {"pasta", "link", "dangling", "pipe", "missing"}) names.emplace_back(n);
  std::vector<const char*> pointers;
  for (const auto& n : names) pointers.push_back(n.c_str());

  const int dirfd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(dirfd, 0);
  std::vector<EntryStat> batched, one_by_one;
  EntryStats(true).look_at(dirfd, pointers, batched);
  EntryStats(false).look_at(dirfd, pointers, one_by_one);
  ::close(dirfd);

  for (auto* results : {&batched, &one_by_one}) {
    ASSERT_EQ(results->size(), names.size());
    for (std::size_t i = 0; i < FILES; ++i) {
      EXPECT_EQ((*results)[i].kind, EntryStat::File) << names[i];
      EXPECT_EQ((*results)[i].size, i) << names[i];
    }
    const EntryStat::Kind rest[] = {EntryStat::Folder, EntryStat::Unusable, EntryStat::Unusable, EntryStat::Other,
                                    EntryStat::Unusable};
    for (std::size_t k = 0; k < std::size(rest); ++k)
      EXPECT_EQ((*results)[FILES + k].kind, rest[k]) << names[FILES + k];
  }
}

TEST(FolderTreeStub, AnswersStub) {
  EXPECT_EQ(upload_file_stub(), "stub");
}

}  // namespace
}  // namespace brivanta::transfers
