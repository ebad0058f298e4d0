/*
 * Drives upload_file_to_sharepoint and upload_file_command against the fake Graph services and
 * checks the requests sent, what lands in the fake drive, and the events the call emits. The
 * fixture records every emitted event under a lock and can run a hook from inside the emitter, so
 * tests can change the file at exact moments such as the start event. Files up to
 * SIMPLE_UPLOAD_MAX_BYTES go in one PUT to the api server. Larger ones open an upload session by
 * POST and send ranged PUTs to the alt server without an authorization header. Local checks, link
 * handling, cloud-only read-through and error texts are fixed case by case.
 */
#include "transfers/upload.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/asio/use_future.hpp>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>

#include "fakes/fake_services.h"
#include "support/fd_io.h"
#include "testing/temp_dir.h"
#include "testing/wait.h"
#include "transfers/fake_cloud_files.h"
#include "transfers/transfer_fixture.h"

namespace brivanta::transfers {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using nlohmann::ordered_json;
using test::sha256_hex;

using fakes::DOCS_DRIVE;

// One emitted event, copied out of the emitter; ordered_json keeps the payload's key order for the
// key checks in steps.
struct Event {
  std::string name;
  ordered_json payload;
};

// One progress event reduced to what changes within a call.
struct Step {
  uint64_t sent;
  uint64_t total;
  uint32_t completed;
  bool done;
  // Set only when the payload carries errorMessage.
  std::optional<std::string> error;
  bool operator==(const Step&) const = default;
};

// Printer so that gtest failure messages show each step as sent/total.
std::ostream& operator<<(std::ostream& os, const Step& s) {
  return os << "{" << s.sent << "/" << s.total << " completed " << s.completed << (s.done ? " done" : "")
            << (s.error ? " error: " + *s.error : "") << "}";
}

class UploadTest : public fakes::FakeServicesTest {
 protected:
  testing::TempDir tmp;
  Runtime runtime{2, 2};
  // Cloud-files probe handed to the services; tests mark paths as cloud-only through it.
  testing::FakeCloudFiles probe;
  std::function<void(const Event&)> on_event;  // runs inside the emitter, after recording

  // Every test ends by requiring that the fake saw no protocol violations.
  void TearDown() override { EXPECT_EQ(fake().violations(), json::array()); }

  // Allows both fake origins, the api server and the alt server that receives chunk PUTs.
  UploadServices services() {
    UploadServices s;
    s.graph_root = fake().graph_root();
    s.http.http_allowed_origins = {fake().api_base(), fake().alt_base()};
    s.cloud_files = &probe;
    return s;
  }

  // A request for a file in the documents drive, under root by default. file_path and local_path
  // both name the file, and tests override either one.
  UploadRequest request(const fs::path& file, std::string parent = "root") {
    UploadRequest r;
    r.token = std::string(fakes::FakeServices::kAccessToken);
    r.file_path = file.string();
    r.local_path = file;
    r.drive_id = DOCS_DRIVE;
    r.parent_id = std::move(parent);
    return r;
  }

  std::expected<UploadResponse, std::string> upload(UploadRequest r, std::optional<UploadServices> s = std::nullopt) {
    // Records under the lock, then runs the hook after the lock is released, so a hook may call
    // events() without deadlocking.
    UploadEmitter emit = [this](std::string_view name, const ordered_json& payload) {
      Event e{std::string(name), payload};
      {
        std::lock_guard lock(mutex_);
        events_.push_back(e);
      }
      if (on_event) on_event(e);
    };
    // Uses a fresh services() when no services are given.
    auto future =
        asio::co_spawn(runtime.executor(), upload_file_to_sharepoint(runtime, emit, std::move(r), s ? *s : services()),
                       asio::use_future);
    return future.get();
  }

  std::vector<Event> events() {
    std::lock_guard lock(mutex_);
    return events_;
  }

  // The progress events of the last calls, after checking the fields that never change.
  std::vector<Step> steps(const std::string& file_name, std::optional<std::string> batch = std::nullopt,
                          uint32_t total_files = 1) {
    std::vector<Step> out;
    // With no batch given, the first event's batch id is adopted and every later event must match
    // it.
    std::optional<std::string> seen_batch = batch;
    for (const Event& e : events()) {
      if (e.name != UPLOAD_PROGRESS_EVENT) continue;
      const auto& p = e.payload;
      EXPECT_EQ(p.at("fileName"), file_name);
      EXPECT_EQ(p.at("totalFiles"), total_files);
      if (!seen_batch) seen_batch = p.at("batchId").get<std::string>();
      EXPECT_EQ(p.at("batchId"), *seen_batch);
      std::vector<std::string> keys;
      for (const auto& [k, v] : p.items()) keys.push_back(k);
      // The payload keys must appear in exactly this order, with errorMessage last and only when
      // present.
      std::vector<std::string> expected = {"batchId",    "fileName",       "sentBytes", "totalBytes",
                                           "totalFiles", "completedFiles", "done"};
      if (p.contains("errorMessage")) expected.push_back("errorMessage");
      EXPECT_EQ(keys, expected);
      out.push_back(
          {p.at("sentBytes").get<uint64_t>(), p.at("totalBytes").get<uint64_t>(),
           p.at("completedFiles").get<uint32_t>(), p.at("done").get<bool>(),
           p.contains("errorMessage") ? std::optional(p.at("errorMessage").get<std::string>()) : std::nullopt});
    }
    return out;
  }

