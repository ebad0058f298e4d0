// Checks the C++ helper against the real fake services: start with one call,
// fresh state per test, scripted faults, and what was sent.

#include "fake_services.h"
#include "testing/wait.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using brivanta::fakes::FakeServices;
using brivanta::fakes::FakeServicesTest;
using brivanta::fakes::http_request;
using nlohmann::json;

// Drive id of the default tenant, used to build item paths; once load_fixture replaces the tenant,
// this drive answers 404.
const std::string kDocs = "b!BCZxLHATl0Sh9UJlc_2oCsNEIi0aJepJk6g54cOgYP5v0t1kFq8wSbJ3XmN4aRyT";

class FakeServicesHelperTest : public FakeServicesTest {
 protected:
  // Sends the bearer header on every call, so a request fails only through a scripted fault or an
  // absent item.
  brivanta::fakes::HttpResponse graph_get(const std::string& path) {
    return http_request("GET", fake().graph_root() + path, {}, {fake().bearer_header()});
  }
};

// The two bases differ in host name as well as port, so a redirect to the second host can be told
// apart from the first.
TEST_F(FakeServicesHelperTest, AddressesUseTwoHostNames) {
  EXPECT_EQ(fake().api_base(), "http://localhost:" + std::to_string(fake().api_port()));
  EXPECT_EQ(fake().alt_base(), "http://127.0.0.1:" + std::to_string(fake().alt_port()));
  EXPECT_NE(fake().api_port(), fake().alt_port());

  auto me = graph_get("/me?$select=mail,userPrincipalName");
  ASSERT_EQ(me.status, 200) << me.error << me.body;
  EXPECT_EQ(me.json().at("mail"), "ana.souza@contoso.com");

  auto content = graph_get("/drives/" + kDocs + "/root:/notas.txt:/content");
  ASSERT_EQ(content.status, 302);
  // rfind with position 0 only tests a match at the start, so a result of 0 means the location
  // begins with alt_base plus "/".
  EXPECT_EQ(content.header("location").rfind(fake().alt_base() + "/", 0), 0u);
}

TEST_F(FakeServicesHelperTest, ResetDiscardsChangesAndLog) {
  auto put = http_request("PUT", fake().graph_root() + "/drives/" + kDocs + "/root:/novo.txt:/content", "conteudo",
                          {fake().bearer_header(), "Content-Type: application/octet-stream"});
  ASSERT_EQ(put.status, 201) << put.body;
  // The size of 8 is the byte length of "conteudo". The log still holds one entry, so reading the
  // item through item() is not recorded as a request.
  EXPECT_EQ(fake().item(kDocs, "/novo.txt").at("content").at("size"), 8);
  EXPECT_EQ(fake().request_log().size(), 1u);

  // After the reset, the uploaded file and the log are gone, and the 404 GET becomes the only
  // entry.
  fake().reset();
  EXPECT_EQ(graph_get("/drives/" + kDocs + "/root:/novo.txt").status, 404);
  EXPECT_EQ(fake().request_log().size(), 1u) << "only the request made after the reset";
}

TEST_F(FakeServicesHelperTest, ScriptedFaultIsAppliedAndLogged) {
  // With times 1 the fault answers once, then requests pass through. The returned id reappears in
  // the "fault" field of the log entry it produced, and unfaulted entries carry null there.
  std::string id = fake().set_fault({{"method", "GET"}, {"path", "/v1.0/me"}, {"status", 503}, {"times", 1}});
  EXPECT_EQ(graph_get("/me").status, 503);
  EXPECT_EQ(graph_get("/me").status, 200);

  json log = fake().request_log();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].at("fault"), id);
  EXPECT_EQ(log[0].at("status"), 503);
  EXPECT_EQ(log[1].at("fault"), nullptr);
  EXPECT_EQ(log[1].at("target"), "/v1.0/me");
  EXPECT_EQ(log[1].at("headers").at("authorization"), "Bearer fake-access-token");
  EXPECT_GT(log[1].at("seq").get<unsigned long long>(), log[0].at("seq").get<unsigned long long>());
  // The log has two entries, and asking from log[0]'s seq returns one, so request_log(seq) answers
  // the entries with a greater seq.
  EXPECT_EQ(fake().request_log(log[0].at("seq").get<unsigned long long>()).size(), 1u);
}

TEST_F(FakeServicesHelperTest, FixtureReplacesTheTenant) {
  // The fixture declares the item by size and seed; the served size is 5000 and the stored content
  // has a 64-character sha256 text.
  fake().load_fixture({{"sites",
                        {{{"name", "Juridico"},
                          {"drives",
                           {{{"id", "b!juridico"},
                             {"name", "Documentos"},
                             {"items", {{{"name", "a.bin"}, {"size", 5000}, {"seed", 9}}}}}}}}}}});
  auto item = graph_get("/drives/b!juridico/root:/a.bin?$select=name,size");
  ASSERT_EQ(item.status, 200) << item.body;
  EXPECT_EQ(item.json().at("size"), 5000);
  EXPECT_EQ(graph_get("/drives/" + kDocs).status, 404);
  EXPECT_EQ(fake().item("b!juridico", "/a.bin").at("content").at("sha256").get<std::string>().size(), 64u);
}

