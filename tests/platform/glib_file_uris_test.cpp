// The local paths of the file lists a drop or a file manager's clipboard carries.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/linux/glib_file_uris.h"

namespace brivanta::platform {
namespace {

using Paths = std::vector<std::string>;

TEST(DropPathsTest, CopiedFilesTakeTheAddressesAfterTheAction) {
  struct Case {
    std::string text;
    Paths paths;
  };
  const std::vector<Case> cases = {
      {"copy\nfile:///tmp/a.txt\nfile:///tmp/Relat%C3%B3rio%20%231.docx", {"/tmp/a.txt", "/tmp/Relatório #1.docx"}},
      {"cut\nfile:///tmp/a.txt\n", {"/tmp/a.txt"}},
      {"copy\r\nfile:///tmp/a.txt\r\nfile:///tmp/b%2Bc.txt\r\n", {"/tmp/a.txt", "/tmp/b+c.txt"}},
      // Addresses that name no file are left out.
      {"copy\nhttps://example.com/x\nfile:///tmp/a.txt", {"/tmp/a.txt"}},
      // A file of another computer is not the local file of that path: it stays as written.
      {"copy\nfile://remotehost/etc/passwd\nfile://localhost/tmp/a.txt\nFILE://LocalHost/tmp/b.txt",
       {"file://remotehost/etc/passwd", "/tmp/a.txt", "/tmp/b.txt"}},
      {"copy\nfile://127.0.0.1/etc/passwd\nfile:relative", {"file://127.0.0.1/etc/passwd", "file:relative"}},
      // Anything but a copy or a cut is not a file manager's list.
      {"file:///tmp/a.txt", {}},
      {"move\nfile:///tmp/a.txt", {}},
      {"copy", {}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(local_paths_of_copied_files(c.text), c.paths) << c.text;
}

TEST(DropPathsTest, UriListsSkipComments) {
  EXPECT_EQ(local_paths_of_uri_list("# from a file manager\r\nfile:///tmp/a.txt\r\nfile:///tmp/b.txt\r\n"),
            (Paths{"/tmp/a.txt", "/tmp/b.txt"}));
}

}  // namespace
}  // namespace brivanta::platform
