/*
 * Decides what a window shows after its web process ends and builds the addresses it loads.
 * PageRecovery keeps one Process record per web process and one WindowState per window; page_ended
 * lets the first window reporting an end decide, and the process's other windows copy that answer
 * by comparing end counters. on_page_process_ended asks it and loads the answer;
 * reload_ended_pages uses reopen for windows left ended, rescheduling itself through a timer when
 * a process was started too recently.
 */
#include "shell/page_recovery.h"

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <algorithm>
#include <cstdio>

#include "support/log_file.h"
#include "support/runtime.h"

namespace brivanta::shell {

std::string reloaded_page_url(std::string_view url) {
  std::string out(url.substr(0, url.find('#')));
  out += out.find('?') == std::string::npos ? '?' : '&';
  out += PAGE_RELOADED_PARAM;
  out += "=1";
  return out;
}

std::string page_failed_url(std::string_view url) {
  const auto scheme_end = url.find("://");
  // Without a scheme only the bare path is returned.
  if (scheme_end == std::string_view::npos) return std::string(PAGE_FAILED_PATH);
  const auto path = url.find('/', scheme_end + 3);
  return std::string(url.substr(0, path)) + std::string(PAGE_FAILED_PATH);
}

std::string page_failed_html(std::string_view page_path) {
  std::string html = R"(<!doctype html>
<html lang="pt-BR">
<head>
<meta charset="utf-8">
<title>Brivanta Desktop</title>
<style>
  body { font-family: system-ui, sans-serif; margin: 0; min-height: 100vh; display: flex; align-items: center;
         justify-content: center; background: #f4f5f7; color: #1f2937; }
  main { max-width: 28rem; padding: 2rem; text-align: center; }
  h1 { font-size: 1.25rem; margin: 0 0 0.75rem; }
  p { margin: 0 0 1.5rem; line-height: 1.5; }
  button { font: inherit; padding: 0.5rem 1.25rem; border: 0; border-radius: 0.375rem; background: #2563eb;
           color: #fff; cursor: pointer; }
</style>
</head>
<body>
<main role="alert">
<h1>A janela parou de funcionar</h1>
<p>A página desta janela foi encerrada duas vezes em menos de um minuto, por isso não foi carregada de novo.</p>
<form method="get" action=")";
  // The form submits by GET to this path, so the button loads the windows' page without any
  // script.
  html += page_path;
  html += R"("><button type="submit">Recarregar</button></form>
</main>
</body>
</html>
)";
  return html;
}

bool is_page_failed_url(std::string_view url) {
  const auto scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos) return false;
  // std::min clamps npos to the end, so an address with no path yields an empty path and is not
  // the failure page.
  std::string_view path = url.substr(std::min(url.size(), url.find('/', scheme_end + 3)));
  path = path.substr(0, path.find_first_of("?#"));
  return path == PAGE_FAILED_PATH;
}

void PageRecovery::add_window(const std::string& label, const std::string& process, const std::string& url) {
  // The window starts at the process's current end count, so it is not handed the answer of an end
  // that happened before it was added.
  windows_[label] = WindowState{process, url, processes_[process].ends};
}

std::vector<std::string> PageRecovery::windows_sharing_process_with(const std::string& label) const {
  std::vector<std::string> labels;
  const auto w = windows_.find(label);
  if (w == windows_.end()) return labels;
  for (const auto& [other, window] : windows_)
    if (window.process == w->second.process) labels.push_back(other);
  return labels;
}

PageRecovery::Ended PageRecovery::page_ended(const std::string& label, bool failure_page_only) {
  const auto w = windows_.find(label);
  // An unknown window is left as it is and counts as first, so its end is still logged.
  if (w == windows_.end()) return {Action::LeaveEnded, {}, true};
  WindowState& window = w->second;
  Process& process = processes_[window.process];
  auto url_for = [&window](Action a) {
    return a == Action::Reload            ? reloaded_page_url(window.url)
           : a == Action::ShowFailurePage ? page_failed_url(window.url)
                                          : std::string();
  };
  // Another window of the same process already decided this end; this window takes the same action
  // instead of counting a second end.
  if (window.ends < process.ends) {  // an end another window of the process has reported already
    window.ends = process.ends;
    return {process.last_action, url_for(process.last_action), false};
  }
  const auto now = now_();
  Action action = Action::Reload;
  if (failure_page_only) {
    action = Action::LeaveEnded;
  } else if (process.last_end && now - *process.last_end < REPEATED_FAILURE_WINDOW) {
    action = Action::ShowFailurePage;
  }
  process.left_ended = action == Action::LeaveEnded;
  // A window left ended starts no process, so last_start stays at the previous start that reopen
  // measures from.
  if (!process.left_ended) process.last_start = now;
  process.last_end = now;
  process.last_action = action;
  window.ends = ++process.ends;
  return {action, url_for(action), true};
}

PageRecovery::Reopen PageRecovery::reopen(bool retry) {
  Reopen out;
  const auto now = now_();
  for (auto& [name, process] : processes_) {
    if (!process.left_ended) continue;
    if (retry) process.retry_pending = false;
    // Example: last start at t=0 and an ask at t=20 s report a 40 s wait; a further ask at t=30 s
    // finds retry_pending set and adds nothing, so only one timer runs per wait.
    if (process.last_start && now - *process.last_start < PROCESS_START_INTERVAL) {
      if (!process.retry_pending) {
        process.retry_pending = true;
        const auto wait = *process.last_start + PROCESS_START_INTERVAL - now;
        // With several processes waiting, the shortest wait is reported.
        out.retry_after = out.retry_after ? std::min(*out.retry_after, wait) : wait;
      }
      continue;
    }
    process.left_ended = false;
    process.retry_pending = false;
    process.last_start = now;
    for (const auto& [label, window] : windows_)
      if (window.process == name) out.loads.emplace_back(label, reloaded_page_url(window.url));
  }
  return out;
}

namespace {

void log_window_line(const std::string& line) {
  std::fprintf(stderr, "%s\n", line.c_str());
  (void)append_log_line(clean_log_message(line));
}

void reload_ended_pages(PageRecovery& recovery, platform::AppHandle& app, bool retry) {
  const auto reopen = recovery.reopen(retry);
  for (const auto& [label, url] : reopen.loads) {
    // Labels whose window no longer exists are skipped.
    if (auto* window = app.window_host().find_window(label)) {
      log_window_line("[window] loading the page of `" + label + "` again, as asked: " + url);
      window->load_url(url);
    }
  }
  if (!reopen.retry_after) return;
  // Rounded up so the timer never fires before the interval has passed: 40.2 s becomes 41 s.
  const auto wait = std::chrono::ceil<std::chrono::seconds>(*reopen.retry_after);
  log_window_line("[window] the windows left as they were load again in " + std::to_string(wait.count()) +
                  " s: a web process was started for them less than a minute ago");
  // The coroutine holds `recovery` and `app` by reference, so both must outlive the wait.
  app.runtime().spawn([&recovery, &app, wait]() -> asio::awaitable<void> {
    asio::steady_timer timer(co_await asio::this_coro::executor, wait);
    co_await timer.async_wait(asio::use_awaitable);
    // The second ask goes back through post_ui with retry set, which clears retry_pending so the
    // process can be started or rescheduled.
    app.post_ui([&recovery, &app] { reload_ended_pages(recovery, app, true); });
  });
}

}  // namespace

void on_page_process_ended(PageRecovery& recovery, platform::WindowHost& host, platform::Window& window,
                           std::string_view reason) {
  // Starts true and turns false once any window of the process still shows a real page; windows
  // that cannot be found are ignored.
  bool failure_page_only = true;
  for (const auto& label : recovery.windows_sharing_process_with(window.label())) {
    const auto* other = label == window.label() ? &window : host.find_window(label);
    if (other && !is_page_failed_url(other->url())) failure_page_only = false;
  }
  const auto ended = recovery.page_ended(window.label(), failure_page_only);
  std::string what;
  switch (ended.action) {
    case PageRecovery::Action::Reload:
      what = "loading it again, " + ended.url;
      break;
    case PageRecovery::Action::ShowFailurePage:
      what = "it ended twice within a minute, showing " + ended.url;
      break;
    case PageRecovery::Action::LeaveEnded:
      what =
          "it showed the failure page; the windows of its web process are left as they are until "
          "\"Abrir Brivanta\" or a second launch";
      break;
  }
  // For a process left ended, only the first reporting window logs, giving one line per end.
  if (ended.action != PageRecovery::Action::LeaveEnded || ended.first_window)
    log_window_line("[window] the page of `" + window.label() + "` ended (" + std::string(reason) + "): " + what);
  // LeaveEnded carries an empty URL, so nothing is loaded.
  if (!ended.url.empty()) window.load_url(ended.url);
}

void reload_ended_pages(PageRecovery& recovery, platform::AppHandle& app) {
  reload_ended_pages(recovery, app, false);
}

}  // namespace brivanta::shell
