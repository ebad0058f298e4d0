#include "transfers/streamed_download.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>
#include <cerrno>
#include <charconv>
#include <system_error>

#include "net/http_status.h"
#include "support/fd_io.h"

namespace brivanta::transfers {
namespace {

std::optional<uint64_t> content_length(const net::Headers& headers) {
  for (const auto& [name, value] : headers) {
    if (name != "content-length") continue;
    uint64_t n = 0;
    auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
    if (ec == std::errc() && end == value.data() + value.size()) return n;
    return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

std::string address_without_secrets(std::string_view url) {
  auto parsed = boost::urls::parse_uri(url);
  if (!parsed) return {};
  boost::urls::url u(*parsed);
  u.remove_userinfo();
  u.remove_query();
  u.remove_fragment();
  return std::string(u.buffer());
}

std::expected<StreamedBody, StreamError> stream_to_temp_file(const net::HttpClient& client, net::HttpRequest request,
                                                             const std::filesystem::path& temp, StreamOptions options) {
  StreamedBody out;
  bool success_status = false;
  bool head_seen = false;
  Fd fd;
  std::optional<StreamError> local_error;

  auto open_temp = [&]() -> bool {
    ::unlink(temp.c_str());  // whatever is there (a stale file, a link) is replaced, not followed
    fd.reset(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_TRUNC | O_CLOEXEC | O_NOFOLLOW,
                    static_cast<mode_t>(options.mode)));
    if (fd.get() < 0) {
      local_error = StreamError{StreamStep::CreateTemp, errno_text(errno)};
      return false;
    }
    return true;
  };

  request.on_headers = [&](long status, const net::Headers& headers) {
    head_seen = true;
    out.status = status;
    success_status = status >= 200 && status <= 299;
    if (success_status) {
      out.announced_length = content_length(headers);
      (void)open_temp();
    }
  };
  request.on_body = [&](std::string_view chunk) {
    if (!success_status || fd.get() < 0) return false;  // an error answer is not read on
    if (!write_all(fd.get(), chunk)) {
      local_error = StreamError{StreamStep::Write, errno_text(errno)};
      return false;
    }
    out.written += chunk.size();
    return true;
  };

  auto response = client.perform(request);
  auto close_fd = [&] { fd.reset(); };

  if (local_error) {
    close_fd();
    return std::unexpected(*local_error);
  }
  if (head_seen && !success_status) {
    close_fd();
    return std::unexpected(StreamError{StreamStep::Status, "", out.status});
  }
  if (!response) {
    const bool started = head_seen;
    close_fd();
    return std::unexpected(StreamError{started ? StreamStep::Receive : StreamStep::NoResponse, response.error()});
  }
  if (!head_seen) {  // the client reports the head before any body; this is a guard only
    return std::unexpected(StreamError{StreamStep::NoResponse, "no answer"});
  }
  if (fd.get() < 0) return std::unexpected(StreamError{StreamStep::CreateTemp, "not created"});
  // (204 carries no body, whatever length it names.)
  if (out.announced_length && out.status != 204 && *out.announced_length != out.written) {
    close_fd();
    return std::unexpected(StreamError{StreamStep::Receive, "the body is shorter than announced"});
  }
  if (options.sync && ::fsync(fd.get()) != 0) {
    const int err = errno;
    close_fd();
    return std::unexpected(StreamError{StreamStep::Flush, errno_text(err)});
  }
  // Closed here, for its error: a write may fail only then.
  if (::close(fd.release()) != 0) return std::unexpected(StreamError{StreamStep::Flush, errno_text(errno)});
  return out;
}

std::string stream_failure_text(const StreamError& e) {
  switch (e.step) {
    case StreamStep::NoResponse:
      return "Falha ao iniciar download: " + e.description;
    case StreamStep::Status:
      return "Download falhou: " + net::status_text(e.status);
    case StreamStep::CreateTemp:
      return "Falha ao criar arquivo temporário: " + e.description;
    case StreamStep::Receive:
      return "Falha ao baixar dados: " + e.description;
    case StreamStep::Write:
      return "Falha ao gravar arquivo: " + e.description;
    case StreamStep::Flush:
      return "Falha ao finalizar arquivo: " + e.description;
  }
  return e.description;
}

std::expected<void, std::string> move_into_place(const std::filesystem::path& temp,
                                                 const std::filesystem::path& target) {
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    return std::unexpected("Falha ao finalizar arquivo: " + errno_text(errno));
  }
  return {};
}

}  // namespace brivanta::transfers
