#include "shell/page_recovery.h"

#include <cstdio>

#include "support/log_file.h"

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
  html += page_path;
  html += R"("><button type="submit">Recarregar</button></form>
</main>
</body>
</html>
)";
  return html;
}

std::string PageRecovery::next_url(const std::string& label, std::string_view url) {
  const auto now = now_();
  auto [it, first] = last_end_.try_emplace(label, now);
  const bool again = !first && now - it->second < REPEATED_FAILURE_WINDOW;
  it->second = now;
  return again ? page_failed_url(url) : reloaded_page_url(url);
}

void on_page_process_ended(PageRecovery& recovery, platform::Window& window, std::string_view url,
                           std::string_view reason) {
  const std::string next = recovery.next_url(window.label(), url);
  const bool failed = next == page_failed_url(url);
  const std::string line = "[window] the page of `" + window.label() + "` ended (" + std::string(reason) +
                           "): " + (failed ? "it ended twice within a minute, showing " : "loading it again, ") + next;
  std::fprintf(stderr, "%s\n", line.c_str());
  (void)append_log_line(clean_log_message(line));
  window.load_url(next);
}

}  // namespace brivanta::shell
