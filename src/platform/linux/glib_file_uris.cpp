/*
 * Turns file URIs from drops and clipboard text into local paths, deciding by each URI's host
 * whether it names this computer. ComputerNames keeps one shared State behind a mutex: now()
 * returns the host name at once and starts, only once, a detached thread that fills in the fully
 * qualified name when the resolver answers. local_paths_of_copied_files strips the "copy" or "cut"
 * line and passes the rest to local_paths_of_uri_list, which splits it with GLib and passes the
 * array to local_paths_of_uris; there each URI's host is checked by names_this_computer against
 * one ThisComputer snapshot.
 */
#include "platform/linux/glib_file_uris.h"

#include <glib.h>
#include <netdb.h>

#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "support/text.h"

namespace brivanta::platform {

namespace {

using GText = std::unique_ptr<gchar, decltype(&g_free)>;

bool is_file_uri(const char* uri) {
  return g_ascii_strncasecmp(uri, "file:", 5) == 0;
}

// An empty name matches nothing, so an unknown (empty) full_name never names a host.
bool same_name(std::string_view a, std::string_view b) {
  return !a.empty() && equals_ignore_ascii_case(a, b);
}

// "box.example.org" gives "box"; a name without a dot comes back whole.
std::string_view short_name(std::string_view name) {
  return name.substr(0, name.find('.'));
}

// The canonical name the resolver gives `host_name` (from /etc/hosts on most machines), when
// it is a qualified one.
std::string fully_qualified(const char* host_name) {
  addrinfo hints{};
  hints.ai_flags = AI_CANONNAME;
  addrinfo* found = nullptr;
  // A resolver failure or an empty answer gives "", so the full name stays unknown.
  if (getaddrinfo(host_name, nullptr, &hints, &found) != 0 || !found) return {};
  std::string name = found->ai_canonname ? found->ai_canonname : "";
  freeaddrinfo(found);
  // A canonical name without a dot adds nothing to the host name, so it counts as none.
  return name.find('.') == std::string::npos ? std::string() : name;
}

}  // namespace

// Shared through shared_ptr by the object and the look-up thread, so the thread can outlive the
// ComputerNames and still write into live memory.
struct ComputerNames::State {
  std::mutex mutex;
  ThisComputer known;
  bool started = false;
  Lookup lookup;
};

ComputerNames::ComputerNames(std::string host_name, Lookup lookup) : state_(std::make_shared<State>()) {
  state_->known.host_name = std::move(host_name);
  state_->lookup = std::move(lookup);
}

void ComputerNames::learn() const {
  std::string host_name;
  {
    std::lock_guard lock(state_->mutex);
    // started is set under the lock before any thread exists, so callers racing here start one
    // look-up at most; it stays set even if no thread can be made.
    if (state_->started) return;
    state_->started = true;
    host_name = state_->known.host_name;
  }
  try {
    // The host name was copied out under the lock, so the look-up may block without holding the
    // mutex; only storing its answer takes it.
    std::thread([state = state_, host_name = std::move(host_name)] {
      std::string full = state->lookup(host_name);
      std::lock_guard lock(state->mutex);
      state->known.full_name = std::move(full);
    }).detach();
  } catch (const std::system_error&) {
    // No thread for it: the host name alone names this computer.
  }
}

ThisComputer ComputerNames::now() const {
  learn();
  std::lock_guard lock(state_->mutex);
  return state_->known;
}

const ComputerNames& system_computer_names() {
  // The host name is read once, at first use; the look-up goes through fully_qualified.
  static const ComputerNames names(g_get_host_name(),
                                   [](const std::string& host_name) { return fully_qualified(host_name.c_str()); });
  return names;
}

ThisComputer this_computer() {
  return system_computer_names().now();
}

bool names_this_computer(std::string_view host, const ThisComputer& self) {
  if (host.empty()) return true;
  if (host.ends_with('.')) host.remove_suffix(1);  // "name." is the same host as "name"
  if (same_name(host, "localhost")) return true;
  // Example: self {"box", "box.example.org"}; host "BOX.example.org." loses its dot and matches
  // the full name in any case, and host "box" matches the short form.
  for (std::string_view name : {std::string_view(self.host_name), std::string_view(self.full_name)}) {
    if (name.ends_with('.')) name.remove_suffix(1);
    // A system name of "localhost" was already tried against host above.
    if (same_name(name, "localhost")) continue;
    if (same_name(host, name) || same_name(host, short_name(name))) return true;
  }
  return false;
}

std::vector<std::string> local_paths_of_uris(const char* const* uris, const ThisComputer& self) {
  std::vector<std::string> paths;
  if (!uris) return paths;
  for (const char* const* u = uris; *u; ++u) {
    gchar* host_out = nullptr;
    // g_filename_from_uri gives null for a URI that names no file; the host comes back separately,
    // and both are freed by their GText.
    GText file(g_filename_from_uri(*u, &host_out, nullptr), g_free);
    GText host(host_out, g_free);
    if (file && names_this_computer(host ? host.get() : "", self)) {
      GText shown(g_filename_display_name(file.get()), g_free);
      paths.emplace_back(shown.get());
    } else if (is_file_uri(*u)) {
      // A file address of another computer (or none at all) stays as written, which names no
      // local path: the grant refuses it by name instead of reading a local file of that path.
      GText shown(g_utf8_make_valid(*u, -1), g_free);
      paths.emplace_back(shown.get());
    }
  }
  return paths;
}

std::vector<std::string> local_paths_of_uri_list(std::string_view text, const ThisComputer& self) {
  // Copied so that GLib gets NUL-terminated text, which a string_view need not have.
  const std::string terminated(text);
  std::unique_ptr<gchar*, decltype(&g_strfreev)> uris(g_uri_list_extract_uris(terminated.c_str()), g_strfreev);
  return local_paths_of_uris(uris.get(), self);
}

std::vector<std::string> local_paths_of_copied_files(std::string_view text, const ThisComputer& self) {
  const auto end = text.find('\n');
  std::string_view action = text.substr(0, end);
  if (action.ends_with('\r')) action.remove_suffix(1);
  if (action != "copy" && action != "cut") return {};
  // An action line with nothing after it names no files.
  if (end == std::string_view::npos) return {};
  return local_paths_of_uri_list(text.substr(end + 1), self);
}

}  // namespace brivanta::platform