  // A file of `size` bytes with varied content; answers its content.
  std::string make_file(const fs::path& p, uint64_t size) {
    std::string data(size, '\0');
    // A position-dependent byte pattern, so a misplaced or repeated range would change the stored
    // hash.
    for (uint64_t i = 0; i < size; ++i) data[i] = static_cast<char>((i * 131 + i / 4099) & 0xFF);
    std::ofstream(p, std::ios::binary).write(data.data(), static_cast<std::streamsize>(data.size()));
    return data;
  }

  std::optional<json> item(const std::string& path) {
    try {
      // fake().item throws for an unknown path; that becomes nullopt so tests can assert absence.
      return fake().item(DOCS_DRIVE, path);
    } catch (const std::exception&) {
      return std::nullopt;
    }
  }

  // Log entries for one server ("api" or "alt") and one HTTP method, in the order the fake
  // received them.
  json log_of(const std::string& server, const std::string& method) {
    json out = json::array();
    for (const auto& e : fake().request_log()) {
      if (e.at("server") == server && e.at("method") == method) out.push_back(e);
    }
    return out;
  }

  // Id of a folder in the documents drive, used as a parent id.
  std::string folder_id(const std::string& path) { return fake().item(DOCS_DRIVE, path).at("item").at("id"); }

 private:
  std::mutex mutex_;
  std::vector<Event> events_;
};

TEST_F(UploadTest, FourMebibytesGoInOneRequest) {
  const fs::path file = tmp.path() / "quatro.bin";
  // Exactly SIMPLE_UPLOAD_MAX_BYTES still fits the single request; one byte more switches to a
  // session, as a later test shows.
  const std::string data = make_file(file, SIMPLE_UPLOAD_MAX_BYTES);
  auto r = upload(request(file));
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(to_json(*r).dump(), R"({"success":true,"message":"File uploaded successfully"})");

  const json puts = log_of("api", "PUT");
  ASSERT_EQ(puts.size(), 1u);
  // The name is percent-encoded in the path, its dot included as %2E, and the conflict behaviour
  // defaults to rename.
  EXPECT_EQ(puts[0].at("target"),
            "/v1.0/drives/" + DOCS_DRIVE + "/root:/quatro%2Ebin:/content?@microsoft.graph.conflictBehavior=rename");
  EXPECT_EQ(puts[0].at("headers").at("content-type"), "application/octet-stream");
  EXPECT_EQ(puts[0].at("headers").at("content-length"), std::to_string(SIMPLE_UPLOAD_MAX_BYTES));
  EXPECT_EQ(puts[0].at("headers").at("authorization"), "Bearer fake-access-token");
  EXPECT_TRUE(log_of("api", "POST").empty());
  EXPECT_EQ(item("quatro.bin").value().at("content").at("sha256"), sha256_hex(data));

  const uint64_t n = SIMPLE_UPLOAD_MAX_BYTES;
  // Three events: the start with nothing sent, all bytes sent, then completed 1 and done, since
  // the index and total default to 0 and 1.
  EXPECT_EQ(steps("quatro.bin"), (std::vector<Step>{{0, n, 0, false}, {n, n, 0, false}, {n, n, 1, true}}));
}

TEST_F(UploadTest, ATargetNameNamesTheItemInBothWaysOfSending) {
  // The local name holds ':' and '?', and the file is stored only under target_name.
  const fs::path small = tmp.path() / "a:b?.txt";
  const std::string small_data = make_file(small, 10);
  UploadRequest req = request(small);
  req.target_name = "a_b_.txt";
  auto r = upload(req);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(item("a_b_.txt").value().at("content").at("sha256"), sha256_hex(small_data));
  EXPECT_FALSE(item("a:b?.txt"));
  EXPECT_EQ(steps("a_b_.txt"), (std::vector<Step>{{0, 10, 0, false}, {10, 10, 0, false}, {10, 10, 1, true}}));

  const fs::path big = tmp.path() / "dados*.bin";
  const std::string big_data = make_file(big, SIMPLE_UPLOAD_MAX_BYTES + 1);
  UploadRequest session = request(big);
  session.target_name = "dados_.bin";
  ASSERT_TRUE(upload(session));
  // In a session, the target name goes in the JSON body instead of the address.
  EXPECT_EQ(log_of("api", "POST").at(0).at("bodyText"),
            R"({"item":{"@microsoft.graph.conflictBehavior":"rename","name":"dados_.bin"}})");
  EXPECT_EQ(item("dados_.bin").value().at("content").at("sha256"), sha256_hex(big_data));
}

TEST_F(UploadTest, ATargetNameThatIsNoSingleNameIsRefusedBeforeAnyRequest) {
  const fs::path file = tmp.path() / "ok.txt";
  make_file(file, 3);
  for (const std::string& name :
       std::vector<std::string>{"", ".", "..", "pasta/ok.txt", "..\\ok.txt", std::string("a\0b", 3), "\xff.txt"}) {
    UploadRequest req = request(file);
    req.target_name = name;
    auto r = upload(req);
    ASSERT_FALSE(r) << name;
    EXPECT_EQ(r.error(), "Nome de destino inválido para o arquivo: ok.txt");
  }
  // No request reached the fake for any of them.
  EXPECT_TRUE(fake().request_log().empty());
}

TEST_F(UploadTest, EmptyFileIsOneRequestOfNoBytes) {
  const fs::path file = tmp.path() / "vazio.txt";
  make_file(file, 0);
  auto r = upload(request(file));
  ASSERT_TRUE(r) << r.error();
  const json puts = log_of("api", "PUT");
  ASSERT_EQ(puts.size(), 1u);
  // A zero-byte file still takes the single-request path with content-length 0, and it keeps the
  // usual three events.
  EXPECT_EQ(puts[0].at("headers").at("content-length"), "0");
  EXPECT_EQ(item("vazio.txt").value().at("content").at("size"), 0);
  EXPECT_EQ(steps("vazio.txt"), (std::vector<Step>{{0, 0, 0, false}, {0, 0, 0, false}, {0, 0, 1, true}}));
}

TEST_F(UploadTest, OneByteMoreGoesThroughASession) {
  const fs::path file = tmp.path() / "grande.bin";
  const uint64_t n = SIMPLE_UPLOAD_MAX_BYTES + 1;
  const std::string data = make_file(file, n);
  auto r = upload(request(file));
  ASSERT_TRUE(r) << r.error();

  const json posts = log_of("api", "POST");
  ASSERT_EQ(posts.size(), 1u);
  // The session is created at the item path through createUploadSession, with the name and
  // conflict behaviour in the body.
  EXPECT_EQ(posts[0].at("target"), "/v1.0/drives/" + DOCS_DRIVE + "/root:/grande%2Ebin:/createUploadSession");
  EXPECT_EQ(posts[0].at("bodyText"), R"({"item":{"@microsoft.graph.conflictBehavior":"rename","name":"grande.bin"}})");
  EXPECT_EQ(posts[0].at("headers").at("content-type"), "application/json");
  EXPECT_TRUE(log_of("api", "PUT").empty());
  const json chunks = log_of("alt", "PUT");
  ASSERT_EQ(chunks.size(), 1u);
  // The Content-Range end is inclusive, so 4194305 bytes span 0 through 4194304 in one chunk.
  EXPECT_EQ(chunks[0].at("headers").at("content-range"), "bytes 0-4194304/4194305");
  EXPECT_EQ(chunks[0].at("headers").at("content-type"), "application/octet-stream");
  // The chunk PUT goes to the session address and carries no authorization header.
  EXPECT_FALSE(chunks[0].at("headers").contains("authorization"));
  EXPECT_EQ(item("grande.bin").value().at("content").at("sha256"), sha256_hex(data));
  EXPECT_EQ(steps("grande.bin"), (std::vector<Step>{{0, n, 0, false}, {n, n, 0, false}, {n, n, 1, true}}));
}

TEST_F(UploadTest, ChunksOfTenMebibytesWithTheirRangesAndEvents) {
  const fs::path file = tmp.path() / "video.mp4";
  // 25 MiB, so 10 MiB chunks give two full chunks and a 5 MiB remainder.
  const uint64_t n = 26'214'400;
  const std::string data = make_file(file, n);
  // The parent is given by folder id, so the address uses /items/{id}: rather than /root:.
  UploadRequest req = request(file, folder_id("Relatórios"));
  req.batch_id = "lote-7";
  req.total_files = 5;
  req.file_index = 2;
  req.conflict_behavior = "replace";
  auto r = upload(req);
  ASSERT_TRUE(r) << r.error();

  const json posts = log_of("api", "POST");
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].at("target"),
            "/v1.0/drives/" + DOCS_DRIVE + "/items/" + folder_id("Relatórios") + ":/video%2Emp4:/createUploadSession");
  EXPECT_EQ(posts[0].at("bodyText"), R"({"item":{"@microsoft.graph.conflictBehavior":"replace","name":"video.mp4"}})");
  std::vector<std::string> ranges;
  for (const auto& c : log_of("alt", "PUT")) {
    ranges.push_back(c.at("headers").at("content-range"));
    EXPECT_FALSE(c.at("headers").contains("authorization"));
  }
  EXPECT_EQ(ranges, (std::vector<std::string>{"bytes 0-10485759/26214400", "bytes 10485760-20971519/26214400",
                                              "bytes 20971520-26214399/26214400"}));
  EXPECT_EQ(item("Relatórios/video.mp4").value().at("content").at("sha256"), sha256_hex(data));
  // completedFiles stays at the file index 2 while sending, with one progress event per chunk,
  // then becomes 3. done stays false because 3 is below the total of 5.
  EXPECT_EQ(
      steps("video.mp4", "lote-7", 5),
      (std::vector<Step>{
          {0, n, 2, false}, {10'485'760, n, 2, false}, {20'971'520, n, 2, false}, {n, n, 2, false}, {n, n, 3, false}}));
}

