#include "webdav/server.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

#include <cctype>

#include "support/text.h"
#include "webdav/dispatch.h"
#include "webdav/mount.h"

namespace brivanta::webdav {

namespace {

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r' || c == '\n';
}

std::vector<std::string_view> split_blank(std::string_view line) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && is_space(line[i])) ++i;
    size_t start = i;
    while (i < line.size() && !is_space(line[i])) ++i;
    if (i > start) out.push_back(line.substr(start, i - start));
  }
  return out;
}

bool is_drive_letter(std::string_view p) {
  return p.size() == 2 && std::isalpha(static_cast<unsigned char>(p[0])) && static_cast<unsigned char>(p[0]) < 0x80 &&
         p[1] == ':';
}

// "\\localhost@{port}\DavWWWRoot\Brivanta" in any letter case.
bool is_own_mapping_path(std::string_view p) {
  const std::string l = ascii_lower(p);
  static constexpr std::string_view PREFIX = "\\\\localhost@";
  static constexpr std::string_view SUFFIX = "\\davwwwroot\\brivanta";
  return l.starts_with(PREFIX) && l.size() > PREFIX.size() + SUFFIX.size() && l.ends_with(SUFFIX);
}

}  // namespace

std::vector<std::string> stale_mapping_targets(std::string_view output) {
  std::vector<std::string> targets;
  size_t start = 0;
  while (start < output.size()) {
    size_t end = output.find('\n', start);
    std::string_view line = output.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    start = end == std::string_view::npos ? output.size() : end + 1;
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (ascii_lower(line).find("localhost@") == std::string::npos) continue;
    const auto pieces = split_blank(line);
    bool own = false;
    for (auto p : pieces) own = own || is_own_mapping_path(p);
    if (!own) continue;
    for (auto p : pieces) {
      if (is_drive_letter(p) || p.starts_with("\\\\")) {
        targets.emplace_back(p);
        break;
      }
    }
  }
  return targets;
}

void remove_stale_webdav_mappings(platform::ProcessRunner& runner) {
  auto listing = runner.run({"net", "use"});
  if (!listing) return;
  for (const auto& target : stale_mapping_targets(listing->standard_output)) {
    (void)runner.run({"net", "use", target, "/delete", "/yes"});
  }
}

std::function<void()> default_stale_mapping_cleanup() {
  // Without such mappings: the place in file dialogs that a run which did not end cleanly left.
  if (!platform::has_net_use_mappings()) return [] { platform::system_file_dialog_places().hide(DRIVE_LABEL); };
  return [] { remove_stale_webdav_mappings(platform::system_process_runner()); };
}

asio::awaitable<std::shared_ptr<net::LoopbackServer>> start_webdav_server(Runtime& runtime, WebDavState& state,
                                                                          std::function<void()> remove_stale_mappings) {
  if (remove_stale_mappings) {
    auto cleanup = [&remove_stale_mappings] {
      try {
        remove_stale_mappings();
      } catch (...) {
      }
    };
    co_await runtime.run_blocking(cleanup);
  }
  net::ServerOptions options;
  // A client that goes away (or resets its HTTP/2 stream) while its answer is still being
  // prepared stops the Graph request behind it at once.
  options.cancel_on_disconnect = true;
  auto server = net::LoopbackServer::bind(
      runtime.executor(), [&state](net::LoopbackRequest r) { return handle_webdav_request(std::move(r), state); },
      std::move(options));
  if (!server) {
    state.log("[webdav] server start failed (non-fatal): WebDAV: failed to bind: " + server.error());
    co_return nullptr;
  }
  state.port.store((*server)->port(), std::memory_order_relaxed);
  asio::co_spawn(
      runtime.executor(),
      [server = *server, &state]() -> asio::awaitable<void> {
        if (auto error = co_await server->run()) state.log("[webdav] server error: " + *error);
      },
      asio::detached);
  co_return *server;
}

}  // namespace brivanta::webdav
