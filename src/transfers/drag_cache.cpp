#include "transfers/drag_cache.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <fstream>
#include <nlohmann/json.hpp>
#include <system_error>

#include "support/fd_io.h"
#include "support/folders.h"
#include "support/text.h"
#include "transfers/drag_cleanup.h"
#include "transfers/failure.h"
#include "transfers/item_download.h"
#include "transfers/names.h"
#include "transfers/records.h"
#include "transfers/streamed_download.h"
#include "transfers/unique_names.h"
#include "transfers/work_folders.h"

namespace brivanta::transfers {
namespace {

namespace fs = std::filesystem;

bool ends_with_eml(std::string_view name) {
  return name.size() >= 4 && equals_ignore_ascii_case(name.substr(name.size() - 4), ".eml");
}

// The Compound File Binary signature, the format of Outlook ".msg" messages.
bool starts_with_cfb_signature(const fs::path& file) {
  static constexpr std::array<unsigned char, 8> signature = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  const Fd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (fd.get() < 0) return false;
  std::array<unsigned char, 8> head{};
  const auto got = read_up_to(fd.get(), reinterpret_cast<char*>(head.data()), head.size());
  return got == head.size() && head == signature;
}

void write_meta(const fs::path& folder, const DragCacheMeta& meta) {
  std::ofstream out(folder / "meta.json", std::ios::binary | std::ios::trunc);
  out << write_drag_cache_meta(meta);
}

}  // namespace

std::expected<fs::path, std::string> drag_cache_dir() {
  auto base = local_app_data_dir();
  if (!base) return Failure("Não foi possível resolver a pasta de cache do sistema.");
  return *base / "brivanta" / "drag-cache";
}

nlohmann::ordered_json to_json(const PreparedDragCacheFile& f) {
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  j["cache_id"] = f.cache_id;
  j["path"] = f.path;
  j["file_name"] = f.file_name;
  j["expires_at_ms"] = f.expires_at_ms;
  j["size_bytes"] = f.size_bytes ? nlohmann::ordered_json(*f.size_bytes) : nlohmann::ordered_json(nullptr);
  return j;
}

uint64_t drag_cache_expiry(uint64_t created_at_ms, uint64_t ttl_seconds) {
  constexpr uint64_t max = UINT64_MAX;
  const uint64_t ttl_ms = ttl_seconds > max / 1000 ? max : ttl_seconds * 1000;
  return ttl_ms > max - created_at_ms ? max : created_at_ms + ttl_ms;
}

std::string msg_name_for(std::string_view eml_name) {
  while (ends_with_eml(eml_name)) eml_name.remove_suffix(4);
  return std::string(eml_name) + ".msg";
}

asio::awaitable<std::expected<PreparedDragCacheFile, std::string>> prepare_drag_cache_file(Runtime& runtime,
                                                                                           DragCacheRequest request,
                                                                                           TransferServices services) {
  // The item's cache folder and its expiry.
  const uint64_t ttl = request.ttl_seconds.value_or(DRAG_CACHE_DEFAULT_TTL_SECS);
  auto cache = drag_cache_dir();
  if (!cache) co_return Failure(cache.error());
  const fs::path dir = *cache;
  auto created_dir = co_await runtime.run_blocking([&] {
    std::error_code ec;
    fs::create_directories(dir, ec);
    return ec;
  });
  if (created_dir) co_return Failure("Falha ao criar pasta de cache: " + error_text(created_dir));

  // Expired entries go first; whether that worked does not matter here.
  (void)co_await purge_drag_cache_dir(runtime, dir);

  // A folder of its own, even for two preparations in one millisecond.
  const uint64_t created_at_ms = now_unix_ms();
  auto folder = co_await runtime.run_blocking([&] { return create_fresh_dir(dir, stamp_for(created_at_ms)); });
  if (!folder) co_return Failure("Falha ao criar pasta de cache: " + error_text(folder.error()));
  const std::string cache_id = folder->filename().string();

  // "meta.json" is the folder's own; an item of that name gets another.
  std::string name = NameSet({"meta.json"}).unique(sanitize_file_name(request.file_name));
  fs::path final_path = *folder / name;
  const fs::path part_path = *folder / (name + ".part");

  // The item's content from Graph.
  const net::HttpClient client(services.http);
  net::HttpRequest get;
  get.url = drive_item_url(services.graph_root, request.drive_id, request.item_id) + "/content";
  get.bearer = request.token;
  const std::string origin = address_without_secrets(get.url);
  auto body = co_await runtime.run_blocking([&] { return stream_to_temp_file(client, get, part_path); });
  if (!body) co_return Failure(stream_failure_text(body.error()));
  const std::optional<uint64_t> size_bytes = body->announced_length;
  if (auto moved = move_into_place(part_path, final_path); !moved) co_return Failure(moved.error());

  // The finishing touches and the marker file: nothing here fails the preparation.
  co_await runtime.run_blocking([&] {
    if (ends_with_eml(name) && starts_with_cfb_signature(final_path)) {
      const std::string msg = msg_name_for(name);
      const fs::path msg_path = *folder / msg;
      if (::rename(final_path.c_str(), msg_path.c_str()) == 0) {
        name = msg;
        final_path = msg_path;
      }
    }
    if (services.marker) services.marker->mark_downloaded(final_path, origin);
  });
  const uint64_t expires_at_ms = drag_cache_expiry(created_at_ms, ttl);
  co_await runtime.run_blocking([&] {
    write_meta(*folder, DragCacheMeta{cache_id, name, expires_at_ms, created_at_ms, size_bytes, request.drive_id,
                                      request.item_id});
  });

  co_return PreparedDragCacheFile{cache_id, final_path.string(), name, expires_at_ms, size_bytes};
}

}  // namespace brivanta::transfers