TEST_F(UploadTest, BatchCountersAndDefaults) {
  struct Case {
    std::optional<uint32_t> index;
    std::optional<uint32_t> total;
    uint32_t completed;
    bool done;
  };
  // completedFiles ends at index + 1, and done tells whether that reaches the total; missing
  // values default to index 0 and total 1. With 0 of 0, the count 1 exceeds the total and still
  // counts as done.
  const Case cases[] = {
      {std::nullopt, std::nullopt, 1, true},
      {2, 5, 3, false},
      {4, 5, 5, true},
      {7, 5, 8, true},
      {0, 0, 1, true},
      {4294967295u, 1, 0, false},  // wraps in 32 bits
  };
  const fs::path file = tmp.path() / "c.txt";
  make_file(file, 10);
  for (const Case& c : cases) {
    // Clearing the log lets the PUT check below see only this call's request.
    fake().clear_log();
    UploadRequest req = request(file);
    req.file_index = c.index;
    req.total_files = c.total;
    // Events accumulate across the loop, so counts are taken relative to the earlier cases'.
    std::vector<Event> before = events();
    auto r = upload(req);
    ASSERT_TRUE(r) << r.error();
    const std::vector<Event> all = events();
    ASSERT_EQ(all.size(), before.size() + 3);
    const auto& last = all.back().payload;
    EXPECT_EQ(last.at("completedFiles"), c.completed);
    EXPECT_EQ(last.at("done"), c.done);
    // The call's first event still shows the index from before this file.
    EXPECT_EQ(all[before.size()].payload.at("completedFiles"), c.index.value_or(0));
    EXPECT_EQ(last.at("totalFiles"), c.total.value_or(1));
    // Without a batch id every event of the call carries the same stamp "{ms}-{pid}".
    const std::string batch = last.at("batchId");
    EXPECT_TRUE(batch.ends_with("-" + std::to_string(::getpid()))) << batch;
    for (std::size_t i = before.size(); i < all.size(); ++i) EXPECT_EQ(all[i].payload.at("batchId"), batch);
    // The default conflict behaviour is "rename", so a second upload of the same name still lands.
    EXPECT_NE(log_of("api", "PUT").at(0).at("target").get<std::string>().find("conflictBehavior=rename"),
              std::string::npos);
  }
}

