// Fakes of the desktop and the application handle for tests of the shell and of command bodies.
// One FakeDesktop plays every capability of the desktop (windows, pointer, tray, save dialog,
// clipboard); FakeApp hands each out on its own, as the program does.
//
//   FakeApp app;                              // owns a FakeDesktop and a Runtime
//   auto& main = app.desktop_fake().add_window("main");
//   main.inner_position = platform::Point{100, 50};
//   app.desktop_fake().cursor = platform::Point{140, 70};
//   ... run code taking platform::AppHandle& ...
//   EXPECT_EQ(main.calls(), (std::vector<std::string>{"show", "focus"}));
//   EXPECT_EQ(app.emitted().size(), 1u);
//
// FakeDesktop::post runs work inline by default; with `queue_posts = true` it keeps the work
// until run_posted(). FakeApp::exit_process throws FakeExit so a test can observe the code.
#pragma once
#include <nlohmann/json.hpp>

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/app_handle.h"
#include "platform/clipboard.h"
#include "platform/pointer.h"
#include "platform/save_dialog.h"
#include "platform/tray.h"
#include "platform/window_host.h"
#include "support/runtime.h"

namespace brivanta::testing {

// The fields are public so tests can set them directly. Each operation is appended to calls under
// the mutex. With fail_operations set, op still records the call but skips the effect and answers
// false.
class FakeWindow : public platform::Window {
 public:
  // settings is declared before visible, so it is filled first and visible reads the moved-in
  // value. Swapping the two declarations would read a moved-from object.
  explicit FakeWindow(platform::WindowSettings s) : settings(std::move(s)), visible(settings.visible) {}

  // Settable state.
  platform::WindowSettings settings;
  bool visible = true;
  bool minimized = false;
  bool fail_operations = false;  // every operation answers false
  // nullopt makes the accessor report that the platform could not give the value, as when a window
  // has no position yet.
  std::optional<platform::Point> inner_position_value = platform::Point{0, 0};
  std::optional<platform::Size> inner_size_value = platform::Size{800, 600};
  std::optional<platform::Point> outer_position_value = platform::Point{0, 0};
  std::optional<platform::Size> outer_size_value = platform::Size{800, 600};
  std::optional<double> scale = 1.0;
  std::optional<platform::MonitorInfo> monitor;
  std::string shown_url;  // the last address loaded; the settings' page before any

  // What happened to the window, in order: "show", "hide", "focus", "unminimize", "minimize",
  // "set_size WxH", "set_position X,Y", "start_dragging", "close", "load URL".
  std::vector<std::string> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  std::vector<std::string> scripts() const {
    std::lock_guard lock(mutex_);
    return scripts_;
  }
  // closed_ is atomic, so it can be read without the mutex from any thread.
  bool closed() const { return closed_; }

  const std::string& label() const override { return settings.label; }
  bool show() override {
    return op("show", [&] { visible = true; });
  }
  bool hide() override {
    return op("hide", [&] { visible = false; });
  }
  bool focus() override {
    return op("focus", [] {});
  }
  bool unminimize() override {
    return op("unminimize", [&] { minimized = false; });
  }
  bool minimize() override {
    return op("minimize", [&] { minimized = true; });
  }
  bool set_size(platform::Size s) override {
    // Only the inner size changes; the outer size keeps its own value.
    return op("set_size " + std::to_string(s.width) + "x" + std::to_string(s.height), [&] { inner_size_value = s; });
  }
  // Coordinates are logged without trailing zeros, so (100,12.5) is recorded as "set_position
  // 100,12.5".
  bool set_position(platform::Point p) override {
    return op("set_position " + number(p.x) + "," + number(p.y), [&] { inner_position_value = p; });
  }
  bool start_dragging() override {
    return op("start_dragging", [] {});
  }
  // close ignores fail_operations and always marks the window closed.
  void close() override {
    record("close");
    closed_ = true;
  }
  bool is_visible() const override { return visible; }
  bool is_minimized() const override { return minimized; }
  std::optional<platform::Point> inner_position() const override { return inner_position_value; }
  std::optional<platform::Size> inner_size() const override { return inner_size_value; }
  std::optional<platform::Point> outer_position() const override { return outer_position_value; }
  std::optional<platform::Size> outer_size() const override { return outer_size_value; }
  std::optional<double> scale_factor() const override { return scale; }
  std::optional<platform::MonitorInfo> current_monitor() const override { return monitor; }
  void run_script(const std::string& script) override {
    std::lock_guard lock(mutex_);
    scripts_.push_back(script);
  }
  // record locks and releases the mutex before the lock below is taken. std::mutex is not
  // recursive, so the two locks must stay one after the other, not nested.
  void load_url(const std::string& url) override {
    record("load " + url);
    std::lock_guard lock(mutex_);
    shown_url = url;
  }
  // Before any load_url, the page from the settings is answered.
  std::string url() const override {
    std::lock_guard lock(mutex_);
    return shown_url.empty() ? settings.url : shown_url;
  }

