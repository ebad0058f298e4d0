#include "transfers/upload.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <system_error>
#include <vector>

#include "brivanta/build_config.h"
#include "net/http_status.h"
#include "platform/file_open.h"
#include "support/fd_io.h"
#include "support/text.h"
#include "transfers/failure.h"
#include "transfers/folder_tree.h"
#include "transfers/names.h"
#include "transfers/page_paths.h"
#include "transfers/work_folders.h"

namespace brivanta::transfers {
namespace {

namespace fs = std::filesystem;

bool is_not_found(int err) {
  return err == ENOENT || err == ENOTDIR;
}
bool is_permission_denied(int err) {
  return err == EACCES || err == EPERM;
}

std::string not_accessible(const std::string& path) {
  return "Não foi possível acessar o arquivo. Verifique se ele está disponível localmente (OneDrive/SharePoint "
         "offline) e tente novamente. Caminho: " +
         path;
}
std::string permission_denied(const std::string& path) {
  return "Permissão negada para ler o arquivo. Feche outros programas que o estejam utilizando e tente novamente. "
         "Caminho: " +
         path;
}

// Texts of a reply body as the messages carry them; the upload address never appears in them,
// since it carries its own credentials.
std::string body_text(const std::string& body, const std::string& hide = {}) {
  std::string text = utf8_lossy(body);
  if (!hide.empty()) {
    for (std::size_t at = text.find(hide); at != std::string::npos; at = text.find(hide, at)) {
      text.replace(at, hide.size(), "[upload address]");
    }
  }
  return text;
}

// A local read's failure by its kind; `other` is the text for any other kind.
std::string local_failure(int err, const std::string& path, std::string other) {
  if (is_not_found(err)) return not_accessible(path);
  if (is_permission_denied(err)) return permission_denied(path);
  return other;
}

// What the steps on the blocking pool found: the file's size, and whether they sent it.
struct LocalSteps {
  uint64_t size = 0;
  bool sent = false;
};

// Sends "brivanta://upload-progress" with the fields that stay the same for the whole call.
class Progress {
 public:
  Progress(const UploadEmitter& emit, std::string batch_id, std::string file_name, uint32_t total_files)
      : emit_(emit), batch_id_(std::move(batch_id)), file_name_(std::move(file_name)), total_files_(total_files) {}

  void send(uint64_t sent, uint64_t total, uint32_t completed, bool done,
            std::optional<std::string> error = std::nullopt) const {
    if (!emit_) return;
    UploadProgressPayload p{batch_id_, file_name_, sent, total, total_files_, completed, done, std::move(error)};
    emit_(UPLOAD_PROGRESS_EVENT, to_json(p));
  }