TEST_F(UploadTest, NamesAndFolderIdsInTheAddress) {
  struct Case {
    std::string name;
    std::string parent;  // "" for the folder "Relatórios" by id
    std::string conflict;
    std::string target_part;
    std::string stored_as;  // "" when the upload fails
  };
  const std::string folder = folder_id("Relatórios");
  // Spaces and non-ASCII letters are percent-encoded as UTF-8 bytes. The fake does not know the
  // last case's parent id as a folder, so the PUT is sent and answered with 404.
  const Case cases[] = {
      {"a b.txt", "root", "rename", "/root:/a%20b%2Etxt:/content?@microsoft.graph.conflictBehavior=rename", "a b.txt"},
      {"Relatório 1.docx", folder, "fail",
       "/items/" + folder + ":/Relat%C3%B3rio%201%2Edocx:/content?@microsoft.graph.conflictBehavior=fail",
       "Relatórios/Relatório 1.docx"},
      {"Plano2024", "root", "replace", "/root:/Plano2024:/content?@microsoft.graph.conflictBehavior=replace",
       "Plano2024"},
      // "Root" is a folder id like any other.
      {"r.txt", "Root", "rename", "/items/Root:/r%2Etxt:/content?", ""},
  };
  for (const Case& c : cases) {
    fake().clear_log();
    const fs::path file = tmp.path() / c.name;
    make_file(file, 5);
    UploadRequest req = request(file, c.parent);
    req.conflict_behavior = c.conflict;
    auto r = upload(req);
    const json puts = log_of("api", "PUT");
    ASSERT_EQ(puts.size(), 1u) << c.name;
    EXPECT_NE(puts[0].at("target").get<std::string>().find(c.target_part), std::string::npos)
        << puts[0].at("target") << " lacks " << c.target_part;
    if (c.stored_as.empty()) {
      ASSERT_FALSE(r);
      // A failed upload reports the HTTP status followed by Graph's JSON body.
      EXPECT_TRUE(r.error().starts_with("Upload failed [404 Not Found]: {")) << r.error();
    } else {
      ASSERT_TRUE(r) << c.name << ": " << r.error();
      EXPECT_TRUE(item(c.stored_as)) << c.stored_as;
    }
  }
}

