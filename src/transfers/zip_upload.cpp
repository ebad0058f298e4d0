#include "transfers/zip_upload.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <nlohmann/json.hpp>
#include <system_error>

#include "net/http_status.h"
#include "support/fd_io.h"
#include "support/text.h"
#include "transfers/failure.h"
#include "transfers/folder_tree.h"
#include "transfers/item_download.h"
#include "transfers/names.h"
#include "transfers/unique_names.h"
#include "transfers/upload.h"
#include "transfers/work_folders.h"
#include "transfers/zip_job.h"

namespace brivanta::transfers {
namespace {

namespace fs = std::filesystem;
using Outcome = std::expected<ZipUploadResult, std::string>;

constexpr std::string_view SESSION_BODY = R"({"item":{"@microsoft.graph.conflictBehavior":"rename"}})";

// Reads exactly `length` bytes at the file's current position.
std::expected<void, std::string> read_exact(int fd, char* out, std::size_t length) {
  const auto got = read_up_to(fd, out, length);
  if (!got) return std::unexpected(errno_text(got.error()));
  if (*got < length) return std::unexpected(std::string("unexpected end of file"));
  return {};
}

// The content request falls back to the download address when it is answered with anything
// but 2xx; one that gets no answer fails the call.
bool zip_falls_back(const StreamError& e) {
  return e.step == StreamStep::Status;
}

constexpr ItemDownloadRules ZIP_DOWNLOAD{zip_falls_back, download_address_of<read_dl_url>};

// Writing the temporary file, in the zip upload's words.
std::string write_failure_text(const StreamError& e) {
  switch (e.step) {
    case StreamStep::CreateTemp:
      return "Falha ao criar temp: " + e.description;
    case StreamStep::Receive:
      return "Falha ao ler chunk: " + e.description;
    case StreamStep::Write:
      return "Falha ao gravar: " + e.description;
    case StreamStep::Flush:
      return "Falha ao fechar: " + e.description;
    default:
      return e.description;
  }
}

std::string zip_failure_text(const ItemDownloadFailure& f, const ZipUploadItem& item) {
  using Step = ItemDownloadFailure::Step;
  switch (f.step) {
    case Step::Content:
      if (f.stream.step == StreamStep::NoResponse) {
        return "Falha ao iniciar download de '" + item.item_id + "': " + f.stream.description;
      }
      return write_failure_text(f.stream);
    case Step::Lookup:
      return "Falha ao obter downloadUrl: " + f.description;
    case Step::LookupReply:
      return "Falha ao ler downloadUrl: " + f.description;
    case Step::NoAddress:
      return "Item '" + item.item_id + "' não possui downloadUrl.";
    case Step::Address:
      if (f.stream.step == StreamStep::NoResponse) return "Falha ao baixar via downloadUrl: " + f.stream.description;
      if (f.stream.step == StreamStep::Status) return "Download falhou: " + net::status_text(f.stream.status);
      return write_failure_text(f.stream);
  }
  return f.description;
}

// Downloads one item into `local` (through `part`).
asio::awaitable<std::expected<void, std::string>> download_item(Runtime& runtime, const net::HttpClient& client,
                                                                const TransferServices& services,
                                                                const std::string& token, const ZipUploadItem& item,
                                                                const fs::path& part, const fs::path& local) {
  auto download = download_item_to_temp(runtime, client, services.graph_root, token, item.drive_id, item.item_id, part,
                                        ZIP_DOWNLOAD);
  auto body = co_await std::move(download);
  if (!body) co_return Failure(zip_failure_text(body.error(), item));
  std::error_code ec;
  fs::rename(part, local, ec);
  if (ec) co_return Failure("Falha ao mover arquivo temp: " + error_text(ec));
  co_return std::expected<void, std::string>{};
}

asio::awaitable<std::expected<void, std::string>> upload_archive(Runtime& runtime, const net::HttpClient& client,
                                                                 const TransferServices& services,
                                                                 const ZipUploadRequest& request,
                                                                 const fs::path& archive) {
  // 8.1
  auto name = last_path_name(archive.string());
  if (!name || !is_valid_utf8(*name)) co_return Failure("Nome de arquivo inválido.");
  const std::string encoded = encode_file_name(*name);
  const std::string target = services.graph_root + "/drives/" + request.drive_id +
                             (request.parent_id == "root" ? "/root:/" : "/items/" + request.parent_id + ":/") +
                             encoded + ":";

  // 8.2
  struct stat st {};
  if (::stat(archive.c_str(), &st) != 0) co_return Failure("Falha ao ler metadados: " + errno_text(errno));
  const auto size = static_cast<uint64_t>(st.st_size);

  if (size <= SIMPLE_UPLOAD_MAX_BYTES) {
    // 8.3: one request, the archive read whole.
    auto bytes = co_await runtime.run_blocking([&]() -> std::expected<std::string, std::string> {
      Fd fd(::open(archive.c_str(), O_RDONLY | O_CLOEXEC));
      if (fd.get() < 0) return std::unexpected(errno_text(errno));
      std::string data(static_cast<std::size_t>(size), '\0');
      if (auto r = read_exact(fd.get(), data.data(), data.size()); !r) return std::unexpected(r.error());
      return data;
    });
    if (!bytes) co_return Failure("Falha ao ler arquivo: " + bytes.error());
    net::HttpRequest put;
    put.method = "PUT";
    put.url = target + "/content";
    put.bearer = request.token;
    put.headers = {{"Content-Type", "application/zip"}};
    put.body = std::move(*bytes);
    auto reply = co_await client.async_perform(runtime, std::move(put));
    if (!reply) co_return Failure("Falha no upload: " + reply.error());
    if (!reply->ok()) co_return Failure("Upload falhou: " + net::status_text(reply->status));
    co_return std::expected<void, std::string>{};
  }

  // 8.4: an upload session, one chunk in memory at a time.
  net::HttpRequest create;
  create.method = "POST";
  create.url = target + "/createUploadSession";
  create.bearer = request.token;
  create.headers = {{"Content-Type", "application/json"}};
  create.body = std::string(SESSION_BODY);
  auto created = co_await client.async_perform(runtime, std::move(create));
  if (!created) co_return Failure("Falha ao criar sessão de upload: " + created.error());
  if (!created->ok()) co_return Failure("Falha ao criar sessão: " + net::status_text(created->status));
  auto session = read_session_response(created->body);
  if (!session) co_return Failure("Falha ao ler sessão: " + session.error());

  const Fd file(::open(archive.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) co_return Failure("Falha ao abrir arquivo: " + errno_text(errno));
  std::string chunk(static_cast<std::size_t>(std::min(size, UPLOAD_CHUNK_BYTES)), '\0');
  for (uint64_t start = 0; start < size;) {
    const uint64_t end = std::min(start + UPLOAD_CHUNK_BYTES, size) - 1;
    const auto length = static_cast<std::size_t>(end - start + 1);
    auto read = co_await runtime.run_blocking([&] { return read_exact(file.get(), chunk.data(), length); });
    if (!read) co_return Failure("Falha ao ler chunk: " + read.error());
    // The upload address carries its own credentials: no Authorization header goes there.
    net::HttpRequest put;
    put.method = "PUT";
    put.url = session->upload_url;
    put.headers = {
        {"Content-Type", "application/octet-stream"},
        {"Content-Range", "bytes " + std::to_string(start) + "-" + std::to_string(end) + "/" + std::to_string(size)}};
    stream_body(put, chunk.data(), length);
    auto reply = co_await client.async_perform(runtime, std::move(put));
    if (!reply) co_return Failure("Falha ao enviar chunk: " + reply.error());
    if (!reply->ok()) co_return Failure("Chunk upload falhou: " + net::status_text(reply->status));
    start += length;
  }
  co_return std::expected<void, std::string>{};
}

asio::awaitable<Outcome> zip_and_upload_in(Runtime& runtime, const ZipUploadRequest& request,
                                           const TransferServices& services, const fs::path& session) {
  // 4, 5: local names are unique in the session; a temporary name is never one of them.
  const net::HttpClient client(services.http);
  NameSet names;
  std::vector<fs::path> packed;
  for (const auto& item : request.items) {
    const std::string name = names.take(sanitize_zip_file_name(item.file_name));
    const std::string temp = names.unique(with_part_extension(name));
    // The paths outlive the awaited call, which holds them by reference.
    const fs::path part = session / temp;
    fs::path local = session / name;
    auto download = download_item(runtime, client, services, request.token, item, part, local);
    auto done = co_await std::move(download);
    if (!done) co_return Failure(done.error());
    packed.push_back(std::move(local));
  }

  // 6, 7: the archive is built in a folder of its own, apart from its sources, so that no
  // item can share its path.
  const std::string archive_name = zip_archive_name(request.zip_name);
  auto archive_dir = co_await runtime.run_blocking([&] { return create_fresh_dir(session, "zip"); });
  if (!archive_dir) co_return Failure("Falha ao criar pasta de sessão: " + error_text(archive_dir.error()));
  const fs::path archive = *archive_dir / archive_name;
  std::expected<void, std::string> built;
  try {
    built = co_await runtime.run_blocking([&] { return build_zip_file(archive, packed); });
  } catch (const std::exception& e) {
    co_return Failure(std::string("Falha no spawn_blocking: ") + e.what());
  }
  if (!built) co_return Failure(built.error());

  // 8
  if (auto sent = co_await upload_archive(runtime, client, services, request, archive); !sent) {
    co_return Failure(sent.error());
  }
  co_return ZipUploadResult{archive_name};
}

}  // namespace

nlohmann::ordered_json to_json(const ZipUploadResult& r) {
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  j["zip_name"] = r.zip_name;
  return j;
}

std::string zip_archive_name(std::string_view typed) {
  std::string n = sanitize_zip_file_name(typed);
  if (ascii_lower(n).ends_with(".zip")) return n;
  return n + ".zip";
}

asio::awaitable<std::expected<ZipUploadResult, std::string>> zip_and_upload_to_sharepoint(Runtime& runtime,
                                                                                          ZipUploadRequest request,
                                                                                          TransferServices services) {
  // 1 to 3
  if (request.items.empty()) co_return Failure("Nenhum item selecionado.");
  auto base = zip_temp_dir();
  if (!base) co_return Failure(base.error());
  auto made = co_await runtime.run_blocking([&] {
    std::error_code ec;
    fs::create_directories(*base, ec);
    return ec;
  });
  if (made) co_return Failure("Falha ao criar pasta temporária: " + error_text(made));
  auto session = co_await runtime.run_blocking([&] { return create_fresh_dir(*base, time_pid_stamp()); });
  if (!session) co_return Failure("Falha ao criar pasta de sessão: " + error_text(session.error()));

  // 4 to 8, then 9 whatever the outcome: the work folder never outlives the call.
  Outcome outcome = std::unexpected(std::string("Falha no spawn_blocking: interrupted"));
  try {
    outcome = co_await zip_and_upload_in(runtime, request, services, *session);
  } catch (const std::exception& e) {
    outcome = std::unexpected(std::string(e.what()));
  }
  co_await runtime.run_blocking([&] {
    std::error_code ec;
    fs::remove_all(*session, ec);
  });
  co_return outcome;
}

}  // namespace brivanta::transfers
