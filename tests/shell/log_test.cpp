/*
 * Tests the shell log: message cleaning, secret hiding, time stamps, and the file that the log
 * functions write under XDG_DATA_HOME. The LogFile fixture points XDG_DATA_HOME at a temporary
 * folder, so each test starts with no Brivanta/logs/brivanta.log and reaches it through `log`. The
 * tests check the file's content and permissions, the error messages in the program's own wording,
 * opening through a FakeFileManager, and that concurrent appends keep every line whole.
 */
#include "shell/log.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "fake_file_manager.h"
#include "testing/temp_dir.h"

namespace brivanta::shell {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Reads in binary so that any '\r' the code wrote would survive and be caught.
std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class LogFile : public ::testing::Test {
 protected:
  // Members are built in declaration order, so the temporary folder exists before xdg and log use
  // its path.
  testing::TempDir data;
  testing::ScopedEnv xdg{"XDG_DATA_HOME", data.path().string()};
  fs::path log = data.path() / "Brivanta" / "logs" / "brivanta.log";
};

TEST(LogLine, CleaningTurnsOnlyCarriageReturnsAndLineFeedsIntoSpaces) {
  // Each '\r' or '\n' becomes one space, so "a\r\nb" gives two spaces and "\r\r\n\n" gives four;
  // tabs, other control bytes and non-ASCII text are kept.
  const std::pair<std::string, std::string> cases[] = {
      {"a\r\nb", "a  b"},
      {"", ""},
      {"\n", " "},
      {"  keep\tother \x01 controls  ", "  keep\tother \x01 controls  "},
      {"ação\r\r\n\nfim", "ação    fim"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(clean_log_message(in), out);
}

TEST(LogLine, SecretsAreHiddenWhereverTheyStand) {
  struct Case {
    std::string line;
    std::vector<std::string> secrets;
    std::string out;
  };
  const Case cases[] = {
      {"token abc here", {"abc"}, "token [hidden] here"},
      {"abcabc and abc", {"abc"}, "[hidden][hidden] and [hidden]"},
      {"two: t1 and g2", {"t1", "g2"}, "two: [hidden] and [hidden]"},
      {"no secret here", {"", "absent"}, "no secret here"},
      {"a secret within a secret: longer", {"longer", "long"}, "a secret within a secret: [hidden]"},
      {"", {"x"}, ""},
  };
  for (const auto& c : cases) {
    std::string out = c.line;
    // Each secret is applied in its own call, in the listed order. "longer" is hidden first, which
    // leaves no "long" to find; an empty secret changes nothing.
    for (const auto& secret : c.secrets) out = without_secrets(std::move(out), {secret});
    EXPECT_EQ(out, c.out) << c.line;
  }
  // Several secrets given in a single call are all hidden.
  EXPECT_EQ(without_secrets("t1 g2", {"t1", "g2"}), "[hidden] [hidden]");
}

TEST(LogLine, TimeStamp) {
  using clock = std::chrono::system_clock;
  // The stamp is whole seconds since the epoch: 999 ms is dropped, and a time before the epoch
  // gives 0.
  EXPECT_EQ(log_time_stamp(clock::time_point{}), "unix:0");
  EXPECT_EQ(log_time_stamp(clock::time_point{1'700'000'000s + 999ms}), "unix:1700000000");
  EXPECT_EQ(log_time_stamp(clock::time_point{-5s}), "unix:0");
}

TEST_F(LogFile, DebugLogWritesOneStampedLineAndAnswersThePath) {
  const auto before = std::chrono::system_clock::now();
  auto path = debug_log("a\r\nb");
  ASSERT_TRUE(path) << path.error();
  EXPECT_EQ(*path, log.string());
  // An empty message still writes a line, "[stamp] " with its trailing space.
  ASSERT_TRUE(debug_log(""));

  const std::string text = read_all(log);
  std::istringstream lines(text);
  std::string first, second;
  std::getline(lines, first);
  std::getline(lines, second);
  // The stamp is taken before writing, so the first line either matches it or carries a later
  // second and still ends with the cleaned text.
  const std::string stamp = log_time_stamp(before);
  // The second may tick between the two stamps.
  EXPECT_TRUE(first == "[" + stamp + "] a  b" || first.ends_with("] a  b")) << first;
  EXPECT_TRUE(first.starts_with("[unix:"));
  EXPECT_TRUE(second.starts_with("[unix:") && second.ends_with("] ")) << second;
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2);
  EXPECT_EQ(text.back(), '\n');
  EXPECT_EQ(text.find('\r'), std::string::npos);
}

TEST_F(LogFile, AppendedLinesKeepWhatIsAlreadyThere) {
  fs::create_directories(log.parent_path());
  std::ofstream(log) << "old line\n";
  ASSERT_TRUE(append_log_line("[auth-backend] perform_login: start"));
  // append_log_line appends without truncating and adds only '\n', no stamp.
  EXPECT_EQ(read_all(log), "old line\n[auth-backend] perform_login: start\n");
}

TEST_F(LogFile, OnlyTheUserReadsTheLog) {
  ASSERT_TRUE(append_log_line("first"));
  EXPECT_EQ(fs::status(log).permissions(), fs::perms(0600));
  // A log an earlier run left readable by others is narrowed at the next line, its lines kept.
  fs::permissions(log, fs::perms(0644));
  ASSERT_TRUE(append_log_line("second"));
  EXPECT_EQ(fs::status(log).permissions(), fs::perms(0600));
  EXPECT_EQ(read_all(log), "first\nsecond\n");
}

TEST_F(LogFile, GetLog) {
  // A log that does not exist yet reads as an empty text.
  EXPECT_EQ(debug_get_log().value(), "") << "no log yet is not an error";
  ASSERT_TRUE(append_log_line("[x] é"));
  EXPECT_EQ(debug_get_log().value(), "[x] é\n");

  // Appends raw bytes that the reader refuses, so the whole read then fails with the read prefix.
  std::ofstream(log, std::ios::app | std::ios::binary) << "bad \xC3\x28 bytes\n";
  auto r = debug_get_log();
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().starts_with("Falha ao ler log: ")) << r.error();
}

TEST_F(LogFile, LogFolderThatIsAFileFailsWithTheFolderMessage) {
  fs::create_directories(data.path() / "Brivanta");
  // A plain file stands where the logs folder belongs, so creating the folder fails; the message
  // carries detail after the prefix.
  std::ofstream(data.path() / "Brivanta" / "logs") << "not a folder";
  auto r = debug_log("x");
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().starts_with("Falha ao criar pasta de logs: ")) << r.error();
  EXPECT_GT(r.error().size(), std::string("Falha ao criar pasta de logs: ").size());

  testing::FakeFileManager files;
  auto opened = debug_open_log(files);
  ASSERT_FALSE(opened);
  EXPECT_TRUE(opened.error().starts_with("Falha ao criar pasta de logs: "));
  // debug_open_log fails before reaching the file manager, so no open is recorded.
  EXPECT_TRUE(files.calls.empty());
}

TEST_F(LogFile, LogFileThatCannotBeOpenedFailsWithTheOpenMessage) {
  // A link to a place that does not exist cannot be created through, whoever runs the test.
  fs::create_directories(log.parent_path());
  // The link's target lies in a folder that does not exist, so the folder step succeeds and the
  // failure happens at the open.
  fs::create_symlink(data.path() / "missing" / "target.log", log);
  auto r = append_log_line("x");
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().starts_with("Falha ao abrir arquivo de log: ")) << r.error();
}

TEST_F(LogFile, LogIsADirectoryFailsReading) {
  // A directory at the log path makes reading fail with the read prefix.
  fs::create_directories(log);
  auto r = debug_get_log();
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().starts_with("Falha ao ler log: ")) << r.error();
}

TEST_F(LogFile, OpenLogCreatesItOnAFreshProfileAndOpensIt) {
  testing::FakeFileManager files;
  auto r = debug_open_log(files);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r, log.string());
  // On a fresh profile the log is created with a single init line before it is opened through
  // open_file.
  EXPECT_EQ(read_all(log), "[init] log created\n");
  EXPECT_EQ(files.calls, (std::vector<std::string>{"open_file " + log.string()}));