TEST_F(UploadTest, NameConflicts) {
  // One request with "fail": the message carries Graph's body and is reported in one event.
  const fs::path small = tmp.path() / "notas.txt";
  make_file(small, 100);
  UploadRequest req = request(small);
  req.conflict_behavior = "fail";
  auto r = upload(req);
  ASSERT_FALSE(r);
  const std::string prefix = "Upload failed [409 Conflict]: ";
  ASSERT_TRUE(r.error().starts_with(prefix)) << r.error();
  // The remainder after the prefix is Graph's error body, parsed here to check its code.
  const json body = json::parse(r.error().substr(prefix.size()));
  EXPECT_EQ(body.at("error").at("code"), "nameAlreadyExists");
  // The failure event repeats the start numbers, with nothing sent, and carries the same text as
  // the returned error.
  EXPECT_EQ(steps("notas.txt"), (std::vector<Step>{{0, 100, 0, false}, {0, 100, 0, false, r.error()}}));

  // "replace" takes the place of the existing item.
  req.conflict_behavior = "replace";
  ASSERT_TRUE(upload(req));
  EXPECT_EQ(item("notas.txt").value().at("content").at("size"), 100);
}

TEST_F(UploadTest, SessionConflictReportsNoEvent) {
  const fs::path big = tmp.path() / "notas.txt";
  make_file(big, SIMPLE_UPLOAD_MAX_BYTES + 1);
  UploadRequest req = request(big);
  req.conflict_behavior = "fail";
  auto r = upload(req);
  ASSERT_FALSE(r);
  // A refused session creation carries its own message prefix together with the status.
  EXPECT_TRUE(r.error().starts_with("Upload session failed [409 Conflict]: {")) << r.error();
  EXPECT_EQ(steps("notas.txt").size(), 1u);  // the start event only
  EXPECT_TRUE(log_of("alt", "PUT").empty());
}

TEST_F(UploadTest, FailuresOfRequestsAndChunks) {
  // One byte over a chunk forces a session with a second chunk.
  const uint64_t two_chunks = UPLOAD_CHUNK_BYTES + 1;
  struct Case {
    const char* label;
    uint64_t size;
    json fault;
    std::string starts_with;
    std::size_t events;  // progress events sent before the failure
  };
  // Each fault matches one request by method, server or path. skip lets that many matching
  // requests through first, and the fake then resets the connection, answers a given status and
  // body, or answers with non-JSON. Only a status failure of the single request adds an error
  // event after the start.
  const Case cases[] = {
      {"single request reset",
       10,
       {{"method", "PUT"}, {"server", "api"}, {"reset", true}},
       "Request connection failed: ",
       1},
      {"session request reset",
       two_chunks,
       {{"method", "POST"}, {"path", "*createUploadSession"}, {"reset", true}},
       "Falha ao iniciar upload (sessão): ",
       1},
      {"session reply without address",
       two_chunks,
       {{"method", "POST"}, {"path", "*createUploadSession"}, {"status", 200}, {"body", json::object()}},
       "Resposta inválida da sessão de upload: missing field `uploadUrl`",
       1},
      {"session reply not JSON",
       two_chunks,
       {{"method", "POST"}, {"path", "*createUploadSession"}, {"nonJson", true}},
       "Resposta inválida da sessão de upload: ",
       1},
      {"second chunk refused",
       two_chunks,
       {{"method", "PUT"}, {"server", "alt"}, {"skip", 1}, {"status", 500}},
       "Upload chunk failed [500 Internal Server Error]: {",
       2},
      {"second chunk reset",
       two_chunks,
       {{"method", "PUT"}, {"server", "alt"}, {"skip", 1}, {"reset", true}},
       "Falha ao enviar chunk: ",
       2},
      {"unknown status",
       10,
       {{"method", "PUT"}, {"server", "api"}, {"status", 599}, {"body", "x"}},
       "Upload failed [599 <unknown status code>]: x",
       2},
  };
  for (const Case& c : cases) {
    fake().reset();
    const std::size_t before = events().size();
    fake().set_fault(c.fault);
    const fs::path file = tmp.path() / "f.bin";
    make_file(file, c.size);
    auto r = upload(request(file));
    ASSERT_FALSE(r) << c.label;
    EXPECT_TRUE(r.error().starts_with(c.starts_with)) << c.label << ": " << r.error();
    // The checks below require that no error text echoes the session address or its tempauth
    // query.
    EXPECT_EQ(r.error().find(fake().alt_base()), std::string::npos) << r.error();  // no upload address in it
    EXPECT_EQ(r.error().find("tempauth"), std::string::npos) << r.error();
    // Events are counted from the number before this case, since the fixture keeps them all.
    EXPECT_EQ(events().size() - before, c.events) << c.label;
  }
}

