// Shared pieces of the WebDAV tests: a state pointed at the fake services with a settable clock
// and a captured log, a way to run a handler without sockets, the small fixture tenant and an
// xmllint check.
#pragma once
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "fakes/fake_services.h"
#include "platform/process_runner.h"
#include "testing/log_lines.h"
#include "webdav/dispatch.h"
#include "webdav/state.h"

namespace brivanta::webdav::testing {

namespace asio = boost::asio;

inline constexpr uint64_t T0 = 1'750'000'000'000;  // the tests' "now"
inline const std::string DOCS_ID = "b!docs-drive-0001";
inline const std::string SPACE_ID = "b!area-drive-0002";
inline const std::string NOTAS = "Reunião às 10h.\n";  // what the small tenant's notas.txt holds

// A tenant small enough for exact answers: library "Documentos" and library "Área 1".
inline nlohmann::json small_fixture() {
  return {{"tenant",
           {{"id", "4f2b8a31-7c1e-4d5a-9e3b-6a2c1d0e5f47"}, {"host", "contoso.sharepoint.com"}, {"name", "Contoso"}}},
          {"user",
           {{"id", "u1"},
            {"displayName", "Ana Souza"},
            {"mail", "ana@contoso.com"},
            {"userPrincipalName", "ana@contoso.com"}}},
          {"accessTokens", {"fake-access-token"}},
          {"sites",
           {{{"name", "Financeiro"},
             {"path", "/sites/Financeiro"},
             {"drives",
              {{{"id", DOCS_ID},
                {"name", "Documentos"},
                {"items",
                 {{{"name", "Relatório final.XLSX"},
                   {"size", 1234},
                   {"seed", 4},
                   {"lastModifiedDateTime", "2025-11-03T14:07:09Z"}},
                  {{"name", "notas.txt"}, {"content", NOTAS}, {"lastModifiedDateTime", "2024-03-05T10:20:30Z"}},
                  {{"name", "Projeto.Alfa"},
                   {"lastModifiedDateTime", "2024-01-01T00:00:00Z"},
                   {"children",
                    {{{"name", "a&b <c>.pdf"},
                      {"size", 10},
                      {"seed", 1},
                      {"lastModifiedDateTime", "2024-02-29T23:59:59Z"}}}}},
                  {{"name", "LEIAME"}, {"content", "leia"}, {"lastModifiedDateTime", "2023-12-31T08:00:00Z"}},
                  {{"name", "Muitos"},
                   {"children", nlohmann::json::array()},
                   {"generate", {{"count", 700}, {"name", "f-{n:3}.txt"}, {"size", 1}}}}}}},
               {{"id", SPACE_ID}, {"name", "Área 1"}, {"items", nlohmann::json::array()}}}}}}}};
}

inline std::vector<WebDavDrive> small_drives() {
  return {{"documentos", "Documentos", DOCS_ID}, {"area 1", "Área 1", SPACE_ID}};
}

struct Answer {
  unsigned status = 0;
  net::Headers headers;
  std::string body;
  bool streamed = false;
  std::optional<std::string> stream_error;  // the body ended with an error
  const std::string* header(std::string_view name) const {
    for (const auto& [k, v] : headers)
      if (k == name) return &v;
    return nullptr;
  }
  std::vector<std::string> header_names() const {
    std::vector<std::string> out;
    for (const auto& [k, v] : headers) out.push_back(k);
    return out;
  }
};

inline net::LoopbackRequest request(std::string method, std::string target,
                                    net::Headers headers = {{"host", "localhost:1234"}}) {
  net::LoopbackRequest r;
  r.method = std::move(method);
  r.target = std::move(target);
  r.headers = std::move(headers);
  return r;
}

// Runs the handler (and reads a streamed body to its end) on an io_context of its own.
inline Answer call(WebDavState& state, net::LoopbackRequest r) {
  asio::io_context io;
  auto task = [&state, r = std::move(r)]() mutable -> asio::awaitable<Answer> {
    net::LoopbackResponse resp = co_await handle_webdav_request(std::move(r), state);
    Answer a;
    a.status = resp.status;
    a.headers = resp.headers;
    a.body = resp.body;
    if (resp.stream) {
      a.streamed = true;
      for (;;) {
        auto piece = co_await resp.stream->next();
        if (!piece) {
          a.stream_error = piece.error();
          break;
        }
        if (!*piece) break;
        a.body += **piece;
      }
    }
    co_return a;
  };
  auto future = asio::co_spawn(io, task(), asio::use_future);
  io.run();
  return future.get();
}

using brivanta::testing::LogLines;

// A state against the fake services with the clock at T0 and its log captured.
struct StateHarness {
  fakes::FakeServices& fake = fakes::FakeServices::shared();
  std::shared_ptr<std::atomic<uint64_t>> clock = std::make_shared<std::atomic<uint64_t>>(T0);
  std::shared_ptr<LogLines> log = std::make_shared<LogLines>();
  std::unique_ptr<WebDavState> state = make();

  // `adjust` changes the settings before the state is built (shorter time-outs).
  std::unique_ptr<WebDavState> make(const std::function<void(WebDavSettings&)>& adjust = {}) {
    WebDavSettings s;
    s.graph_base = fake.graph_root();
    s.http = webdav_http_options();
    s.http.http_allowed_origins = {fake.api_base(), fake.alt_base()};
    s.clock = [c = clock] { return c->load(); };
    s.log_line = [l = log](const std::string& line) { l->add(line); };
    if (adjust) adjust(s);
    return std::make_unique<WebDavState>(std::move(s));
  }

  void ready(bool gate_open = true) {
    state->set_drives(small_drives());
    state->set_token(std::string(fakes::FakeServices::kAccessToken));
    state->picker_active = gate_open;
  }

  // The Graph requests (paths with query) the fake saw since the last call.
  std::vector<std::string> graph_requests() {
    std::vector<std::string> out;
    for (const auto& e : fake.request_log()) {
      if (e.at("server") == "api" && e.at("target").get<std::string>().starts_with("/v1.0/"))
        out.push_back(e.at("target"));
    }
    fake.clear_log();
    return out;
  }
};

// xmllint's verdict on a document: empty when it is well-formed.
inline std::string xmllint_errors(const std::string& xml) {
  static std::atomic<int> n{0};
  auto path = std::filesystem::temp_directory_path() /
              ("brivanta-webdav-" + std::to_string(::getpid()) + "-" + std::to_string(n++) + ".xml");
  { std::ofstream(path, std::ios::binary) << xml; }
  auto r = platform::system_process_runner().run({"xmllint", "--noout", path.string()});
  std::filesystem::remove(path);
  if (!r) return "xmllint: " + r.error();
  if (r->exit_code != 0) return r->standard_error.empty() ? "xmllint failed" : r->standard_error;
  return {};
}

}  // namespace brivanta::webdav::testing
