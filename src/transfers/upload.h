// Upload of one local file into a folder of a SharePoint document library through Microsoft
// Graph: one request up to SIMPLE_UPLOAD_MAX_BYTES, an upload session in UPLOAD_CHUNK_BYTES
// chunks above it, progress reported through events after every step that moves bytes.
#pragma once
#include <nlohmann/json_fwd.hpp>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "net/http_client.h"
#include "platform/cloud_files.h"
#include "support/runtime.h"
#include "transfers/page_paths.h"
#include "transfers/records.h"

namespace brivanta::transfers {

inline constexpr uint64_t SIMPLE_UPLOAD_MAX_BYTES = 4'194'304;  // a file of exactly this size goes in one request
inline constexpr uint64_t UPLOAD_CHUNK_BYTES = 10'485'760;
inline constexpr std::chrono::seconds HYDRATION_TIMEOUT_SECS{120};

inline constexpr std::string_view UPLOAD_PROGRESS_EVENT = "brivanta://upload-progress";
inline constexpr std::string_view ONEDRIVE_HYDRATING_EVENT = "brivanta://onedrive-hydrating";

// The arguments of one call, as the web interface sends them.
struct UploadRequest {
  std::string token;
  std::string file_path;
  std::string drive_id;
  std::string parent_id;  // a folder's item id, or exactly "root"
  std::optional<std::string> batch_id;
  std::optional<uint32_t> total_files;
  std::optional<uint32_t> file_index;
  std::optional<std::string> conflict_behavior;  // passed on unchecked
  // The name the file gets in the library, when it is not the local file's own (a local name
  // may hold characters the service refuses). One name: no path separator, not "." or "..".
  std::optional<std::string> target_name;
  // What is opened for `file_path`: the path its grant recorded (PagePaths::check_read). No link
  // is followed on the way, and everything is read through that one descriptor. Empty: `file_path`.
  std::filesystem::path local_path;
};

// Reads the open file `fd`, whose data is only in the cloud, once from start to end (which makes
// the cloud provider fetch it), leaving its offset where it was. Stops early, without an error,
// once `stop` is set. Fails with the system's description of a read error.
using ReadThrough = std::function<std::expected<void, std::string>(int fd, const std::atomic<bool>& stop)>;
std::expected<void, std::string> read_file_through(int fd, const std::atomic<bool>& stop);

// Streams `size` bytes at `data` as the request's body; the bytes must outlive the request.
void stream_body(net::HttpRequest& request, const char* data, std::size_t size);

// What an upload reaches out to.
struct UploadServices {
  std::string graph_root;       // the Graph v1.0 root, without a trailing "/"
  net::HttpClientOptions http;  // connect time-out and stall limit, no overall limit
  const platform::CloudFileProbe* cloud_files = nullptr;
  std::chrono::milliseconds hydration_timeout = HYDRATION_TIMEOUT_SECS;
  ReadThrough read_through = read_file_through;
};

// The build's services: its Graph root and HTTP settings and the system's attribute probe.
UploadServices default_upload_services();

// Delivers one event (name, payload) to the web interface; failures are the emitter's business.
using UploadEmitter = std::function<void(std::string_view event, const nlohmann::ordered_json& payload)>;

std::string default_batch_id(const std::optional<std::string>& batch_id);
std::string default_conflict_behavior(const std::optional<std::string>& conflict_behavior);

// The command's body. Fails with one message text (Portuguese where the user reads it).
asio::awaitable<std::expected<UploadResponse, std::string>> upload_file_to_sharepoint(Runtime& runtime,
                                                                                      UploadEmitter emit,
                                                                                      UploadRequest request,
                                                                                      UploadServices services);

// The command row's body: upload_file_to_sharepoint of a file `page_paths` lets the page read,
// the result as JSON.
asio::awaitable<std::expected<nlohmann::ordered_json, std::string>> upload_file_command(
    Runtime& runtime, const PagePaths& page_paths, UploadEmitter emit, UploadRequest request, UploadServices services);

}  // namespace brivanta::transfers