TEST_F(FakeServicesHelperTest, AuthorizationOnTheSecondHostIsAViolation) {
  // The chunk covers all five bytes (0 to 4 of 5), so it completes with 201; sending the bearer
  // header to the uploadUrl is still recorded as the one violation.
  auto session = http_request("POST", fake().graph_root() + "/drives/" + kDocs + "/root:/s.bin:/createUploadSession",
                              R"({"item":{"@microsoft.graph.conflictBehavior":"rename","name":"s.bin"}})",
                              {fake().bearer_header(), "Content-Type: application/json"});
  ASSERT_EQ(session.status, 200) << session.body;
  std::string url = session.json().at("uploadUrl");
  auto chunk = http_request("PUT", url, "12345", {fake().bearer_header(), "Content-Range: bytes 0-4/5"});
  EXPECT_EQ(chunk.status, 201) << chunk.body;
  json violations = fake().violations();
  ASSERT_EQ(violations.size(), 1u);
  EXPECT_EQ(violations[0].at("kind"), "authorization-header-on-preauthenticated-address");
}

TEST(FakeServicesLifetime, InstancesAreIndependentAndStopWithTheObject) {
  // Clears the shared instance first, so that faults left by earlier tests cannot change its
  // answer of 200.
  FakeServices::shared().reset();
  pid_t pid;
  {
    FakeServices own;
    pid = own.pid();
    EXPECT_NE(own.api_port(), FakeServices::shared().api_port());
    // This fault names no method or count, so it holds for every /v1.0/me request on this instance
    // only; the shared one answers 200 even with the same token.
    own.set_fault({{"path", "/v1.0/me"}, {"status", 500}});
    auto here = http_request("GET", own.graph_root() + "/me", {}, {own.bearer_header()});
    auto there = http_request("GET", FakeServices::shared().graph_root() + "/me", {}, {own.bearer_header()});
    EXPECT_EQ(here.status, 500);
    EXPECT_EQ(there.status, 200);
  }
  // Signal 0 checks only that the process exists, so -1 shows the destructor ended the child.
  EXPECT_EQ(kill(pid, 0), -1) << "the child process is gone";
}

// Waits (generously: a hang, not speed) for a server this program started to end.
bool ends(pid_t pid) {
  // With WNOHANG, waitpid returns 0 while the child runs and its pid once it has ended and is
  // reaped; this works only for children of this process.
  return brivanta::testing::wait_until([&] { return waitpid(pid, nullptr, WNOHANG) == pid; }, std::chrono::seconds(60));
}

TEST(FakeServicesPool, ASlotsServerIsTakenInTurnFreshAndLeavesWhenNobodyHoldsIt) {
  // mkdtemp rewrites the X's in place, so the template must be a writable array.
  char name[] = "/tmp/fakes-pool-XXXXXX";
  ASSERT_NE(mkdtemp(name), nullptr);
  const std::string dir = name;
  std::vector<pid_t> servers;
  {
    auto first = FakeServices::from_pool(dir, 1);
    ASSERT_TRUE(first);
    const int first_port = first->api_port();
    const pid_t first_pid = first->pid();
    first->set_fault({{"path", "/v1.0/me"}, {"status", 500}});
    ASSERT_EQ(http_request("GET", first->graph_root() + "/me", {}, {first->bearer_header()}).status, 500);

    // A slot is one program's at a time: the next holder gets another server.
    auto second = FakeServices::from_pool(dir, 1);
    ASSERT_TRUE(second);
    EXPECT_NE(second->api_port(), first_port);
    servers = {first_pid, second->pid()};

    // Given back, the slot's server serves its next holder, without what the last one left.
    first.reset();
    auto again = FakeServices::from_pool(dir, 1);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->api_port(), first_port);
    EXPECT_EQ(again->pid(), first_pid);
    // The 200 shows the fault set by the first holder did not survive the hand-over.
    EXPECT_EQ(http_request("GET", again->graph_root() + "/me", {}, {again->bearer_header()}).status, 200);

    std::vector<std::unique_ptr<FakeServices>> rest;
    // Starts at 2 because two slots are already held; with kPoolSlots of 4, two more are taken
    // here, and one request beyond that returns nullptr.
    for (int i = 2; i < FakeServices::kPoolSlots; ++i) {
      rest.push_back(FakeServices::from_pool(dir, 1));
      ASSERT_TRUE(rest.back());
      servers.push_back(rest.back()->pid());
    }
    EXPECT_EQ(FakeServices::from_pool(dir, 1), nullptr) << "every slot is taken";
  }
  // Every holder is destroyed by now, so each server must end; ends allows each one up to 60
  // seconds.
  for (pid_t pid : servers) EXPECT_TRUE(ends(pid)) << "server " << pid << " stayed with nobody holding it";
  std::filesystem::remove_all(dir);
}

}  // namespace
