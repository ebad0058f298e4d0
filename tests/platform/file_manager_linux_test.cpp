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

  EXPECT_FALSE(fm.is_executable_file(plain));
  EXPECT_TRUE(fm.is_executable_file(script)) << "any execute bit counts";
  EXPECT_TRUE(fm.is_executable_file(link)) << "a link counts as what it points to";
  EXPECT_FALSE(fm.is_executable_file(dir)) << "folders are not programs";
  EXPECT_FALSE(fm.is_executable_file(dir / "missing"));
  fs::remove_all(dir);
}

}  // namespace
}  // namespace brivanta::platform