TEST_F(UploadTest, StalledRequestIsAbortedNotWaitedFor) {
  // Graph stops answering: the stall limit ends the call (no overall limit applies). An empty
  // body keeps the measured speed at zero from the start, so the limit acts after its one second.
  fake().set_fault({{"method", "PUT"}, {"server", "api"}, {"delayMs", 10000}});
  UploadServices s = services();
  // Only the stall limit is shortened; the fake holds its answer for ten seconds.
  s.http.stall_timeout = std::chrono::seconds(1);
  const fs::path file = tmp.path() / "parado.bin";
  make_file(file, 0);
  const auto started = std::chrono::steady_clock::now();
  auto r = upload(request(file), s);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().starts_with("Request connection failed: ")) << r.error();
  // Well under the ten-second delay, so the stall limit is what ended the call.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
}

TEST_F(UploadTest, FileShrinkingDuringTheUpload) {
  const fs::path file = tmp.path() / "encolhe.bin";
  make_file(file, SIMPLE_UPLOAD_MAX_BYTES + 1);
  // The start event comes after the size was read and before the session exists.
  on_event = [&](const Event& e) {
    // The first chunk read then finds 10 bytes where over 4 MiB were expected, and the call fails
    // before any chunk PUT.
    if (e.name == UPLOAD_PROGRESS_EVENT && e.payload.at("sentBytes") == 0) fs::resize_file(file, 10);
  };
  auto r = upload(request(file));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Falha ao ler chunk: unexpected end of file");
  EXPECT_TRUE(log_of("alt", "PUT").empty());
}

TEST_F(UploadTest, LocalChecksComeFirst) {
  fs::create_directories(tmp.path() / "pasta");
  const fs::path fifo = tmp.path() / "fila";
  // A FIFO exists at its path but is not a regular file.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The name byte 0xE9 on its own is not valid UTF-8, so the file exists but its name is refused.
  const fs::path latin1 = tmp.path() / "caf\xE9.txt";
  make_file(latin1, 3);
  const std::string missing = (tmp.path() / "nada.txt").string();
  const std::string folder = (tmp.path() / "pasta").string();
  struct Case {
    std::string path;
    std::string error;
  };
  // Each check fails before any event or request: a missing file (the message echoes the path,
  // embedded NUL included), a folder, a FIFO or device, then a name that is not UTF-8.
  const Case cases[] = {
      {missing,
       "Arquivo não encontrado no caminho fornecido. Certifique-se de que o arquivo esteja disponível localmente: " +
           missing},
      {missing + std::string("\0x", 2),
       "Arquivo não encontrado no caminho fornecido. Certifique-se de que o arquivo esteja disponível localmente: " +
           missing + std::string("\0x", 2)},
      {folder, "Este caminho é uma pasta, não um arquivo: " + folder + ". Use o envio de pasta."},
      {fifo.string(), "Este caminho não é um arquivo comum: " + fifo.string() + ". Envie apenas arquivos comuns."},
      {"/dev/null", "Este caminho não é um arquivo comum: /dev/null. Envie apenas arquivos comuns."},
      {latin1.string(), "Invalid filename"},
  };
  for (const Case& c : cases) {
    // request(tmp.path()) only supplies the other fields; both paths are overridden next.
    UploadRequest req = request(tmp.path());
    req.file_path = c.path;
    req.local_path = c.path;
    auto r = upload(req);
    ASSERT_FALSE(r) << c.path;
    EXPECT_EQ(r.error(), c.error);
  }
  EXPECT_TRUE(events().empty());
  EXPECT_TRUE(fake().request_log().empty());
}

// The file is opened once, before anything is sent, and read through that descriptor alone: a
// link put in its place afterwards (here as the start event goes out, before the one request or
// the session's) is never read, whichever way the file is sent.
TEST_F(UploadTest, ALinkSwappedInAfterTheOpenIsNeverRead) {
  // Longer than each file and unlike it from its first byte.
  const fs::path secret = tmp.path() / "id_rsa";
  std::ofstream(secret, std::ios::binary) << std::string(SIMPLE_UPLOAD_MAX_BYTES + 50, 'K');
  for (const uint64_t size : {uint64_t{100}, SIMPLE_UPLOAD_MAX_BYTES + 1}) {
    const fs::path file = tmp.path() / ("doc-" + std::to_string(size) + ".bin");
    const std::string data = make_file(file, size);
    on_event = [&](const Event& e) {
      // Swaps only once per upload: the file is moved aside and a link to the secret file is put
      // at its path.
      if (e.name == UPLOAD_PROGRESS_EVENT && e.payload.at("sentBytes") == 0 && !fs::is_symlink(file)) {
        fs::rename(file, tmp.path() / "antes.bin");
        fs::create_symlink(secret, file);
      }
    };
    auto r = upload(request(file));
    // Cleared right after the call, so the hook holding references to this turn's file is never
    // run again.
    on_event = nullptr;
    ASSERT_TRUE(r) << size << ": " << r.error();
    EXPECT_TRUE(fs::is_symlink(file));
    // The stored hash matches the original data, so the bytes came from the descriptor opened
    // before the swap.
    EXPECT_EQ(item(file.filename().string()).value().at("content").at("sha256"), sha256_hex(data)) << size;
  }
}