 private:
  const UploadEmitter& emit_;
  std::string batch_id_;
  std::string file_name_;
  uint32_t total_files_;
};

// Reads a cloud-only file through within the time allowed. The read runs on the blocking pool;
// when time runs out the call goes on without it and the read is told to stop.
asio::awaitable<std::expected<void, std::string>> hydrate(Runtime& runtime, const Fd& file,
                                                          const UploadServices& services) {
  using Result = std::expected<void, std::string>;
  using Channel = asio::experimental::concurrent_channel<void(boost::system::error_code, Result)>;
  auto executor = co_await asio::this_coro::executor;
  auto channel = std::make_shared<Channel>(executor, 1);
  auto stop = std::make_shared<std::atomic<bool>>(false);
  // The read keeps a descriptor of its own: when time runs out it may still be running.
  auto own = std::make_shared<Fd>(::fcntl(file.get(), F_DUPFD_CLOEXEC, 0));
  if (own->get() < 0) {
    co_return Failure("Falha ao baixar arquivo do OneDrive. Verifique sua conexão e tente novamente. (" +
                      errno_text(errno) + ")");
  }
  asio::post(runtime.blocking(), [channel, stop, own, read = services.read_through] {
    Result r = read ? read(own->get(), *stop) : Result{};
    channel->try_send(boost::system::error_code{}, std::move(r));
  });
  asio::steady_timer timer(executor, services.hydration_timeout);
  using namespace asio::experimental::awaitable_operators;
  auto outcome = co_await (channel->async_receive(asio::use_awaitable) || timer.async_wait(asio::use_awaitable));
  if (outcome.index() == 1) {
    stop->store(true);
    co_return Failure(
        "O arquivo está armazenado apenas na nuvem (OneDrive) e não foi possível baixá-lo a tempo. Verifique sua "
        "conexão e tente novamente.");
  }
  Result r = std::get<0>(std::move(outcome));
  if (!r) {
    co_return Failure("Falha ao baixar arquivo do OneDrive. Verifique sua conexão e tente novamente. (" + r.error() +
                      ")");
  }
  co_return Result{};
}

// The request stays in the caller's frame while it runs on the blocking pool.
asio::awaitable<std::expected<net::HttpResponse, std::string>> perform(Runtime& runtime, const net::HttpClient& client,
                                                                       const net::HttpRequest& request) {
  co_return co_await runtime.run_blocking([&] { return client.perform(request); });
}

// A name for one item of a folder: UTF-8, not empty, no separator or NUL, not "." or "..".
bool usable_target_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && is_valid_utf8(name) &&
         name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

}  // namespace

void stream_body(net::HttpRequest& request, const char* data, std::size_t size) {
  request.body_size = size;
  request.body_source = net::memory_body(data, size);
}

std::expected<void, std::string> read_file_through(int fd, const std::atomic<bool>& stop) {
  std::vector<char> block(1 << 20);
  for (off_t offset = 0; !stop.load();) {
    const ssize_t n = ::pread(fd, block.data(), block.size(), offset);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(errno_text(errno));
    if (n == 0) break;
    offset += n;
  }
  return {};
}

UploadServices default_upload_services() {
  UploadServices s;
  s.graph_root = std::string(build::GRAPH_V1_ROOT);
  s.http = net::default_http_options();
  s.cloud_files = &platform::system_cloud_files();
  return s;
}

std::string default_batch_id(const std::optional<std::string>& batch_id) {
  return batch_id ? *batch_id : time_pid_stamp();
}

std::string default_conflict_behavior(const std::optional<std::string>& conflict_behavior) {
  return conflict_behavior ? *conflict_behavior : std::string("rename");
}

asio::awaitable<std::expected<UploadResponse, std::string>> upload_file_to_sharepoint(Runtime& runtime,
                                                                                      UploadEmitter emit,
                                                                                      UploadRequest request,
                                                                                      UploadServices services) {
  const std::string& path = request.file_path;
  const std::string not_found =
      "Arquivo não encontrado no caminho fornecido. Certifique-se de que o arquivo esteja disponível localmente: " +
      path;

  // 1, 2: the path names a file, which is opened here once, following no link (the grant resolved
  // the user's own), and read through this descriptor alone. Only regular files are sent: a FIFO,
  // socket or device would never end or is no document; opened without blocking, so that one put
  // in the file's place cannot hold the call. A NUL inside the text would cut the path short.
  if (path.find('\0') != std::string::npos) co_return Failure(not_found);
  const fs::path opened_at = request.local_path.empty() ? fs::path(path) : request.local_path;
  auto opened = platform::open_without_links(opened_at, O_RDONLY | O_NONBLOCK | O_NOCTTY);
  if (!opened) {
    if (is_not_found(opened.error())) co_return Failure(not_found);
    if (is_permission_denied(opened.error())) co_return Failure(permission_denied(path));
    co_return Failure("Falha ao abrir arquivo: " + errno_text(opened.error()));
  }
  const Fd file = std::move(*opened);
  struct stat st {};
  if (::fstat(file.get(), &st) != 0) co_return Failure("Falha ao ler metadados do arquivo: " + errno_text(errno));
  if (S_ISDIR(st.st_mode))
    co_return Failure("Este caminho é uma pasta, não um arquivo: " + path + ". Use o envio de pasta.");
  if (!S_ISREG(st.st_mode)) {
    co_return Failure("Este caminho não é um arquivo comum: " + path + ". Envie apenas arquivos comuns.");
  }

  const std::optional<std::string> last = last_path_name(path);
  const bool usable_name = last && is_valid_utf8(*last);

  // A file whose data is only in the cloud is read through first.
  if (services.cloud_files && services.cloud_files->cloud_only(opened_at)) {
    if (emit)
      emit(ONEDRIVE_HYDRATING_EVENT, to_json(OneDriveHydratingPayload{usable_name ? *last : path, time_pid_stamp()}));
    auto hydrated = co_await hydrate(runtime, file, services);
    if (!hydrated) co_return Failure(std::move(hydrated.error()));
  }

  // 4, 5
  if (!usable_name) co_return Failure("Invalid filename");
  if (request.target_name && !usable_target_name(*request.target_name))
    co_return Failure("Nome de destino inválido para o arquivo: " + *last);
  const std::string& name = request.target_name ? *request.target_name : *last;
  const std::string encoded_name = encode_file_name(name);
  const uint32_t total = request.total_files.value_or(1);
  const uint32_t index = request.file_index.value_or(0);
  const std::string conflict = default_conflict_behavior(request.conflict_behavior);
  const Progress progress(emit, default_batch_id(request.batch_id), name, total);

  const net::HttpClient client(services.http);
  const bool at_root = request.parent_id == "root";
  const std::string item_base = services.graph_root + "/drives/" + request.drive_id +
                                (at_root ? "/root:/" : "/items/" + request.parent_id + ":/") + encoded_name + ":";
  const std::string simple_url = item_base + "/content?@microsoft.graph.conflictBehavior=" + encode_file_name(conflict);

  // The size, the start event and, for a file that goes in one request, its read and the request:
  // one job on the blocking pool, so that a small file costs one hand-over to the pool and back.
  auto local = co_await runtime.run_blocking([&]() -> std::expected<LocalSteps, std::string> {
    struct stat s {};
    if (::fstat(file.get(), &s) != 0) {
      const int err = errno;
      return std::unexpected(local_failure(err, path, "Falha ao ler metadados do arquivo: " + errno_text(err)));
    }
    const auto size = static_cast<uint64_t>(s.st_size);
    progress.send(0, size, index, false);
    if (size > SIMPLE_UPLOAD_MAX_BYTES) return LocalSteps{size, false};

    // One request: the whole file in memory (at most its size as first read).
    std::string data(static_cast<std::size_t>(size), '\0');
    auto n = read_up_to(file.get(), data.data(), data.size());
    if (!n) return std::unexpected(local_failure(n.error(), path, "Falha ao ler o arquivo: " + errno_text(n.error())));
    data.resize(*n);
    net::HttpRequest put;
    put.method = "PUT";
    put.url = simple_url;
    put.bearer = request.token;
    put.headers = {{"Content-Type", "application/octet-stream"}};
    stream_body(put, data.data(), data.size());
    auto response = client.perform(put);
    if (!response) return std::unexpected("Request connection failed: " + response.error());
    if (!response->ok()) {
      std::string message = "Upload failed [" + net::status_text(response->status) + "]: " + body_text(response->body);
      progress.send(0, size, index, false, message);
      return std::unexpected(std::move(message));
    }
    progress.send(size, size, index, false);
    return LocalSteps{size, true};
  });
  if (!local) co_return Failure(std::move(local.error()));
  const uint64_t size = local->size;

  if (!local->sent) {
    // 11: an upload session, one chunk in memory at a time.
    nlohmann::ordered_json item = nlohmann::ordered_json::object();
    item["@microsoft.graph.conflictBehavior"] = conflict;
    item["name"] = name;
    nlohmann::ordered_json body = nlohmann::ordered_json::object();
    body["item"] = std::move(item);
    net::HttpRequest create;
    create.method = "POST";
    create.url = item_base + "/createUploadSession";
    create.bearer = request.token;
    create.headers = {{"Content-Type", "application/json"}};
    const std::string json_body = body.dump();
    stream_body(create, json_body.data(), json_body.size());
    auto created = co_await perform(runtime, client, create);
    if (!created) co_return Failure("Falha ao iniciar upload (sessão): " + created.error());
    if (!created->ok()) {
      co_return Failure("Upload session failed [" + net::status_text(created->status) +
                        "]: " + body_text(created->body));
    }
    auto session = read_upload_session_response(created->body);
    if (!session) co_return Failure("Resposta inválida da sessão de upload: " + session.error());
    const std::string upload_url = session->upload_url;

    // The file opened at the start, kept open across the session's request: its path may lead
    // elsewhere by now.
    std::vector<char> chunk(static_cast<std::size_t>(std::min(size, UPLOAD_CHUNK_BYTES)));
    uint64_t offset = 0;
    while (offset < size) {
      const auto length = static_cast<std::size_t>(std::min(size - offset, UPLOAD_CHUNK_BYTES));
      auto got = co_await runtime.run_blocking([&] { return read_up_to(file.get(), chunk.data(), length); });
      if (!got) co_return Failure("Falha ao ler chunk: " + errno_text(got.error()));
      if (*got < length) co_return Failure("Falha ao ler chunk: unexpected end of file");

      // The upload address carries its own credentials: no Authorization header goes there.
      net::HttpRequest put;
      put.method = "PUT";
      put.url = upload_url;
      put.headers = {{"Content-Type", "application/octet-stream"},
                     {"Content-Range", "bytes " + std::to_string(offset) + "-" + std::to_string(offset + length - 1) +
                                           "/" + std::to_string(size)}};
      stream_body(put, chunk.data(), length);
      auto response = co_await perform(runtime, client, put);
      if (!response) co_return Failure("Falha ao enviar chunk: " + response.error());
      if (!response->ok()) {
        co_return Failure("Upload chunk failed [" + net::status_text(response->status) +
                          "]: " + body_text(response->body, upload_url));
      }
      offset += length;
      progress.send(offset, size, index, false);
    }
  }

  // 12
  const uint32_t completed = index + 1;  // unsigned 32-bit arithmetic, as the counters are
  progress.send(size, size, completed, completed >= total);
  co_return UploadResponse{};
}

asio::awaitable<std::expected<nlohmann::ordered_json, std::string>> upload_file_command(
    Runtime& runtime, const PagePaths& page_paths, UploadEmitter emit, UploadRequest request, UploadServices services) {
  auto allowed = page_paths.check_read(request.file_path);
  if (!allowed) co_return std::unexpected(std::move(allowed.error()));
  request.local_path = std::move(*allowed);
  // Named before it is awaited: g++ 12 mishandles temporary arguments of a coroutine called
  // inside the co_await expression.
  auto upload = upload_file_to_sharepoint(runtime, std::move(emit), std::move(request), std::move(services));
  auto r = co_await std::move(upload);
  if (!r) co_return std::unexpected(std::move(r.error()));
  co_return to_json(*r);
}

}  // namespace brivanta::transfers
