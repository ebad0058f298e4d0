// The local paths of files dropped on a window, from the `text/uri-list` of the drop.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace brivanta::platform {

// The names by which a "file://HOST/…" address may name this computer besides no host and
// "localhost" (file managers write the host name into drops and copies).
struct ThisComputer {
  std::string host_name;  // as the system gives it: short or fully qualified
  std::string full_name;  // its fully qualified name; empty when unknown
};

// This computer's names as one thread learns them for any other: the host name at once, the
// fully qualified name once a look-up on a thread of its own has answered (through the
// resolver, which may wait on a DNS server for many seconds). No caller ever waits for it.
class ComputerNames {
 public:
  // The fully qualified name of a host name, "" when there is none; may block.
  using Lookup = std::function<std::string(const std::string& host_name)>;
  ComputerNames(std::string host_name, Lookup lookup);

  // Starts the look-up (once); it goes on after this object has gone.
  void learn() const;
  // What is known now; starts the look-up too.
  ThisComputer now() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// The system's names: g_get_host_name() and the resolver's canonical name for it.
const ComputerNames& system_computer_names();

// This computer's names as known now (system_computer_names()); never waits. The desktop's
// start-up begins learning them, so that they are known by the first drop or paste.
ThisComputer this_computer();

// Whether HOST names this computer: none, "localhost", or one of `self`'s names, short (up to
// the first dot) or whole, in any case, with or without a final dot.
bool names_this_computer(std::string_view host, const ThisComputer& self);

// Each "file:" URI of the list as a local file name, shown as UTF-8 (bytes that are not become
// U+FFFD), in list order. A "file:" URI whose host is not this computer (names_this_computer), or
// one that names no file, is kept as its own text (no local path, so no grant takes it); other
// URIs are left out.
std::vector<std::string> local_paths_of_uris(const char* const* uris, const ThisComputer& self = this_computer());

// The same from the text of a `text/uri-list` (lines ended by CR LF, "#" lines are comments).
std::vector<std::string> local_paths_of_uri_list(std::string_view text, const ThisComputer& self = this_computer());

// The same from the `x-special/gnome-copied-files` a file manager puts on the clipboard: a first
// line "copy" or "cut", then one URI a line.
std::vector<std::string> local_paths_of_copied_files(std::string_view text, const ThisComputer& self = this_computer());

}  // namespace brivanta::platform
