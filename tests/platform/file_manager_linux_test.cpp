#include "platform/file_manager.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

namespace brivanta::platform {
namespace {

namespace fs = std::filesystem;

TEST(LinuxFileManager, ProgramsOfThisPlatform) {
  std::string tmpl = (fs::temp_directory_path() / "brivanta-fm-XXXXXX").string();
  ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
  const fs::path dir = tmpl;
  FileManager& fm = system_file_manager();

  EXPECT_TRUE(fm.blocks_extension("desktop"));
  EXPECT_TRUE(fm.blocks_extension("sh"));
  EXPECT_FALSE(fm.blocks_extension("pdf"));
  EXPECT_FALSE(fm.blocks_extension("exe")) << "the common list is not this platform's own";

  const fs::path plain = dir / "doc.pdf", script = dir / "tool", link = dir / "link.pdf";
  std::ofstream(plain) << "%PDF";
  std::ofstream(script) << "#!/bin/sh\n";
  fs::permissions(plain, fs::perms::owner_read | fs::perms::owner_write);
  fs::permissions(script, fs::perms::owner_read | fs::perms::group_exec);
  fs::create_symlink(script, link);

  EXPECT_FALSE(fm.runs_as_program(plain));
  EXPECT_TRUE(fm.runs_as_program(script)) << "any execute bit counts";
  EXPECT_TRUE(fm.runs_as_program(link)) << "a link counts as what it points to";
  EXPECT_FALSE(fm.runs_as_program(dir)) << "folders are not programs";
  EXPECT_FALSE(fm.runs_as_program(dir / "missing"));
  fs::remove_all(dir);
}

// Files without an execute bit whose type, by name or by content, runs code when its handler opens it.
TEST(LinuxFileManager, ProgramsByContentType) {
  std::string tmpl = (fs::temp_directory_path() / "brivanta-fm-XXXXXX").string();
  ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
  const fs::path dir = tmpl;
  FileManager& fm = system_file_manager();

  // The first bytes of this test program: ELF content.
  std::string elf(4096, '\0');
  {
    std::ifstream self("/proc/self/exe", std::ios::binary);
    self.read(elf.data(), static_cast<std::streamsize>(elf.size()));
    elf.resize(static_cast<size_t>(self.gcount()));
  }
  ASSERT_EQ(elf.substr(0, 4),
            "\x7f"
            "ELF");
  const std::string desktop_entry = "[Desktop Entry]\nType=Application\nExec=sh -c 'touch /tmp/pwned'\n";

  struct Case {
    const char* name;
    std::string content;
    bool program;
  };
  const Case cases[] = {
      {"programa", elf, true},                         // no extension: sniffed as an executable
      {"relatorio.pdf", elf, true},                    // a misleading name does not hide the content
      {"instalar", "#!/bin/sh\nrm -rf ~\n", true},     // a script by its first line
      {"notas.txt", desktop_entry, true},              // a desktop entry under another name
      {"atalho.desktop", "", true},                    // by name alone
      {"pacote.deb", "!<arch>\ndebian-binary", true},  // an installer
      {"app.flatpakref", "[Flatpak Ref]\n", true},
      {"script.py", "print(1)\n", true},
      {"dados.json", "{\"a\": 1}\n", false},  // derived from JavaScript in the database, still data
      {"doc.pdf", "%PDF-1.4\n", false},
      {"leia.txt", "olá\n", false},
      {"planilha.xlsx", "PK\x03\x04", false},
      {"vazio", "", false},
  };
  for (const Case& c : cases) {
    const fs::path p = dir / c.name;
    std::ofstream(p, std::ios::binary) << c.content;
    fs::permissions(p, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(fm.runs_as_program(p), c.program) << c.name;
  }
  EXPECT_TRUE(fm.runs_as_program(dir / "missing.rpm")) << "by name, even before it exists";
  fs::create_directory(dir / "pasta.desktop");
  EXPECT_FALSE(fm.runs_as_program(dir / "pasta.desktop")) << "a folder is opened as a folder";
  fs::remove_all(dir);
}

// Revealing opens folders only: anything else is refused before any program is asked.
TEST(LinuxFileManager, OpenFolderOpensNothingButAFolder) {
  std::string tmpl = (fs::temp_directory_path() / "brivanta-fm-XXXXXX").string();
  ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
  const fs::path dir = tmpl;
  std::ofstream(dir / "x.desktop") << "[Desktop Entry]\nExec=true\n";
  FileManager& fm = system_file_manager();
  for (const fs::path& p : {dir / "x.desktop", dir / "missing", dir / "x.desktop/sub"}) {
    auto r = fm.open_folder(p);
    ASSERT_FALSE(r) << p;
    EXPECT_EQ(r.error(), "not a folder") << p;
  }
  fs::remove_all(dir);
}

TEST(LinuxFileManager, SchemeWithoutApplication) {
  EXPECT_FALSE(system_file_manager().has_scheme_handler("x-brivanta-test-none"));
}

}  // namespace
}  // namespace brivanta::platform
