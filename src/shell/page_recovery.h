// A window whose page lost its web process (a crash, the memory limit, a kill): the page is
// loaded again from its start, and says once that it was; when the process's pages end again
// within a minute, the windows show a page of the program's own that says so, with a button that
// loads the page again, instead of loading it in a loop. When that page's process ends too (a web
// process that cannot start at all), the windows are left as they are: "Abrir Brivanta" or a
// second launch loads them again, at most once a minute.
//
// The rule is kept per web process, not per window: windows whose pages share a process (the
// office-save window runs in the main window's) end together, and one end is one end for all of
// them.
#pragma once
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/app_handle.h"
#include "platform/window_host.h"

namespace brivanta::shell {

// The load parameter that tells the page it was loaded again after its web process ended:
// "{page}?reloadedAfterFailure=1".
inline constexpr std::string_view PAGE_RELOADED_PARAM = "reloadedAfterFailure";
// The page a window shows after its page ended twice within REPEATED_FAILURE_WINDOW.
inline constexpr std::string_view PAGE_FAILED_PATH = "/page-failed.html";
inline constexpr std::chrono::seconds REPEATED_FAILURE_WINDOW{60};
// Once the windows were left ended, the least time between two web processes started for them.
inline constexpr std::chrono::seconds PROCESS_START_INTERVAL{60};

// `url` with the load parameter added to its query.
std::string reloaded_page_url(std::string_view url);
// The failure page's address beside `url` (same scheme and host).
std::string page_failed_url(std::string_view url);
// Whether `url` is the failure page's address (any query or fragment).
bool is_page_failed_url(std::string_view url);
// The failure page: what happened and a "Recarregar" button that loads `page_path` (the
// windows' page, "/index.html") afresh. It has no script: it needs nothing the page that ended
// needed.
std::string page_failed_html(std::string_view page_path);

class PageRecovery {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  explicit PageRecovery(Clock now = [] { return std::chrono::steady_clock::now(); }) : now_(std::move(now)) {}

  // A window of the program's page `url`, whose page runs in the web process of the window
  // `process` (its own label when it has a process of its own).
  void add_window(const std::string& label, const std::string& process, const std::string& url);

  enum class Action {
    Reload,           // the page again with the load parameter
    ShowFailurePage,  // the failure page
    LeaveEnded,       // nothing: the window stays as it is
  };
  struct Ended {
    Action action = Action::Reload;
    std::string url;           // what to load (empty for LeaveEnded)
    bool first_window = true;  // the first of the process's windows to report this end
  };
  // The windows whose pages run in the same web process as the window `label`'s, itself included.
  std::vector<std::string> windows_sharing_process_with(const std::string& label) const;

  // The page of the window `label` has ended; `failure_page_only`: the failure page was all its
  // process's windows showed. The first window of a process to report an end decides for all of
  // them: the page again, or the failure page when the process's pages ended less than
  // REPEATED_FAILURE_WINDOW before, or nothing when it was the failure page that ended; the
  // process's other windows that report the same end get the same. A window that was not added
  // is left as it is.
  Ended page_ended(const std::string& label, bool failure_page_only);

  struct Reopen {
    std::vector<std::pair<std::string, std::string>> loads;          // windows (label, url) to load now
    std::optional<std::chrono::steady_clock::duration> retry_after;  // ask again after this long
  };
  // The user asked for the program's windows ("Abrir Brivanta", a second launch): the windows left
  // ended, each with its page again, unless a web process was started for them less than
  // PROCESS_START_INTERVAL before; then nothing now and, once per wait, the time after which to
  // ask again (`retry`: that second ask).
  Reopen reopen(bool retry = false);

 private:
  struct Process {
    unsigned ends = 0;  // ends decided so far
    Action last_action = Action::Reload;
    std::optional<std::chrono::steady_clock::time_point> last_end;
    std::optional<std::chrono::steady_clock::time_point> last_start;
    bool left_ended = false;
    bool retry_pending = false;
  };
  struct WindowState {
    std::string process;
    std::string url;
    unsigned ends = 0;  // the process's ends this window has had its answer for
  };

  Clock now_;
  std::map<std::string, Process> processes_;
  std::map<std::string, WindowState> windows_;
};

// The window's handler: asks `recovery` (with what the windows of `host` sharing the process
// show), writes "[window] the page of `{label}` ended ({reason}): {what now}" to the log file and
// to stderr (once per end for windows left as they are), then loads what `recovery` says.
void on_page_process_ended(PageRecovery& recovery, platform::WindowHost& host, platform::Window& window,
                           std::string_view reason);

// "Abrir Brivanta" and a second launch: loads the windows left ended again now (one log line
// each), or once the interval allows (the wait logged once).
void reload_ended_pages(PageRecovery& recovery, platform::AppHandle& app);

}  // namespace brivanta::shell
