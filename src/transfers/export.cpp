#include "transfers/export.h"

#include <cerrno>
#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <system_error>

#include "support/text.h"
#include "transfers/exports_cleanup.h"
#include "transfers/failure.h"
#include "transfers/item_download.h"
#include "transfers/names.h"
#include "transfers/unique_names.h"
#include "transfers/work_folders.h"
#include "transfers/zip_job.h"

namespace brivanta::transfers {
namespace {

namespace fs = std::filesystem;

uint64_t days_since_1970() {
  const auto secs =
      std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  return secs < 0 ? 0 : static_cast<uint64_t>(secs) / 86'400;
}

std::string path_text(const fs::path& p) {
  return utf8_lossy(p.string());
}

// The content request falls back to the download address when it gets no answer, or 401, 403
// or 404.
bool export_falls_back(const StreamError& e) {
  return e.step == StreamStep::NoResponse ||
         (e.step == StreamStep::Status && (e.status == 401 || e.status == 403 || e.status == 404));
}

constexpr ItemDownloadRules EXPORT_DOWNLOAD{export_falls_back, download_address_of<read_download_url_response>};

std::string export_failure_text(const ItemDownloadFailure& f) {
  using Step = ItemDownloadFailure::Step;
  switch (f.step) {
    case Step::Content:
    case Step::Address:
      return stream_failure_text(f.stream);
    case Step::Lookup:
      return "Falha ao consultar downloadUrl: " + f.description;
    case Step::LookupReply:
      return "Falha ao ler downloadUrl: " + f.description;
    case Step::NoAddress:
      return "Arquivo não possui downloadUrl (talvez não seja um arquivo baixável).";
  }
  return f.description;
}

// The download of one item into `part`, which is then moved to `final_path`.
asio::awaitable<std::expected<void, std::string>> export_item(Runtime& runtime, const net::HttpClient& client,
                                                              const TransferServices& services,
                                                              const std::string& token, const ExternalUploadItem& item,
                                                              const fs::path& part, const fs::path& final_path) {
  auto download = download_item_to_temp(runtime, client, services.graph_root, token, item.drive_id, item.item_id, part,
                                        EXPORT_DOWNLOAD);
  auto body = co_await std::move(download);
  if (!body) co_return Failure(export_failure_text(body.error()));
  co_return move_into_place(part, final_path);
}

}  // namespace

std::optional<ExternalUploadMode> parse_external_upload_mode(std::string_view text) {
  if (text == "separate") return ExternalUploadMode::Separate;
  if (text == "zip") return ExternalUploadMode::Zip;
  return std::nullopt;
}

nlohmann::ordered_json to_json(const PrepareExternalUploadResult& r) {
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  j["copied_path"] = r.copied_path;
  j["export_dir"] = r.export_dir;
  j["exported_count"] = r.exported_count;
  j["used_zip"] = r.used_zip;
  j["copied_only_last_path"] = r.copied_only_last_path;
  return j;
}

asio::awaitable<std::expected<PrepareExternalUploadResult, std::string>> prepare_external_upload(
    Runtime& runtime, std::string token, std::vector<ExternalUploadItem> items, ExternalUploadMode mode,
    TransferServices services) {
  // Something to export, and the exports folder.
  if (items.empty()) co_return Failure("Nenhum arquivo selecionado.");
  auto root = exports_dir();
  if (!root) co_return Failure(root.error());
  if (auto made = co_await ensure_dir(runtime, *root); !made) co_return Failure(made.error());

  // Old sessions go first; whether that worked does not matter here.
  (void)co_await cleanup_exports(runtime);

  // A session folder of its own, even for two exports in one millisecond.
  const uint64_t created_ms = now_unix_ms();
  const fs::path day = *root / ("day-" + std::to_string(days_since_1970()));
  // Another call's clean-up may remove the day folder while it is still empty: then it is made
  // again.
  auto session_dir = co_await runtime.run_blocking([&]() -> std::expected<fs::path, std::string> {
    for (int attempt = 0;; ++attempt) {
      if (auto made = ensure_dir_now(day); !made) return std::unexpected(made.error());
      auto dir = create_fresh_dir(day, stamp_for(created_ms));
      if (dir) return *dir;
      if (dir.error() != std::errc::no_such_file_or_directory || attempt >= 10) {
        return std::unexpected("Falha ao criar pasta: " + error_text(dir.error()));
      }
    }
  });
  if (!session_dir) co_return Failure(session_dir.error());
  const fs::path session = *session_dir;

  // The session's marker file; a failure is dropped, the clean-up then reads the folder's name.
  co_await runtime.run_blocking([&] {
    std::ofstream out(session / "meta.json", std::ios::binary | std::ios::trunc);
    out << write_export_meta(ExportMeta{created_ms});
  });

  // Final names are unique in the session (and never "meta.json"); a temporary name is
  // never one of them, so no download lands on a file made before it.
  const net::HttpClient client(services.http);
  NameSet finals({"meta.json"});
  std::vector<fs::path> exported;
  for (const auto& item : items) {
    const std::string name = finals.take(sanitize_file_name(item.file_name));
    const std::string temp = finals.unique(with_part_extension(name));
    // The paths outlive the awaited call, which holds them by reference.
    const fs::path part = session / temp;
    fs::path local = session / name;
    auto download = export_item(runtime, client, services, token, item, part, local);
    auto done = co_await std::move(download);
    if (!done) co_return Failure(done.error());
    exported.push_back(std::move(local));
  }

  PrepareExternalUploadResult result;
  result.export_dir = path_text(session);
  result.exported_count = items.size();

  // The archive is built beside its sources under a name none of them has.
  if (mode == ExternalUploadMode::Zip && exported.size() >= 2) {
    const fs::path archive = session / finals.unique("Brivanta-upload-" + std::to_string(now_unix_ms()) + ".zip");
    std::expected<void, std::string> built;
    try {
      built = co_await runtime.run_blocking([&] { return build_zip_file(archive, exported); });
    } catch (const std::exception& e) {
      co_return Failure(std::string("Falha ao criar ZIP: ") + e.what());
    }
    if (!built) co_return Failure(built.error());
    co_await runtime.run_blocking([&] {
      for (const auto& f : exported) {
        std::error_code ec;
        fs::remove(f, ec);
      }
    });
    result.copied_path = path_text(archive);
    result.used_zip = true;
    result.copied_only_last_path = false;
    co_return result;
  }

  // The result names the last file made.
  if (exported.empty()) co_return Failure("Nenhum arquivo exportado.");
  result.copied_path = path_text(exported.back());
  result.used_zip = false;
  result.copied_only_last_path = exported.size() >= 2;
  co_return result;
}

}  // namespace brivanta::transfers
