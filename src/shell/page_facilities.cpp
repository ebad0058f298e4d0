#include "shell/page_facilities.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <boost/asio/post.hpp>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "brivanta/build_config.h"
#include "net/http_client.h"
#include "platform/file_manager.h"
#include "platform/file_open.h"
#include "platform/installer.h"
#include "shell/command_args.h"
#include "shell/updater_http.h"
#include "support/base64.h"
#include "support/fd_io.h"
#include "support/folders.h"
#include "transfers/page_paths.h"

namespace brivanta::shell {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr size_t MAX_HTTP_BODY = 64 * 1024 * 1024;

// Runs `work` on the blocking pool and replies from there.
void on_blocking(platform::AppHandle& app, CommandReply reply, std::function<CommandResult()> work) {
  asio::post(app.runtime().blocking(), [reply = std::move(reply), work = std::move(work)] {
    try {
      reply(work());
    } catch (const std::exception& e) {
      reply(std::unexpected(std::string(e.what())));
    }
  });
}

CommandResult file_operation(const PageServices& s, const std::string& op, const json& args) {
  const std::string requested = text_arg(args, "path");
  auto path = s.policy.resolve_file(requested);
  if (!path) return std::unexpected("path not allowed by the file-access scope: " + requested);
  std::error_code ec;
  if (op == "exists") return json(fs::exists(*path, ec));
  if (op == "read_text_file" || op == "read_file") {
    // The path was made canonical when it was checked: opened without following a link, so a
    // link put in its place since cannot lead the read outside the limits.
    auto file = platform::open_without_links(*path, O_RDONLY | O_NOCTTY | O_NONBLOCK);
    if (!file) return std::unexpected("failed to open " + requested + ": " + errno_text(file.error()));
    struct stat info {};
    if (::fstat(file->get(), &info) != 0 || !S_ISREG(info.st_mode))
      return std::unexpected("failed to open " + requested + ": not a regular file");
    auto read = read_all(file->get());
    if (!read) return std::unexpected("failed to read " + requested + ": " + errno_text(read.error()));
    std::string data = std::move(*read);
    if (op == "read_text_file") return json(data);
    return json(base64_encode(data));
  }
  if (op == "write_text_file" || op == "write_file") {
    std::string data;
    if (op == "write_text_file") {
      auto it = args.find("contents");
      if (it == args.end() || !it->is_string()) return std::unexpected(std::string("invalid contents"));
      data = it->get<std::string>();
    } else {
      auto bytes = base64_decode(text_arg(args, "base64"));
      if (!bytes) return std::unexpected(std::string("invalid base64 contents"));
      data.assign(bytes->begin(), bytes->end());
    }
    if (auto ok = write_file_atomically(*path, data); !ok) return std::unexpected(ok.error());
    return json(nullptr);
  }
  if (op == "mkdir") {
    auto recursive = args.find("recursive");
    bool ok = recursive != args.end() && recursive->is_boolean() && recursive->get<bool>()
                  ? (fs::create_directories(*path, ec), !ec)
                  : fs::create_directory(*path, ec);
    if (ec || (!ok && !fs::is_directory(*path))) {
      return std::unexpected("failed to create " + requested + ": " + (ec ? ec.message() : "exists"));
    }
    return json(nullptr);
  }
  if (op == "remove") {
    fs::remove(*path, ec);
    if (ec) return std::unexpected("failed to remove " + requested + ": " + ec.message());
    return json(nullptr);
  }
  return std::unexpected("unknown file operation: " + op);
}

CommandResult known_folder(const PageServices& s, const std::string& which) {
  std::optional<fs::path> p;
  if (which == "app_data_dir")
    p = s.app_data_dir;
  else if (which == "app_local_data_dir")
    p = s.app_local_data_dir;
  else if (which == "download_dir")
    p = brivanta::user_folder(brivanta::UserFolder::Downloads);
  else if (which == "desktop_dir")
    p = brivanta::user_folder(brivanta::UserFolder::Desktop);
  else if (which == "document_dir")
    p = brivanta::user_folder(brivanta::UserFolder::Documents);
  else if (which == "picture_dir")
    p = brivanta::user_folder(brivanta::UserFolder::Pictures);
  else
    return std::unexpected("unknown folder: " + which);
  if (!p || p->empty()) return std::unexpected("unknown folder: " + which);
  return json(p->string());
}

// One HTTP exchange of the page, over the program's client: each redirect hop must pass the
// page's HTTP limit again, and the page's headers (its bearer among them) stay with the first origin.
CommandResult http_fetch(const PageServices& s, const json& args) {
  net::HttpRequest request;
  request.url = text_arg(args, "url");
  request.method = text_arg(args, "method");
  if (request.method.empty()) request.method = "GET";
  if (!s.policy.allows_http(request.url)) return std::unexpected("url not allowed by the HTTP scope: " + request.url);
  if (auto b = text_arg(args, "bodyBase64"); !b.empty()) {
    auto bytes = base64_decode(b);
    if (!bytes) return std::unexpected(std::string("invalid base64 body"));
    request.body.assign(bytes->begin(), bytes->end());
  }
  if (auto h = args.find("headers"); h != args.end() && h->is_object()) {
    for (const auto& [k, v] : h->items()) {
      if (!v.is_string() || k.find_first_of("\r\n:") != std::string::npos) continue;
      std::string value = v.get<std::string>();
      if (value.find_first_of("\r\n") != std::string::npos) continue;
      request.headers.emplace_back(k, std::move(value));
    }
  }
  net::HttpClientOptions options = net::default_http_options();
  options.http_allowed_origins = s.policy.http_allowed_origins();
  options.max_body_bytes = MAX_HTTP_BODY;
  options.total_timeout = std::chrono::seconds{300};
  options.allow_url = [&s](std::string_view url) { return s.policy.allows_http(url); };
  auto response = net::HttpClient(std::move(options)).perform(request);
  if (!response) {
    if (response.error() == "redirect to an address that is not allowed")
      return std::unexpected("redirect not allowed by the HTTP scope: " + request.url);
    return std::unexpected("request failed: " + response.error());
  }
  json headers = json::object();
  for (const auto& [k, v] : response->headers) headers[k] = v;
  return json{{"status", response->status}, {"headers", headers}, {"bodyBase64", base64_encode(response->body)}};
}

}  // namespace

