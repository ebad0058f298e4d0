#include "office/office_upload.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "net/http_status.h"
#include "office/ipc_text.h"
#include "support/fd_io.h"
#include "support/json_text.h"
#include "support/text.h"
#include "webdav/drive_lookup.h"
#include "webdav/graph.h"

namespace brivanta::office {

namespace {

namespace asio = boost::asio;

bool dot_segment(std::string_view segment) {
  return segment == "." || segment == "..";
}

}  // namespace

std::string office_relative_path(std::string_view folder, std::string_view file_name) {
  while (!folder.empty() && folder.front() == '/') folder.remove_prefix(1);
  while (!folder.empty() && folder.back() == '/') folder.remove_suffix(1);
  if (folder.empty()) return std::string(file_name);
  std::string out(folder);
  out += '/';
  out += file_name;
  return out;
}

bool office_path_allowed(std::string_view relative) {
  if (relative.empty() || relative.back() == '/' || relative.back() == '\\') return false;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= relative.size(); ++i) {
    if (i == relative.size() || relative[i] == '/' || relative[i] == '\\') {
      if (dot_segment(relative.substr(start, i - start))) return false;
      start = i + 1;
    }
  }
  return true;
}

std::expected<TempFile, std::string> open_temp_file(const std::string& path) {
  auto fail = [](int error) { return std::unexpected("temp: " + std::string(std::strerror(error))); };
  if (path.empty()) return fail(ENOENT);
  // A decoded field may hold a NUL, after which the system would read another path.
  if (path.find('\0') != std::string::npos) return fail(EINVAL);
  // Not blocking on open: a pipe named here must not hold the task.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return fail(errno);
  TempFile file{std::make_shared<const Fd>(fd), 0};
  struct stat st {};
  if (::fstat(fd, &st) != 0) return fail(errno);
  if (S_ISDIR(st.st_mode)) return fail(EISDIR);
  if (!S_ISREG(st.st_mode)) return std::unexpected(std::string("temp: not a regular file"));
  file.size = static_cast<uint64_t>(st.st_size);
  return file;
}

void stream_temp_file(net::HttpRequest& request, const TempFile& file) {
  request.body.clear();
  request.body_size = file.size;
  request.body_source = [descriptor = file.descriptor, size = file.size, at = uint64_t{0}](
                            char* buffer, size_t capacity) mutable -> net::BodyPiece {
    if (at >= size) return size_t{0};
    const size_t want = static_cast<size_t>(std::min<uint64_t>(capacity, size - at));
    for (;;) {
      const ssize_t n = ::pread(descriptor->get(), buffer, want, static_cast<off_t>(at));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return std::unexpected(errno_text(errno));
      // A file that shrank since it was opened ends early; the client fails the request then.
      at += static_cast<uint64_t>(n);
      return static_cast<size_t>(n);
    }
  };
}

asio::awaitable<std::expected<void, std::string>> graph_upload(const webdav::WebDavState& state, std::string slug,
                                                               std::string folder, std::string file_name,
                                                               TempFile file) {
  auto drive = webdav::resolve_drive_id(state, slug);
  if (!drive) co_return std::unexpected("biblioteca '" + slug + "' não encontrada");
  std::string token = state.token();
  if (token.empty()) co_return std::unexpected(std::string("sem token do Graph"));
  const std::string relative = office_relative_path(folder, file_name);
  if (!office_path_allowed(relative)) co_return std::unexpected(std::string("caminho inválido"));

  net::HttpRequest request;
  request.method = "PUT";
  request.url =
      state.graph_base() + "/drives/" + *drive + "/root:/" + webdav::encode_graph_path(relative) + ":/content";
  // The client sends the bearer to Graph's own origin only, and "Content-Length" from the size.
  request.bearer = std::move(token);
  request.headers = {{"Content-Type", "application/octet-stream"}};
  stream_temp_file(request, file);
  // A document of any size: the time-out counts the wait for the answer, not the sending, which
  // the stall rule bounds.
  request.deadline = net::HttpRequest::Deadline::ExceptStreamedBodies;
  auto sent = webdav::graph_perform(state, std::move(request));
  auto response = co_await std::move(sent);
  if (!response) co_return std::unexpected("rede: " + response.error());
  if (!response->ok()) co_return std::unexpected("upstream " + net::status_text(response->status));
  co_return std::expected<void, std::string>{};
}

asio::awaitable<std::optional<std::string>> graph_web_url(const webdav::WebDavState& state, std::string slug,
                                                          std::string folder, std::string file_name) {
  auto drive = webdav::resolve_drive_id(state, slug);
  if (!drive) co_return std::nullopt;
  std::string token = state.token();
  if (token.empty()) co_return std::nullopt;
  const std::string relative = office_relative_path(folder, file_name);

  net::HttpRequest request;
  request.url = state.graph_base() + "/drives/" + *drive + "/root?$select=webUrl";
  request.bearer = std::move(token);
  auto sent = webdav::graph_perform(state, std::move(request));
  auto response = co_await std::move(sent);
  if (!response || !response->ok() || !is_valid_utf8(response->body)) co_return std::nullopt;

  const std::string_view text = response->body;
  static constexpr std::string_view KEY = "\"webUrl\"";
  const std::size_t key = text.find(KEY);
  if (key == std::string_view::npos) co_return std::nullopt;
  std::size_t at = skip_white_space(text, key + KEY.size());
  if (at >= text.size() || text[at] != ':') co_return std::nullopt;
  at = skip_white_space(text, at + 1);
  if (at >= text.size() || text[at] != '"') co_return std::nullopt;
  const std::string_view rest = text.substr(at + 1);
  const std::size_t close = rest.find('"');
  if (close == std::string_view::npos) co_return std::nullopt;
  auto root = webdav::slice_web_url_value(rest, close);
  if (!root) co_return std::nullopt;
  while (!root->empty() && root->back() == '/') root->pop_back();
  std::string address = *root + "/" + webdav::encode_graph_path(relative);
  co_return address;
}

asio::awaitable<std::string> handle_office_upload(std::string body, const webdav::WebDavState& state) {
  const RequestFields fields(body);
  std::string temp_path = fields.get("tempPath");
  std::string slug = fields.get("slug");
  std::string folder = fields.get("folder");
  std::string file_name = fields.get("fileName");

  auto file = open_temp_file(temp_path);
  if (!file) co_return upload_failure_reply(file.error());
  auto upload = graph_upload(state, slug, folder, file_name, std::move(*file));
  auto uploaded = co_await std::move(upload);
  if (!uploaded) co_return upload_failure_reply(uploaded.error());
  auto lookup = graph_web_url(state, std::move(slug), std::move(folder), std::move(file_name));
  auto address = co_await std::move(lookup);
  co_return upload_reply(address.value_or(std::string()));
}

std::string upload_reply(std::string_view web_url) {
  return json_text(nlohmann::ordered_json{{"webUrl", web_url}});
}

std::string upload_failure_reply(std::string_view error) {
  return json_text(nlohmann::ordered_json{{"webUrl", ""}, {"error", error}});
}

}  // namespace brivanta::office
