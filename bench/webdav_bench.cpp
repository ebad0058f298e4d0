// The measured side of bench/webdav: the drive's WebDAV server, as the program runs it (the
// program's run time, its Graph client settings), pointed at the fake services with a token,
// one library and the file-picker gate open.
//   brivanta_bench_webdav API_BASE ALT_BASE SLUG DRIVE_ID [DOWNLOAD_BUDGET_BYTES]
// Prints "port P pid N" once the server listens, then serves until standard input closes.
// DOWNLOAD_BUDGET_BYTES replaces the program's budget for the downloads' held bytes.
#include <unistd.h>

#include <cstdio>
#include <future>
#include <string>

#include "net/loopback_server.h"
#include "webdav/server.h"
#include "webdav/state.h"

int main(int argc, char** argv) {
  using namespace brivanta;
  if (argc != 5 && argc != 6) {
    std::fprintf(stderr, "usage: %s API_BASE ALT_BASE SLUG DRIVE_ID [DOWNLOAD_BUDGET_BYTES]\n", argv[0]);
    return 2;
  }
  const std::string api = argv[1], alt = argv[2];
  brivanta::keep_freed_memory_for_reuse();  // as the program does at start
  webdav::WebDavSettings settings;
  settings.graph_base = api + "/v1.0";
  settings.http = webdav::webdav_http_options();
  settings.http.http_allowed_origins = {api, alt};
  settings.log_line = [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); };
  if (argc == 6) settings.download_budget = std::stoull(argv[5]);
  webdav::WebDavState state(std::move(settings));
  state.set_token("fake-access-token");
  state.set_drives({{argv[3], "Documentos", argv[4]}});
  state.picker_active = true;

  Runtime runtime;  // the program's run time: the same numbers of threads
  std::promise<std::shared_ptr<net::LoopbackServer>> started;
  runtime.spawn([&]() -> asio::awaitable<void> {
    auto server = co_await webdav::start_webdav_server(runtime, state, {});
    started.set_value(std::move(server));
  });
  auto server = started.get_future().get();
  if (!server) return 1;
  std::printf("port %u pid %d\n", static_cast<unsigned>(server->port()), static_cast<int>(::getpid()));
  std::fflush(stdout);

  char scratch[256];
  while (::read(STDIN_FILENO, scratch, sizeof scratch) > 0) {
  }
  server->stop();
  runtime.stop();
  return 0;
}
