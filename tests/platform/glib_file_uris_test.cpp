// The local paths of the file lists a drop or a file manager's clipboard carries.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/glib_file_uris.h"
#include "testing/wait.h"

namespace brivanta::platform {
namespace {

using namespace std::chrono_literals;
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
      {"copy\nfile://LOCALHOST./tmp/a.txt\nfile://remotehost./etc/passwd",
       {"/tmp/a.txt", "file://remotehost./etc/passwd"}},
      {"copy\nfile://127.0.0.1/etc/passwd\nfile:relative", {"file://127.0.0.1/etc/passwd", "file:relative"}},
      // Anything but a copy or a cut is not a file manager's list.
      {"file:///tmp/a.txt", {}},
      {"move\nfile:///tmp/a.txt", {}},
      {"copy", {}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(local_paths_of_copied_files(c.text), c.paths) << c.text;
}

TEST(DropPathsTest, AFileAddressMayNameThisComputerByItsHostName) {
  const ThisComputer short_named{"estacao-ana", "estacao-ana.financeiro.contoso.com"};
  const ThisComputer qualified{"estacao-ana.financeiro.contoso.com", ""};
  const ThisComputer unknown_domain{"estacao-ana", ""};
  struct Case {
    std::string host;
    bool short_named, qualified, unknown_domain;
  };
  const std::vector<Case> cases = {
      {"", true, true, true},
      {"localhost", true, true, true},
      {"LOCALHOST", true, true, true},
      {"LOCALHOST.", true, true, true},  // a final dot names the same host, as for the host name
      {"localhost.", true, true, true},
      {".", false, false, false},
      {"estacao-ana", true, true, true},
      {"Estacao-ANA", true, true, true},
      {"estacao-ana.financeiro.contoso.com", true, true, false},
      {"ESTACAO-ANA.Financeiro.Contoso.com", true, true, false},
      {"estacao-ana.financeiro.contoso.com.", true, true, false},
      // Other computers, however close their names.
      {"estacao-ana.contoso.com", false, false, false},
      {"estacao-ana.financeiro.contoso.com.evil.example", false, false, false},
      {"estacao", false, false, false},
      {"estacao-ana2", false, false, false},
      {"financeiro.contoso.com", false, false, false},
      {"contoso.com", false, false, false},
      {"127.0.0.1", false, false, false},
      {"remotehost", false, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(names_this_computer(c.host, short_named), c.short_named) << c.host;
    EXPECT_EQ(names_this_computer(c.host, qualified), c.qualified) << c.host;
    EXPECT_EQ(names_this_computer(c.host, unknown_domain), c.unknown_domain) << c.host;
  }
  // A machine named "localhost" (or nothing) gives no further name.
  EXPECT_FALSE(names_this_computer("remotehost", ThisComputer{"localhost", ""}));
  EXPECT_FALSE(names_this_computer("remotehost", ThisComputer{}));

  // In a drop: this computer's files by their paths, another computer's as written.
  EXPECT_EQ(local_paths_of_uri_list("file://estacao-ana/tmp/a.txt\r\n"
                                    "file://ESTACAO-ANA.financeiro.contoso.com/tmp/b%20c.txt\r\n"
                                    "file://estacao-bruno/tmp/c.txt\r\n",
                                    short_named),
            (Paths{"/tmp/a.txt", "/tmp/b c.txt", "file://estacao-bruno/tmp/c.txt"}));
  EXPECT_EQ(
      local_paths_of_copied_files("copy\nfile://estacao-ana/tmp/a.txt\nfile://estacao-bruno/tmp/c.txt", qualified),
      (Paths{"/tmp/a.txt", "file://estacao-bruno/tmp/c.txt"}));
}

TEST(DropPathsTest, ThisComputerGoesByTheSystemsHostName) {
  const ThisComputer self = this_computer();
  ASSERT_FALSE(self.host_name.empty());
  EXPECT_TRUE(names_this_computer(self.host_name, self));
  EXPECT_EQ(local_paths_of_uri_list("file://" + self.host_name + "/tmp/a.txt"), Paths{"/tmp/a.txt"});
}

TEST(DropPathsTest, TheFullNameIsLearnedOffTheCallersThread) {
  // A resolver whose DNS server does not answer until the test lets it.
  std::promise<void> answer;
  std::shared_future<void> answered = answer.get_future().share();
  std::atomic<int> lookups{0};
  std::atomic<bool> looked_up_here{false};
  const auto caller = std::this_thread::get_id();
  const ComputerNames names("estacao-ana", [&, answered](const std::string& host) {
    ++lookups;
    looked_up_here = std::this_thread::get_id() == caller;
    answered.wait();
    return host + ".financeiro.contoso.com";
  });

  // A drop asks for the names meanwhile and is answered with the host name.
  auto dropped = std::async(std::launch::async, [&] {
    return local_paths_of_uri_list(
        "file://estacao-ana/tmp/a.txt\r\nfile://estacao-ana.financeiro.contoso.com/tmp/b.txt\r\n", names.now());
  });
  if (dropped.wait_for(10s) != std::future_status::ready) {
    answer.set_value();
    FAIL() << "the drop waited for the name look-up";
  }
  const ThisComputer before = names.now();
  answer.set_value();
  EXPECT_EQ(dropped.get(), (Paths{"/tmp/a.txt", "file://estacao-ana.financeiro.contoso.com/tmp/b.txt"}));
  EXPECT_EQ(before.host_name, "estacao-ana");
  EXPECT_EQ(before.full_name, "");

  // Once the resolver answers, the fully qualified name names this computer too.
  ASSERT_TRUE(testing::wait_until([&] { return !names.now().full_name.empty(); }));
  EXPECT_EQ(names.now().full_name, "estacao-ana.financeiro.contoso.com");
  EXPECT_EQ(local_paths_of_uri_list("file://ESTACAO-ANA.financeiro.contoso.com/tmp/b.txt\r\n", names.now()),
            Paths{"/tmp/b.txt"});
  EXPECT_EQ(lookups, 1);
  EXPECT_FALSE(looked_up_here);
}

TEST(DropPathsTest, UriListsSkipComments) {
  EXPECT_EQ(local_paths_of_uri_list("# from a file manager\r\nfile:///tmp/a.txt\r\nfile:///tmp/b.txt\r\n"),
            (Paths{"/tmp/a.txt", "/tmp/b.txt"}));
}

}  // namespace
}  // namespace brivanta::platform
