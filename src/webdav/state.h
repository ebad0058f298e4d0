// The state shared by the WebDAV server, its commands, the Office upload and the shell.
#pragma once
#include <atomic>
#include <cstdint>

namespace brivanta::webdav {

struct WebDavState {
  // The server's listening port on the loopback interface; 0 until it has bound. Written once by
  // the server's start task, read anywhere without a lock.
  std::atomic<uint16_t> port{0};
};

// The one process-wide state. Every member is constant-initialised, so it exists before any
// code can touch it.
extern WebDavState WEBDAV_STATE;

}  // namespace brivanta::webdav