 private:
  // std::to_string gives six decimals. 100.0 becomes "100.000000", then "100." and then "100".
  // 12.5 becomes "12.5", and 0 becomes "0.".
  static std::string number(double v) {
    std::string s = std::to_string(v);
    s.erase(s.find_last_not_of('0') + 1);
    if (!s.empty() && s.back() == '.') s.pop_back();
    return s;
  }
  void record(std::string call) {
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
  }
  template <class F>
  bool op(std::string call, F&& effect) {
    record(std::move(call));
    if (fail_operations) return false;
    effect();
    return true;
  }

  mutable std::mutex mutex_;
  std::vector<std::string> calls_;
  std::vector<std::string> scripts_;
  std::atomic<bool> closed_{false};
};

class FakeDesktop : public platform::WindowHost,
                    public platform::Pointer,
                    public platform::Tray,
                    public platform::SaveDialog,
                    public platform::Clipboard {
 public:
  // The thread that builds the desktop counts as the user-interface thread for on_ui_thread.
  FakeDesktop() : ui_thread_(std::this_thread::get_id()) {}

  // Settable state.
  std::optional<platform::Point> cursor = platform::Point{0, 0};
  std::vector<platform::MonitorInfo> monitors;
  std::optional<std::string> save_dialog_answer;
  std::optional<std::string> clipboard;
  bool clipboard_fails = false;
  std::vector<std::string> clipboard_files;
  bool create_window_fails = false;
  bool queue_posts = false;
  int tray_removed = 0;
  // Filled on every create_window call, including those that fail.
  std::vector<platform::WindowSettings> created;  // settings of create_window calls

  FakeWindow& add_window(const std::string& label) {
    platform::WindowSettings s;
    s.label = label;
    return add_window(std::move(s));
  }
  // Windows are held through unique_ptr, so the returned reference stays valid when later
  // additions grow the vector.
  FakeWindow& add_window(platform::WindowSettings s) {
    std::lock_guard lock(mutex_);
    auto w = std::make_unique<FakeWindow>(std::move(s));
    FakeWindow& ref = *w;
    windows_.push_back(std::move(w));
    return ref;
  }
  // Answers the first window with the label, or nullptr.
  FakeWindow* fake_window(std::string_view label) {
    std::lock_guard lock(mutex_);
    for (auto& w : windows_) {
      if (w->label() == label) return w.get();
    }
    return nullptr;
  }

  platform::Window* find_window(std::string_view label) override { return fake_window(label); }
  std::vector<platform::Window*> windows() override {
    std::lock_guard lock(mutex_);
    std::vector<platform::Window*> out;
    for (auto& w : windows_) out.push_back(w.get());
    return out;
  }
  std::expected<platform::Window*, std::string> create_window(const platform::WindowSettings& settings) override {
    created.push_back(settings);
    if (create_window_fails) return std::unexpected(std::string("create_window failed"));
    return &add_window(settings);
  }

  std::optional<platform::Point> cursor_position() const override { return cursor; }
  // The rectangle is half-open. For a monitor at x 0 and 100 wide, x 99.5 is inside and x 100 is
  // not.
  std::optional<platform::MonitorInfo> monitor_at(platform::Point p) const override {
    for (const auto& m : monitors) {
      if (p.x >= m.x && p.y >= m.y && p.x < m.x + static_cast<double>(m.width) &&
          p.y < m.y + static_cast<double>(m.height))
        return m;
    }
    return std::nullopt;
  }

  void remove() override { ++tray_removed; }

  // The window, title and filters are ignored. A nullopt answer acts like a cancelled dialog.
  std::optional<std::string> show(platform::Window*, const std::string&,
                                  const std::vector<platform::SaveDialogFilter>&) override {
    return save_dialog_answer;
  }
  bool write_text(const std::string& text) override {
    if (clipboard_fails) return false;
    clipboard = text;
    return true;
  }
  std::optional<std::string> read_text() override { return clipboard; }
  std::vector<std::string> file_paths() override { return clipboard_files; }

  // Inline work holds the recursive ui_work_ lock, so posts from several threads run one after
  // another. Work posted from inside work on the same thread re-enters without deadlock.
  void post(std::function<void()> work) override {
    if (!queue_posts) {
      // At once, but one piece at a time, as on the one user-interface thread (work that posts
      // more runs that at once too).
      std::lock_guard one_at_a_time(ui_work_);
      work();
      return;
    }
    std::lock_guard lock(mutex_);
    posted_.push_back(std::move(work));
  }
  // Runs the queued work (and whatever it queues) on the calling thread; answers how many ran.
  int run_posted() {
    int ran = 0;
    for (;;) {
      // Each piece is taken out under the lock but run after releasing it, so work may queue more
      // without deadlocking. The loop ends only when the queue is empty.
      std::function<void()> next;
      {
        std::lock_guard lock(mutex_);
        if (posted_.empty()) return ran;
        next = std::move(posted_.front());
        posted_.pop_front();
      }
      next();
      ++ran;
    }
  }
  bool on_ui_thread() const override { return std::this_thread::get_id() == ui_thread_; }

 private:
  std::thread::id ui_thread_;
  std::recursive_mutex ui_work_;
  mutable std::recursive_mutex mutex_;
  std::vector<std::unique_ptr<FakeWindow>> windows_;
  std::deque<std::function<void()>> posted_;
};

// Carries the exit code, and its message reads "exit N" for code N.
struct FakeExit : std::runtime_error {
  explicit FakeExit(int c) : std::runtime_error("exit " + std::to_string(c)), code(c) {}
  int code;
};

struct EmittedEvent {
  std::string event;
  std::string source_label;
  nlohmann::ordered_json payload;
};

// The one desktop serves every capability. runtime_ is declared after desktop_, so it is destroyed
// before the desktop it may post to.
class FakeApp : public platform::AppHandle {
 public:
  explicit FakeApp(unsigned io_threads = 2, unsigned blocking_threads = 2) : runtime_(io_threads, blocking_threads) {}