  // An existing log is opened as it is.
  ASSERT_TRUE(debug_open_log(files));
  EXPECT_EQ(read_all(log), "[init] log created\n");

  files.fail_with = "no handler";
  // The file manager's failure text follows the prefix "Falha ao abrir log: ".
  EXPECT_EQ(debug_open_log(files).error(), "Falha ao abrir log: no handler");
}

TEST_F(LogFile, ConcurrentWritersNeverMixWithinALine) {
  constexpr int THREADS = 8;
  constexpr int LINES = 400;
  std::vector<std::thread> threads;
  for (int t = 0; t < THREADS; ++t) {
    // Each line is "[tN] i " followed by N's letter repeated 300 + 37N times, so any two threads'
    // lines differ in both length and letter.
    threads.emplace_back([t] {
      // Long lines make a torn write visible.
      const std::string body(300 + t * 37, static_cast<char>('a' + t));
      for (int i = 0; i < LINES; ++i)
        (void)append_log_line("[t" + std::to_string(t) + "] " + std::to_string(i) + " " + body);
    });
  }
  for (auto& th : threads) th.join();

  std::istringstream in(read_all(log));
  std::string line;
  std::set<std::string> seen;
  while (std::getline(in, line)) {
    ASSERT_GE(line.size(), 4u);
    // The thread digit sits right after "[t"; this works because THREADS is below 10.
    const int t = line[2] - '0';
    ASSERT_TRUE(t >= 0 && t < THREADS) << line.substr(0, 40);
    const std::string body(300 + t * 37, static_cast<char>('a' + t));
    ASSERT_TRUE(line.ends_with(" " + body)) << line.substr(0, 40);
    // The "[tN] i " prefix is unique per written line, so 3200 distinct prefixes mean every line
    // arrived whole.
    seen.insert(line.substr(0, line.size() - body.size()));
  }
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(THREADS * LINES));
}

}  // namespace
}  // namespace brivanta::shell
