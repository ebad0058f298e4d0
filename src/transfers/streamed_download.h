// One GET whose body goes straight to a temporary file, chunk by chunk as it arrives: the body
// is never held in memory. Only a 2xx answer is written; any other final status leaves nothing
// on disk and is reported with its code. Blocking (run it on the blocking pool).
#pragma once
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "net/http_client.h"

namespace brivanta::transfers {

struct StreamedBody {
  long status = 0;
  std::optional<uint64_t> announced_length;  // Content-Length of the answer, when it gave one
  uint64_t written = 0;
};

enum class StreamStep {
  NoResponse,  // the request could not be sent or no answer head came back
  Status,      // the final answer is not 2xx (`status` holds it); nothing was written
  CreateTemp,  // the temporary file cannot be created
  Receive,     // the body broke off (also: shorter than announced)
  Write,       // a chunk cannot be written
  Flush,       // the temporary file cannot be completed
};

struct StreamError {
  StreamStep step;
  std::string description;  // the client's or the system's words; never an address
  long status = 0;
};

struct StreamOptions {
  bool sync = false;  // flush to the disk before closing (for files that replace the user's own)
  // The new file's mode before the process's umask: private unless the file is the user's own.
  unsigned mode = 0600;
};

// `url` without user information, query and fragment: what a downloaded file's mark may say of
// its origin (download addresses carry their credentials in the query). Empty when not a URL.
std::string address_without_secrets(std::string_view url);

// Sends `request` (its on_headers/on_body are set here) and writes a 2xx body into `temp`,
// created anew (an existing file or link there is replaced, never followed). On success the
// complete file is closed at `temp`; on a failure after its creation the partial file stays.
std::expected<StreamedBody, StreamError> stream_to_temp_file(const net::HttpClient& client, net::HttpRequest request,
                                                             const std::filesystem::path& temp,
                                                             StreamOptions options = {});

// A failed download in the words of the export, the drag cache and the download to a path:
//   NoResponse  "Falha ao iniciar download: {}"        Status  "Download falhou: {}" ("404 Not Found")
//   CreateTemp  "Falha ao criar arquivo temporário: {}" Receive "Falha ao baixar dados: {}"
//   Write       "Falha ao gravar arquivo: {}"           Flush   "Falha ao finalizar arquivo: {}"
std::string stream_failure_text(const StreamError& e);

// Renames the completed `temp` to `target`, replacing a file there in one step (blocking).
// Fails with "Falha ao finalizar arquivo: {}", the system's words.
std::expected<void, std::string> move_into_place(const std::filesystem::path& temp,
                                                 const std::filesystem::path& target);

}  // namespace brivanta::transfers