// What is opened is the path the grant recorded, following no link: a link put there, or in
// place of a folder above it, between the check and the open fails the call with the open's
// text, before any event or request.
TEST_F(UploadTest, ALinkMetAtTheOpenIsRefused) {
  std::ofstream(tmp.path() / "id_rsa") << "key";
  // Two swaps after the check: the file itself replaced by a link, or its whole folder replaced by
  // a link to a folder holding a copy of the secret.
  const std::function<void(const fs::path& folder)> swaps[] = {
      [&](const fs::path& folder) {
        fs::rename(folder / "doc.txt", folder / "antes.txt");
        fs::create_symlink(tmp.path() / "id_rsa", folder / "doc.txt");
      },
      [&](const fs::path& folder) {
        const fs::path other = folder.string() + "-outra";
        fs::create_directories(other);
        fs::copy_file(tmp.path() / "id_rsa", other / "doc.txt");
        fs::rename(folder, folder.string() + "-antes");
        fs::create_directory_symlink(other, folder);
      },
  };
  int n = 0;
  for (const auto& swap : swaps) {
    const fs::path folder = tmp.path() / ("pasta" + std::to_string(n++));
    fs::create_directories(folder);
    const fs::path file = folder / "doc.txt";
    make_file(file, 10);
    PagePaths paths;
    paths.set_home(tmp.path() / "casa");
    // Granting the folder lets check_read accept the file inside it and return the path to open.
    ASSERT_TRUE(paths.grant_dropped(folder.string()));
    auto local = paths.check_read(file.string());
    ASSERT_TRUE(local) << local.error();
    swap(folder);
    UploadRequest req = request(file);
    req.local_path = *local;
    auto r = upload(req);
    ASSERT_FALSE(r) << file;
    // Both swaps end in the open failing with ELOOP's text, so no link is followed, whether at the
    // file or above it.
    EXPECT_EQ(r.error(), "Falha ao abrir arquivo: Too many levels of symbolic links");
  }
  EXPECT_TRUE(events().empty());
  EXPECT_TRUE(fake().request_log().empty());
}

// The command as the page reaches it: the links of what the user dropped were resolved when it
// was granted, so a dropped file that is itself a link is sent with the bytes it led to then,
// even once the link leads elsewhere; a link met below a dropped folder is not followed.
TEST_F(UploadTest, TheCommandOpensWhatTheGrantRecorded) {
  std::ofstream(tmp.path() / "id_rsa") << "key";
  const std::string data = make_file(tmp.path() / "real.txt", 20);
  const fs::path link = tmp.path() / "atalho.txt";
  fs::create_symlink(tmp.path() / "real.txt", link);
  fs::create_directories(tmp.path() / "pasta");
  fs::create_symlink(tmp.path() / "id_rsa", tmp.path() / "pasta" / "chave");
  PagePaths paths;
  paths.set_home(tmp.path() / "casa");
  ASSERT_TRUE(paths.grant_dropped(link.string()));
  ASSERT_TRUE(paths.grant_dropped((tmp.path() / "pasta").string()));
  auto command = [&](const fs::path& file) {
    UploadRequest req = request(file);
    // Cleared so that the opened path has to come from the command's use of paths.
    req.local_path.clear();
    // replace lets the second send of atalho.txt land on the same item, so its hash can be
    // compared again.
    req.conflict_behavior = "replace";
    // Runs the command with a null emitter.
    return asio::co_spawn(runtime.executor(), upload_file_command(runtime, paths, nullptr, std::move(req), services()),
                          asio::use_future)
        .get();
  };

  auto sent = command(link);
  ASSERT_TRUE(sent) << sent.error();
  EXPECT_EQ(item("atalho.txt").value().at("content").at("sha256"), sha256_hex(data));

  fs::remove(link);
  fs::create_symlink(tmp.path() / "id_rsa", link);
  // With the link now aimed at the secret file, the bytes sent are still real.txt's.
  sent = command(link);
  ASSERT_TRUE(sent) << sent.error();
  EXPECT_EQ(item("atalho.txt").value().at("content").at("sha256"), sha256_hex(data));

  // A link inside the granted folder is refused at the open, and nothing is stored.
  auto refused = command(tmp.path() / "pasta" / "chave");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Falha ao abrir arquivo: Too many levels of symbolic links");
  EXPECT_FALSE(item("chave"));
}

