/*
 * Drives reveal_in_file_manager and open_path_in_default_app against a recording fake file
 * manager, comparing for each input either the calls it received or the exact failure text. Reveal
 * cleans and unwraps the text, shows an existing item or opens the nearest existing folder above a
 * missing one, and refuses non-local addresses and Office schemes. Open judges a file by its own
 * name and by what a link leads to, refuses code-running types and the fake's blocked types and
 * programs, and passes Office links on only for documents on the page's https hosts. The two free
 * helpers are checked on their own.
 */
#include "shell/reveal_open.h"

#include <gtest/gtest.h>

#include <fstream>

#include "fake_file_manager.h"
#include "shell/page_policy.h"
#include "testing/temp_dir.h"

namespace brivanta::shell {
namespace {

namespace fs = std::filesystem;

// The search resumes after the inserted text, so a replacement that itself contains from is not
// replaced again; with d = "/tmp/x", "{D}/a" becomes "/tmp/x/a".
std::string replace_all(std::string s, const std::string& from, const std::string& to) {
  for (std::size_t at = 0; (at = s.find(from, at)) != std::string::npos; at += to.size())
    s.replace(at, from.size(), to);
  return s;
}

// The page's HTTP limit as a build has it: Office links may name documents on its https hosts.
const PagePolicy PAGE_POLICY{
    {.http_hosts = {"*.sharepoint.com", "graph.microsoft.com"}, .http_allowed_origins = {"http://localhost:17801"}}};

// The predicate asks only allows_https_host, so the policy's plain-http test origins never count
// for Office links.
std::expected<void, std::string> open_for_page(platform::FileManager& files, std::string_view path) {
  return open_path_in_default_app(files, path,
                                  [](std::string_view address) { return PAGE_POLICY.allows_https_host(address); });
}

// One row: the argument ("{D}" stands for a folder holding the file "a.txt", the folder "sub",
// the file "run.sh" and the links "a-link" to a.txt, "sub-link" to sub, "report.pdf" to run.sh
// and "dangling" to nothing), and either the file manager's calls or the failure text.
struct Row {
  // The row's input, which may contain "{D}" and raw control or NUL bytes.
  std::string path;
  // The file manager calls expected after "{D}" is replaced; an empty list means no call is made.
  std::vector<std::string> calls;
  // An empty text means the command must succeed; otherwise the exact failure text.
  std::string error;
};

class RevealOpen : public ::testing::Test {
 protected:
  // report.pdf names a PDF but leads to a shell script, and dangling leads to "gone", which never
  // exists, so missing targets can be tested too.
  void SetUp() override {
    std::ofstream(dir.path() / "a.txt") << "x";
    fs::create_directory(dir.path() / "sub");
    std::ofstream(dir.path() / "run.sh") << "#!/bin/sh\n";
    fs::create_symlink(dir.path() / "a.txt", dir.path() / "a-link");
    fs::create_directory_symlink(dir.path() / "sub", dir.path() / "sub-link");
    fs::create_symlink(dir.path() / "run.sh", dir.path() / "report.pdf");
    fs::create_symlink(dir.path() / "gone", dir.path() / "dangling");
  }

  // This is a template so that reveal_in_file_manager and open_for_page, which take the same
  // arguments, share one loop.
  template <class Command>
  void check(const std::vector<Row>& rows, Command command) {
    const std::string d = dir.path().string();
    for (const Row& row : rows) {
      // A fresh copy per row starts with no recorded calls but keeps settings such as fail_with or
      // programs.
      testing::FakeFileManager fm = files;
      const std::string path = replace_all(row.path, "{D}", d);
      auto r = command(fm, path);
      std::vector<std::string> calls;
      for (const auto& c : row.calls) calls.push_back(replace_all(c, "{D}", d));
      if (row.error.empty()) {
        EXPECT_TRUE(r) << row.path << " -> " << (r ? "" : r.error());
      } else {
        // ASSERT leaves check entirely, so the rows after a wrongly successful one are skipped,
        // and r.error() is never read on a success.
        ASSERT_FALSE(r) << row.path;
        EXPECT_EQ(r.error(), row.error) << row.path;
      }
      // Calls are compared on failure too: a refused input must make no call, while a system
      // failure still shows the call it tried.
      EXPECT_EQ(fm.calls, calls) << row.path;
    }
  }

