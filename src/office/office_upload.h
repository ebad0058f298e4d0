// The "/office-upload" route: the add-in names a local copy of the saved document and the target
// chosen in the save dialog; the copy is streamed to Graph in one request with the token held in
// the WebDAV state, and the reply carries the new file's web address.
#pragma once
#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "net/http_client.h"
#include "support/fd_io.h"
#include "webdav/state.h"

namespace brivanta::office {

// `folder` without its leading and trailing "/", then "/" and `file_name`; `file_name` alone when
// nothing of the folder is left.
std::string office_relative_path(std::string_view folder, std::string_view file_name);

// True when `relative` stays inside the library: no segment (split at "/" or "\") is "." or "..",
// and the file name is not empty. Such a path could step out of the library in a path-addressed
// Graph URL, so it is never sent.
bool office_path_allowed(std::string_view relative);

// The local copy of the document, open for reading, with its size when it was opened. Copies
// share the open file, which closes with the last of them.
struct TempFile {
  std::shared_ptr<const Fd> descriptor;
  uint64_t size = 0;
};

// Opens the local file at `path`; the error is "temp: " and the system's description. Only
// regular files are taken (a pipe or a device would never end).
std::expected<TempFile, std::string> open_temp_file(const std::string& path);

// Makes the file the streamed body of `request`: its `size` bytes, read piece by piece as the
// client sends them, so that memory stays bounded whatever the size. The request keeps the file
// open. A file that ends early or cannot be read stops the transfer: an error, never a short
// upload.
void stream_temp_file(net::HttpRequest& request, const TempFile& file);

// Uploads the file in one request to the relative path in the drive named by `slug` (a library
// slug of the drive list, or a drive id); the error is the reply's text.
boost::asio::awaitable<std::expected<void, std::string>> graph_upload(const webdav::WebDavState& state,
                                                                      std::string slug, std::string folder,
                                                                      std::string file_name, TempFile file);

// The web address of the uploaded file: the library root's address and the encoded relative
// path; none when any step fails.
boost::asio::awaitable<std::optional<std::string>> graph_web_url(const webdav::WebDavState& state, std::string slug,
                                                                 std::string folder, std::string file_name);

// The replies of "/office-upload": {"webUrl":…} after an upload (the address empty when it could
// not be found), {"webUrl":"","error":…} when the file could not be opened or sent.
std::string upload_reply(std::string_view web_url);
std::string upload_failure_reply(std::string_view error);

// The reply text of "/office-upload" for the request text `body`.
boost::asio::awaitable<std::string> handle_office_upload(std::string body, const webdav::WebDavState& state);

}  // namespace brivanta::office