TEST_F(UploadTest, CloudOnlyFilesAreReadThroughFirst) {
  const fs::path file = tmp.path() / "nuvem.pdf";
  const std::string data = make_file(file, 2000);
  // Marks the file as cloud-only in the probe, so the upload reads it through first.
  probe.set(file.string(), true);
  std::vector<std::string> read_paths;
  UploadServices s = services();
  // Wraps the real read-through and records, through /proc/self/fd, which file each descriptor
  // refers to.
  s.read_through = [&](int fd, const std::atomic<bool>& stop) {
    read_paths.push_back(std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd)).string());
    return read_file_through(fd, stop);
  };
  UploadRequest req = request(file);
  req.batch_id = "lote";
  auto r = upload(req, s);
  ASSERT_TRUE(r) << r.error();
  // One read-through, on the descriptor of the file itself.
  EXPECT_EQ(read_paths, (std::vector<std::string>{file.string()}));
  const auto all = events();
  // One hydration event plus the three progress events of a single request.
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(all[0].name, ONEDRIVE_HYDRATING_EVENT);
  EXPECT_EQ(all[0].payload.dump().find(R"({"fileName":"nuvem.pdf","batchId":")"), 0u);
  EXPECT_NE(all[0].payload.at("batchId"), "lote");  // a stamp of its own
  EXPECT_TRUE(all[0].payload.at("batchId").get<std::string>().ends_with("-" + std::to_string(::getpid())));
  // The progress events keep the request's batch id, while the hydration event does not.
  EXPECT_EQ(steps("nuvem.pdf", "lote").size(), 3u);
  EXPECT_EQ(item("nuvem.pdf").value().at("content").at("sha256"), sha256_hex(data));

  // A local file is sent without a read-through.
  read_paths.clear();
  probe.set(file.string(), false);
  ASSERT_TRUE(upload(req, s));
  EXPECT_TRUE(read_paths.empty());
}

TEST_F(UploadTest, CloudOnlyReadFailures) {
  const fs::path file = tmp.path() / "nuvem.pdf";
  make_file(file, 10);
  // Every path not set explicitly now counts as cloud-only, the Latin-1 file below included.
  probe.fallback = true;

  UploadServices failing = services();
  failing.read_through = [](int, const std::atomic<bool>&) -> std::expected<void, std::string> {
    return std::unexpected(std::string("Input/output error"));
  };
  auto r = upload(request(file), failing);
  ASSERT_FALSE(r);
  // The read-through's own error text is kept in parentheses, and only the hydration event was
  // sent.
  EXPECT_EQ(r.error(),
            "Falha ao baixar arquivo do OneDrive. Verifique sua conexão e tente novamente. (Input/output error)");
  ASSERT_EQ(events().size(), 1u);
  EXPECT_EQ(events()[0].name, ONEDRIVE_HYDRATING_EVENT);

  // A read that does not finish in time: the call gives up and tells the read to stop.
  auto stopped = std::make_shared<std::atomic<bool>>(false);
  UploadServices slow = services();
  slow.hydration_timeout = std::chrono::milliseconds(50);
  slow.read_through = [stopped](int, const std::atomic<bool>& stop) -> std::expected<void, std::string> {
    // Blocks until the upload sets stop or five seconds pass, and records whether stop was seen.
    stopped->store(testing::wait_until([&] { return stop.load(); }, std::chrono::seconds(5)));
    return {};
  };
  const auto started = std::chrono::steady_clock::now();
  r = upload(request(file), slow);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(),
            "O arquivo está armazenado apenas na nuvem (OneDrive) e não foi possível baixá-lo a tempo. Verifique sua "
            "conexão e tente novamente.");
  // The 50 ms hydration limit ended the call, not the read's five-second wait.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
  // The stop flag reaches the still-running read after the call has returned.
  EXPECT_TRUE(testing::wait_until([&] { return stopped->load(); }));
  // A hydration timeout sends no request.
  EXPECT_TRUE(fake().request_log().empty());

  // Without a usable name the hydration event carries the path as given.
  const fs::path latin1 = tmp.path() / "caf\xE9.pdf";
  make_file(latin1, 3);
  r = upload(request(latin1));
  EXPECT_EQ(r.error(), "Invalid filename");
  EXPECT_EQ(events().back().name, ONEDRIVE_HYDRATING_EVENT);
  EXPECT_EQ(events().back().payload.at("fileName").get<std::string>().size(), latin1.string().size());
}

TEST(ReadThrough, ReadsToTheEndOrStopsOrFails) {
  testing::TempDir tmp;
  const fs::path file = tmp.path() / "x.bin";
  // A little over 3 MiB of data, so the read has more than one small buffer to get through.
  std::ofstream(file, std::ios::binary) << std::string(3 * 1024 * 1024 + 5, 'a');
  const Fd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  ASSERT_GE(fd.get(), 0);
  std::atomic<bool> stop{false};
  // A full read of a regular file succeeds.
  EXPECT_TRUE(read_file_through(fd.get(), stop));
  // The file is read from its start without moving its offset: the upload reads it afterwards.
  EXPECT_EQ(::lseek(fd.get(), 0, SEEK_CUR), 0);
  stop = true;
  // With stop already set, the call still returns success.
  EXPECT_TRUE(read_file_through(fd.get(), stop));
  stop = false;
  // A bad descriptor gives the text of strerror(EBADF).
  EXPECT_EQ(read_file_through(-1, stop).error(), "Bad file descriptor");
  // Reading a process's memory from offset 0 fails with an I/O error.
  const Fd mem(::open("/proc/self/mem", O_RDONLY | O_CLOEXEC));
  auto failed = read_file_through(mem.get(), stop);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "Input/output error");
}

}  // namespace
}  // namespace brivanta::transfers