  testing::TempDir dir;
  testing::FakeFileManager files;  // copied for every row
};

TEST_F(RevealOpen, RevealDecisions) {
  check(
      {
          {"  {D}/a.txt \t", {"show_item {D}/a.txt"}, ""},
          {"file://{D}/a.txt", {"show_item {D}/a.txt"}, ""},
          {"file://file://{D}/a.txt", {"show_item {D}/a.txt"}, ""},
          {std::string("{D}/a\0.txt", 10), {"show_item {D}/a.txt"}, ""},
          {"{D}", {"open_folder {D}"}, ""},
          {"file://{D}/sub/", {"open_folder {D}/sub/"}, ""},
          {"{D}/gone.txt", {"open_folder {D}"}, ""},
          // A missing path opens the nearest folder above it that exists, never a file.
          {"{D}/missing/gone.txt", {"open_folder {D}"}, ""},
          {"{D}/missing/deeper/gone.txt", {"open_folder {D}"}, ""},
          {"{D}/missing/", {"open_folder {D}"}, ""},
          {"{D}/a.txt/gone", {"open_folder {D}"}, ""},
          {"{D}/run.sh/x/y", {"open_folder {D}"}, ""},
          {"{D}/dangling", {"open_folder {D}"}, ""},
          {"{D}/a-link", {"show_item {D}/a-link"}, ""},
          {"{D}/sub-link", {"open_folder {D}/sub-link"}, ""},
          {"{D}/report.pdf", {"show_item {D}/report.pdf"}, ""},
          {"gone.txt", {}, "Não foi possível determinar a pasta para abrir."},
          {"mailto:someone@example.com", {}, "Não foi possível determinar a pasta para abrir."},
          {"https://contoso.example/a.txt", {}, "Abertura no Explorer só permite caminhos locais."},
          {"smb://host/share/a.txt", {}, "Abertura no Explorer só permite caminhos locais."},
          {"MS-WORD:ofe|u|https://contoso.example/a.docx", {}, "Abertura no Explorer não suporta protocolos Office."},
          {"ms-powerpoint:x", {}, "Abertura no Explorer não suporta protocolos Office."},
          {"file://", {}, "Caminho inválido."},
          {"file:///", {}, "Caminho inválido."},
          {std::string("\0", 1), {}, "Caminho inválido."},
          {"", {}, "Caminho vazio."},
          {" \t\r\n", {}, "Caminho vazio."},
          {"\u00A0\u3000\u2028", {}, "Caminho vazio."},
      },
      reveal_in_file_manager);
}

TEST_F(RevealOpen, RevealFailureCarriesTheSystemText) {
  // Setting fail_with makes every fake call fail with that text, which reveal puts after its own
  // prefix.
  files.fail_with = "no file manager";
  check({{"{D}/a.txt", {"show_item {D}/a.txt"}, "Falha ao abrir o Explorer: no file manager"},
         {"{D}/sub", {"open_folder {D}/sub"}, "Falha ao abrir o Explorer: no file manager"}},
        reveal_in_file_manager);
}

// Paths need not exist. Before the type check, trailing dots, spaces and slashes are stripped,
// along with a stream part after ":" or "::". The extension is lower-cased in the message, and
// only the last one counts, so "archive.tar.gz" and ".bashrc" open. Office schemes match without
// regard to case and skip the type check, so "setup.exe" behind ms-word passes. UNC, relative and
// non-file addresses share the scheme error.
TEST_F(RevealOpen, OpenDecisions) {
  const std::string blocked = "Tipo de arquivo bloqueado por segurança: ";
  const std::string scheme = "Scheme não permitido para abertura.";
  check(
      {
          {"{D}/a.txt", {"open_file {D}/a.txt"}, ""},
          {"{D}/a-link", {"open_file {D}/a.txt"}, ""},  // what opens is the file the link leads to
          {"  /x/report.pdf  ", {"open_file /x/report.pdf"}, ""},
          {"file://{D}/a.txt", {"open_file {D}/a.txt"}, ""},
          {"/x/archive.tar.gz", {"open_file /x/archive.tar.gz"}, ""},
          {"/x/.bashrc", {"open_file /x/.bashrc"}, ""},
          // Office links go to their application as they are, without the type check.
          {"ms-excel:ofe|u|https://contoso.sharepoint.com/a.xlsx",
           {"open_uri ms-excel:ofe|u|https://contoso.sharepoint.com/a.xlsx"},
           ""},
          {"MS-WORD:ofe|u|https://contoso.sharepoint.com/setup.exe",
           {"open_uri MS-WORD:ofe|u|https://contoso.sharepoint.com/setup.exe"},
           ""},
          // Types that run code, however they are spelt.
          {"/x/setup.EXE", {}, blocked + ".exe"},
          {"/x/notes.PS1XML", {}, blocked + ".ps1xml"},
          {"file:///x/run.bat", {}, blocked + ".bat"},
          {"/x/evil.exe.", {}, blocked + ".exe"},
          {"/x/evil.exe . .", {}, blocked + ".exe"},
          {"/x/evil.exe::$DATA", {}, blocked + ".exe"},
          {"/x/evil.lnk:zone", {}, blocked + ".lnk"},
          {"/x/evil.vbs/", {}, blocked + ".vbs"},
          // Addresses other than files, and texts that are not absolute local paths.
          {"ftp://host/a.pdf", {}, scheme},
          {"https://contoso.example/a.pdf", {}, scheme},
          {"mailto:someone@example.com", {}, scheme},
          {"ms-msdt:/id PCWDiagnostic", {}, scheme},
          {"search-ms:query=x", {}, scheme},
          {"\\\\host\\share\\a.pdf", {}, scheme},
          {"relative/a.pdf", {}, scheme},
          {"a.pdf", {}, scheme},
          {"   ", {}, "Caminho vazio."},
          {"file://", {}, "Caminho vazio."},
      },
      open_for_page);
}

TEST_F(RevealOpen, OpenHonoursThePlatformsOwnRules) {
  // Extra types compare without regard to case and after trailing dots are stripped. A listed
  // program is refused by its extension, or by its name when it has none ("tool").
  files.extra_blocked = {"sh", "desktop"};
  files.programs = {"/x/tool", "/x/doc.pdf", dir.path().string() + "/a.txt"};
  const std::string blocked = "Tipo de arquivo bloqueado por segurança: ";
  check(
      {
          {"/x/run.SH", {}, blocked + ".sh"},
          {"/x/app.desktop.", {}, blocked + ".desktop"},
          {"/x/tool", {}, blocked + "tool"},
          {"/x/doc.pdf", {}, blocked + ".pdf"},
          {"/x/other.pdf", {"open_file /x/other.pdf"}, ""},
          // A link is judged by what it leads to as well as by its own name.
          {"{D}/report.pdf", {}, blocked + ".sh"},
          {"{D}/a-link", {}, blocked + ".txt"},
      },
      open_for_page);

  // The fake is reset so the blocked types and programs above do not reach these rows.
  files = {};
  files.fail_with = "No application is registered";
  check({{"/x/a.pdf", {"open_file /x/a.pdf"}, "Falha ao abrir no aplicativo padrão: No application is registered"},
         {"ms-word:ofe|u|https://contoso.sharepoint.com/a.docx",
          {"open_uri ms-word:ofe|u|https://contoso.sharepoint.com/a.docx"},
          "Falha ao abrir no aplicativo padrão: No application is registered"}},
        open_for_page);
}

// The handler of an Office scheme opens whatever its link names, a local program too: only a
// document on the page's own https hosts is handed on.
TEST_F(RevealOpen, OfficeLinksNameDocumentsOnThePagesHostsOnly) {
  // After "ofe|u|" or "ofv|u|" there must be exactly one https URL, on an allowed host and the
  // default port, where case does not matter. Any second "|u|" part, an empty address, or a link
  // without that form is refused.
  const std::string scheme = "Scheme não permitido para abertura.";
  check(
      {
          {"ms-word:ofe|u|https://contoso.sharepoint.com/:w:/r/sites/a/P.docx",
           {"open_uri ms-word:ofe|u|https://contoso.sharepoint.com/:w:/r/sites/a/P.docx"},
           ""},
          {"MS-POWERPOINT:ofv|u|HTTPS://Contoso.SharePoint.com:443/a.pptx",
           {"open_uri MS-POWERPOINT:ofv|u|HTTPS://Contoso.SharePoint.com:443/a.pptx"},
           ""},
          {"ms-word:ofe|u|file:///home/ana/run.sh", {}, scheme},
          {"ms-word:ofe|u|/home/ana/run.sh", {}, scheme},
          {"ms-word:ofe|u|\\\\host\\share\\a.docx", {}, scheme},
          {"ms-word:ofe|u|smb://host/share/a.docx", {}, scheme},
          {"ms-word:ofe|u|javascript:alert(1)", {}, scheme},
          {"ms-word:ofe|u|http://contoso.sharepoint.com/a.docx", {}, scheme},
          {"ms-word:ofe|u|https://evil.example/a.docx", {}, scheme},
          {"ms-word:ofe|u|https://contoso.sharepoint.com.evil.example/a.docx", {}, scheme},
          {"ms-word:ofe|u|https://contoso.sharepoint.com:8443/a.docx", {}, scheme},
          {"ms-word:ofe|u|https://192.168.0.1/a.docx", {}, scheme},
          // The test build's plain-http origins are for the page's own requests, not for links.
          {"ms-excel:ofe|u|http://localhost:17801/a.xlsx", {}, scheme},
          // A second command glued on is no address.
          {"ms-word:ofe|u|https://contoso.sharepoint.com/a.docx|u|file:///tmp/x", {}, scheme},
          {"ms-word:ofe|u|", {}, scheme},
          {"ms-word:x", {}, scheme},
          {"ms-excel:", {}, scheme},
      },
      open_for_page);
}

TEST_F(RevealOpen, OfficeLinksWithoutTheirApplicationOpenTheWebAddress) {
  // Without a handler for the scheme, the web address inside the link is opened instead; the
  // address is still checked first, so a file address is refused.
  files.no_handler_for = {"ms-word", "ms-excel"};
  check(
      {
          {"ms-word:ofe|u|https://contoso.sharepoint.com/:w:/r/sites/a/P.docx",
           {"open_uri https://contoso.sharepoint.com/:w:/r/sites/a/P.docx"},
           ""},
          // Still registered: the link itself.
          {"ms-powerpoint:ofe|u|https://contoso.sharepoint.com/a.pptx",
           {"open_uri ms-powerpoint:ofe|u|https://contoso.sharepoint.com/a.pptx"},
           ""},
          {"ms-word:ofe|u|file:///etc/passwd", {}, "Scheme não permitido para abertura."},
      },
      open_for_page);
}

TEST(RevealOpenRules, FileAddressLocalForm) {
  struct Case {
    const char* address;
    char separator;
    const char* local;
  };
  for (const Case& c : {
           Case{"file:///C:/Meus%20Docs/a.txt", '\\', "C:\\Meus%20Docs\\a.txt"},
           Case{"file:///C:/Temp/", '\\', "C:\\Temp\\"},
           Case{"file://file:///x/y", '\\', "x\\y"},
           Case{"file://", '\\', ""},
           Case{"file:///home/u/Meus%20Docs/a b.txt", '/', "/home/u/Meus%20Docs/a b.txt"},
           Case{"file:////srv//x", '/', "/srv//x"},
           Case{"file://", '/', ""},
           Case{"file:///", '/', ""},
       }) {
    EXPECT_EQ(file_address_local_form(c.address, c.separator), c.local) << c.address;
  }
}

TEST(RevealOpenRules, BlockedExtensions) {
  const char* all[] = {"exe",  "com",    "scr", "pif", "bat", "cmd", "js",  "jse",    "vbs",         "vbe",
                       "wsf",  "wsh",    "wsc", "hta", "msi", "msp", "mst", "cpl",    "jar",         "ps1",
                       "psm1", "ps1xml", "reg", "lnk", "inf", "ins", "isp", "gadget", "application", "msc",
                       "scf",  "url",    "vb",  "sct", "shb", "shs", "jnlp"};
  // The assertion ties the list to a count of 37, so an entry added or dropped must be reflected
  // here too.
  static_assert(std::size(all) == 37);
  for (const char* e : all) EXPECT_TRUE(is_blocked_extension(e)) << e;
  // Matching is exact and case-sensitive with no trimming ("EXE", "exe "), and a prefix such as
  // "ex" or "ps" does not count, so callers must lower-case the extension first.
  for (const char* e : {"EXE", "ex", "exe ", "", "pdf", "docx", "ps", "application/x"})
    EXPECT_FALSE(is_blocked_extension(e)) << e;
}

}  // namespace
}  // namespace brivanta::shell
