// The measured side of bench/servers for the Office IPC endpoint: the endpoint as the program
// starts it (its limits, its handler, its token), on the program's run time, with no window or
// page behind it (a save request would wait for none; the figures use other requests).
//   brivanta_bench_ipc
// Prints "port P token T pid N" once the endpoint listens, then serves until standard input closes.
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <string>

#include "office/ipc_endpoint.h"
#include "shell/fake_app.h"

int main() {
  using namespace brivanta;
  namespace fs = std::filesystem;
  brivanta::keep_freed_memory_for_reuse();  // as the program does at start
  char folder_template[] = "/tmp/brivanta-bench-ipc-XXXXXX";
  const char* folder = ::mkdtemp(folder_template);
  if (!folder) return 1;
  const fs::path endpoint_file = fs::path(folder) / "Brivanta" / "ipc.json";

  webdav::WebDavState webdav_state;
  office::OfficeSaves saves;
  testing::FakeApp app(2, 4);  // the program's run time (support/runtime.h): the same numbers of threads
  auto settings = office::default_ipc_settings(webdav_state, saves);
  settings.endpoint_file = [endpoint_file] { return std::optional<fs::path>(endpoint_file); };

  std::promise<std::shared_ptr<net::LoopbackServer>> started;
  app.runtime().spawn([&]() -> asio::awaitable<void> {
    auto server = co_await office::start_ipc_server(app, settings);
    started.set_value(std::move(server));
  });
  auto server = started.get_future().get();
  if (!server) return 1;
  std::ifstream in(endpoint_file);
  std::stringstream text;
  text << in.rdbuf();
  const auto info = nlohmann::json::parse(text.str());
  std::printf("port %u token %s pid %d\n", static_cast<unsigned>(server->port()),
              info.at("token").get<std::string>().c_str(), static_cast<int>(::getpid()));
  std::fflush(stdout);

  char scratch[256];
  while (::read(STDIN_FILENO, scratch, sizeof scratch) > 0) {
  }
  server->stop().wait();
  std::error_code ec;
  fs::remove_all(folder, ec);
  return 0;
}
