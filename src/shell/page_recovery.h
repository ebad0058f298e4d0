// A window whose page lost its web process (a crash, the memory limit, a kill): the page is
// loaded again from its start, and says once that it was; when the same window's page ends again
// within a minute, the window shows a page of the program's own that says so, with a button that
// loads the page again, instead of loading it in a loop.
#pragma once
#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "platform/window_host.h"

namespace brivanta::shell {

// The load parameter that tells the page it was loaded again after its web process ended:
// "{page}?reloadedAfterFailure=1".
inline constexpr std::string_view PAGE_RELOADED_PARAM = "reloadedAfterFailure";
// The page a window shows after its page ended twice within REPEATED_FAILURE_WINDOW.
inline constexpr std::string_view PAGE_FAILED_PATH = "/page-failed.html";
inline constexpr std::chrono::seconds REPEATED_FAILURE_WINDOW{60};

// `url` with the load parameter added to its query.
std::string reloaded_page_url(std::string_view url);
// The failure page's address beside `url` (same scheme and host).
std::string page_failed_url(std::string_view url);
// The failure page: what happened and a "Recarregar" button that loads `page_path` (the
// windows' page, "/index.html") afresh. It has no script: it needs nothing the page that ended
// needed.
std::string page_failed_html(std::string_view page_path);

class PageRecovery {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  explicit PageRecovery(Clock now = [] { return std::chrono::steady_clock::now(); }) : now_(std::move(now)) {}

  // What the window `label`, whose page is `url`, loads now that its page has ended: the page
  // again with the load parameter, or the failure page when its page ended less than
  // REPEATED_FAILURE_WINDOW before. Called on the user-interface thread only.
  std::string next_url(const std::string& label, std::string_view url);

 private:
  Clock now_;
  std::map<std::string, std::chrono::steady_clock::time_point> last_end_;
};

// The window's handler: writes "[window] the page of `{label}` ended ({reason}): {what now}" to
// the log file and to stderr, then loads what `recovery` says.
void on_page_process_ended(PageRecovery& recovery, platform::Window& window, std::string_view url,
                           std::string_view reason);

}  // namespace brivanta::shell