  FakeDesktop& desktop_fake() { return desktop_; }
  platform::WindowHost& window_host() override { return desktop_; }
  platform::Pointer& pointer() override { return desktop_; }
  platform::SaveDialog& save_dialog() override { return desktop_; }
  platform::Clipboard& clipboard() override { return desktop_; }
  Runtime& runtime() override { return runtime_; }

  // Each event is copied in under the mutex. emitted() answers a copy, so the caller gets a
  // snapshot that later emits do not change.
  void emit(std::string_view event, std::string_view source_label, const nlohmann::ordered_json& payload) override {
    std::lock_guard lock(mutex_);
    emitted_.push_back({std::string(event), std::string(source_label), payload});
  }
  std::vector<EmittedEvent> emitted() const {
    std::lock_guard lock(mutex_);
    return emitted_;
  }

  // Goes through FakeDesktop::post, so queue_posts also decides whether UI work runs at once or
  // waits for run_posted.
  void post_ui(std::function<void()> work) override { desktop_.post(std::move(work)); }

  // Always throws, which keeps [[noreturn]] true. A test catches FakeExit and reads code.
  [[noreturn]] void exit_process(int code) override { throw FakeExit(code); }

 private:
  FakeDesktop desktop_;
  Runtime runtime_;
  mutable std::mutex mutex_;
  std::vector<EmittedEvent> emitted_;
};

}  // namespace brivanta::testing
