#include "webdav/picker_watcher.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>

namespace brivanta::webdav {
namespace {

constexpr std::string_view DIALOG_CLASS = "#32770";
constexpr std::string_view FILE_VIEW_CLASS = "DirectUIHWND";
constexpr std::string_view FILE_NAME_BOX_CLASS = "ComboBoxEx32";
constexpr std::u16string_view SAVE_WORDS[] = {u"salvar", u"save", u"guardar"};

// Linux keeps thread names to 15 bytes.
constexpr const char* THREAD_NAME = "brivanta-picker";

}  // namespace

bool is_save_dialog_title(std::u16string_view title) {
  // The words are ASCII, and the only characters outside ASCII whose lower case holds an ASCII
  // letter are U+0130 ("i" and a combining dot) and U+212A ("k"), neither of which is in a word:
  // lower-casing the ASCII units alone finds exactly what full Unicode lower-casing would, and
  // units that are not ASCII (surrogates included) can never be part of a match.
  std::u16string lower(title);
  for (char16_t& u : lower) {
    if (u >= u'A' && u <= u'Z') u = static_cast<char16_t>(u - u'A' + u'a');
  }
  for (std::u16string_view word : SAVE_WORDS) {
    if (lower.find(word) != std::u16string::npos) return true;
  }
  return false;
}

bool open_picker_showing(platform::WindowProbe& probe) {
  const auto dialog = probe.find_top_level_window(DIALOG_CLASS);
  if (!dialog) return false;
  if (!probe.find_child_window(*dialog, FILE_VIEW_CLASS) && !probe.find_child_window(*dialog, FILE_NAME_BOX_CLASS))
    return false;
  const std::u16string title = probe.window_title(*dialog, PICKER_TITLE_UNITS);
  if (title.empty()) return true;
  return !is_save_dialog_title(title);
}

void picker_poll(WebDavState& state, platform::WindowProbe& probe, const DriveServices& services) {
  constexpr auto relaxed = std::memory_order_relaxed;
  const bool open = open_picker_showing(probe);
  const bool was = state.picker_active.load(relaxed);
  state.picker_active.store(open, relaxed);
  if (open) {
    if (!was) state.picker_closed_at_ms.store(0, relaxed);
    const uint16_t port = state.port.load(relaxed);
    if (state.auto_mount.load(relaxed) && state.mounted_letter.load(relaxed) == 0 && port != 0) {
      if (auto mounted = mount_webdav_drive(state, port, services); !mounted)
        state.log("[picker] WebDAV auto-mount failed: " + mounted.error());
    }
    return;
  }
  if (was) state.picker_closed_at_ms.store(state.now(), relaxed);
  if (state.mounted_letter.load(relaxed) == 0) return;
  const uint64_t closed = state.picker_closed_at_ms.load(relaxed);
  const uint64_t now = state.now();
  if (closed == 0) {
    state.picker_closed_at_ms.store(now, relaxed);  // the grace period starts now
  } else if ((now < closed ? 0 : now - closed) > PICKER_GRACE_MS) {
    unmount_webdav_drive(state, state.port.load(relaxed), services);
    state.mounted_letter.store(0, relaxed);
  }
}

void picker_poll_loop(WebDavState& state, const PickerLoop& loop) {
  do {
    auto services = loop.services();
    picker_poll(state, loop.probe(), *services);
  } while (loop.sleep(PICKER_POLL_INTERVAL));
}

std::expected<void, std::string> start_picker_thread(std::function<void()> body) {
  try {
    std::thread thread(std::move(body));
    (void)::pthread_setname_np(thread.native_handle(), THREAD_NAME);
    thread.detach();
    return {};
  } catch (const std::system_error& e) {
    return std::unexpected(std::string(e.what()));
  }
}

void start_file_picker_hook() {
  auto started = start_picker_thread([] {
    PickerLoop loop;
    loop.probe = []() -> platform::WindowProbe& { return platform::system_window_probe(); };
    loop.services = [] { return drive_services(); };
    loop.sleep = [](std::chrono::milliseconds d) {
      std::this_thread::sleep_for(d);
      return true;
    };
    picker_poll_loop(WEBDAV_STATE, loop);
  });
  if (!started) {
    const std::string line = "failed to spawn file-picker poll thread: " + started.error() + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
    std::_Exit(101);
  }
}

}  // namespace brivanta::webdav