std::expected<void, std::string> write_file_atomically(const fs::path& target, std::string_view bytes) {
  if (auto written = replace_file(target, bytes); !written)
    return std::unexpected("failed to write " + target.string() + ": " + errno_text(written.error()));
  return {};
}

std::shared_ptr<PageServices> default_page_services(platform::AppHandle& app, transfers::PagePaths& page_paths) {
  auto s =
      std::make_shared<PageServices>(PageServices{default_page_policy(), nullptr, nullptr, nullptr, nullptr, {}, {}});
  // The commands that take a local path from the page accept what these limits allow.
  page_paths.set_limits([policy = s->policy](const fs::path& p) { return policy.allows_file(p); });
  const std::string id(build::APP_ID);
  if (auto roaming = brivanta::roaming_app_data_dir()) s->app_data_dir = *roaming / id;
  if (auto local = brivanta::local_app_data_dir()) s->app_local_data_dir = *local / id;
  s->file_manager = &platform::system_file_manager();
  if (auto exe = platform::running_executable(); exe && !build::UPDATE_PUBKEY.empty()) {
    s->update_transport = make_curl_update_transport(default_update_http_options());
    s->installer = platform::make_installer(*exe);
    s->updater = std::make_unique<Updater>(default_updater_config(), *s->update_transport, *s->installer,
                                           [&app](std::string_view status, std::string_view error) {
                                             nlohmann::json payload{{"status", std::string(status)}};
                                             if (!error.empty()) payload["error"] = std::string(error);
                                             app.emit("brivanta://updater-status", "main", payload);
                                           });
  }
  return s;
}

void register_page_facilities(FacilityRoutes& routes, std::shared_ptr<PageServices> services) {
  routes.emplace_back("fs.", [services](platform::AppHandle& app, platform::Window&, const std::string& name,
                                        const json& args, CommandReply reply) {
    on_blocking(app, std::move(reply),
                [services, op = name.substr(3), args] { return file_operation(*services, op, args); });
  });
  routes.emplace_back("path.", [services](platform::AppHandle&, platform::Window&, const std::string& name, const json&,
                                          CommandReply reply) { reply(known_folder(*services, name.substr(5))); });
  routes.emplace_back("http.fetch", [services](platform::AppHandle& app, platform::Window&, const std::string&,
                                               const json& args, CommandReply reply) {
    on_blocking(app, std::move(reply), [services, args] { return http_fetch(*services, args); });
  });
  routes.emplace_back("shell.open", [services](platform::AppHandle&, platform::Window&, const std::string&,
                                               const json& args, CommandReply reply) {
    std::string target = text_arg(args, "target");
    if (!PagePolicy::allows_open(target))
      return reply(std::unexpected("target not allowed by the shell-open scope: " + target));
    if (!services->file_manager) return reply(std::unexpected(std::string("no desktop to open with")));
    auto ok = services->file_manager->open_uri(target);
    reply(ok ? CommandResult(json(nullptr)) : CommandResult(std::unexpected(ok.error())));
  });
  routes.emplace_back("updater.", [services](platform::AppHandle& app, platform::Window&, const std::string& name,
                                             const json&, CommandReply reply) {
    if (!services->updater) return reply(std::unexpected(std::string("updates are not available in this build")));
    if (name == "updater.check") {
      on_blocking(app, std::move(reply), [services]() -> CommandResult {
        auto r = services->updater->check();
        if (!r) return std::unexpected(r.error());
        json out{{"available", r->available}};
        if (r->available) {
          out["version"] = r->version;
          out["notes"] = r->notes;
          out["pubDate"] = r->pub_date;
        }
        return out;
      });
    } else if (name == "updater.install") {
      on_blocking(app, std::move(reply), [services]() -> CommandResult {
        if (auto r = services->updater->install(); !r) return std::unexpected(r.error());
        return json(nullptr);
      });
    } else {
      reply(std::unexpected("unknown shell facility: " + name));
    }
  });
}

}  // namespace brivanta::shell
