// The Windows redirector's drive mappings as the model writes and reads them: the share's names,
// the letter "net use *" prints, and which mappings of an earlier run are removed.
#include "platform/windows_model/net_use_mounter.h"

#include <gtest/gtest.h>

#include "platform/fake_process_runner.h"

namespace brivanta::platform::windows_model {
namespace {

using brivanta::testing::FakeProcessRunner;

// The first field is the port that follows `@` in the network path, and the second is the share
// name at its end.
const DriveShare SHARE{50123, "Brivanta"};

TEST(NetUseNames, NetworkPathAndLabelKey) {
  EXPECT_EQ(webdav_unc_path(SHARE), "\\\\localhost@50123\\DavWWWRoot\\Brivanta");
  EXPECT_EQ(webdav_unc_path({1, "Outro"}), "\\\\localhost@1\\DavWWWRoot\\Outro");
  // The key name is the network path with each backslash turned into `#`, so its two leading
  // backslashes become `##`.
  EXPECT_EQ(
      drive_label_key(SHARE),
      "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\MountPoints2\\##localhost@50123#DavWWWRoot#Brivanta");
}

TEST(NetUseNames, DriveLetterInTheOutput) {
  const std::string nbsp = "\xC2\xA0";
  const std::string ideographic = "\xE3\x80\x80";
  struct Case {
    std::string output;
    std::optional<char> letter;
  } cases[] = {
      {"Drive Z: is now connected to \\\\localhost@50123\\DavWWWRoot\\Brivanta.\r\n\r\nThe command completed "
       "successfully.\r\n",
       'Z'},
      {"drive y: is now connected", 'Y'},                   // lower case gives upper case
      {"OK Q: is ready\r\n", 'Q'},                          // a two-letter status word is passed over
      {"Unidade" + nbsp + "K:" + nbsp + "conectada", 'K'},  // split at Unicode white space
      {"Laufwerk" + ideographic + "M:", 'M'},
      {"Drive Z:, then W: too", 'W'},       // letter, colon and comma is not a piece
      {"A: and B:", 'A'},                   // the first piece wins
      {"1: \xC3\xA9: :: Z", std::nullopt},  // digit, non-ASCII letter, no letter
      {"The command completed successfully.", std::nullopt},
      {"", std::nullopt},
  };
  // Taken together, the cases show that the output is split at ASCII and Unicode white space. The
  // first piece that is exactly one ASCII letter plus a colon gives the letter, in upper case. For
  // example, in `Drive Z:, then W: too` the piece `Z:,` has a trailing comma, so `W` is chosen.
  for (const auto& c : cases) EXPECT_EQ(drive_letter_in(c.output), c.letter) << c.output;
}

TEST(StaleMappings, OnlyThisProgramsMappingsAreNamed) {
  const std::string listing =
      "New connections will be remembered.\r\n"
      "\r\n"
      "Status       Local     Remote                    Network\r\n"
      "-------------------------------------------------------------------------------\r\n"
      "OK           Z:        \\\\localhost@53211\\DavWWWRoot\\Brivanta\r\n"
      "                                                Web Client Network\r\n"
      "Unavailable            \\\\LOCALHOST@4000\\DavWWWRoot\\brivanta  Web Client Network\r\n"
      "OK           Y:        \\\\localhost@8080\\DavWWWRoot\\OutroPrograma\r\n"
      "OK                     \\\\localhost@9000\\share\r\n"
      "OK           X:        \\\\fileserver\\Brivanta\r\n"
      "Disconnected w:        \\\\localhost@1\\DavWWWRoot\\Brivanta x\n"
      "OK           \\\\localhost@2\\DavWWWRoot\\Brivanta\\sub\r\n"
      "The command completed successfully.\r\n";
  // Kept here: rows whose remote is a `localhost@port` DavWWWRoot path ending exactly in the name,
  // ignoring ASCII case, with any port. The target is the local letter as printed, so `w:` stays
  // lower case; a row with no letter gives its remote path. Dropped: another share name, a path
  // without DavWWWRoot, another host, and a deeper path such as `...\Brivanta\sub`.
  EXPECT_EQ(stale_mapping_targets(listing, "Brivanta"),
            (std::vector<std::string>{"Z:", "\\\\LOCALHOST@4000\\DavWWWRoot\\brivanta", "w:"}));
  // An empty listing yields no targets.
  EXPECT_TRUE(stale_mapping_targets("", "Brivanta").empty());
}

TEST(StaleMappings, ListsThenDeletesEachAndIgnoresOutcomes) {
  FakeProcessRunner runner;
  // Only the two-word listing call gets output, and it comes with exit code 1, so the listing is
  // parsed despite the failing exit. Every other call fails to start.
  runner.respond = [](const std::vector<std::string>& argv) -> std::expected<platform::ProcessResult, std::string> {
    if (argv.size() == 2) {
      return platform::ProcessResult{
          1, false, "OK  Z:  \\\\localhost@1\\DavWWWRoot\\Brivanta\nOK  \\\\localhost@2\\DavWWWRoot\\Brivanta\n", ""};
    }
    return std::unexpected(std::string("cannot start net"));
  };
  remove_stale_mappings(runner, "Brivanta");
  // One listing call comes first, then one `/delete /yes` per target in listing order. The delete
  // that fails to start does not stop the next one.
  EXPECT_EQ(runner.argvs(), (std::vector<std::vector<std::string>>{
                                {"net", "use"},
                                {"net", "use", "Z:", "/delete", "/yes"},
                                {"net", "use", "\\\\localhost@2\\DavWWWRoot\\Brivanta", "/delete", "/yes"},
                            }));
  // Each call, listing and deletes alike, uses the default time limit.
  for (const auto& c : runner.calls()) EXPECT_EQ(c.time_limit, platform::DEFAULT_PROCESS_TIME_LIMIT);

  FakeProcessRunner absent;
  absent.respond = [](const std::vector<std::string>&) -> std::expected<platform::ProcessResult, std::string> {
    return std::unexpected(std::string("cannot start net: No such file or directory"));
  };
  remove_stale_mappings(absent, "Brivanta");
  // If the listing cannot be started at all, no delete is tried, so only one call is made.
  EXPECT_EQ(absent.calls().size(), 1u);
}

}  // namespace
}  // namespace brivanta::platform::windows_model
