// The file-picker watcher over this desktop for a given time: the program's poll loop (every
// 250 ms, auto-mount off) over the Linux file-dialog probe with one source, the accessibility
// bus or the X display; or, as the reference, the same loop over a probe that looks at nothing
// ("idle": what waking up four times a second costs here). Prints one JSON line: the watcher
// thread's CPU time, the whole process's (with the D-Bus library's own worker thread), the wall
// time, the number of looks and the last answer.
// Usage: brivanta_bench_picker atspi|x11|idle SECONDS
#include <pthread.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>

#include "platform/linux/file_dialog_probe_linux.h"
#include "webdav/picker_watcher.h"

using namespace brivanta;

namespace {

double cpu_ms(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

class NoProbe final : public platform::FileDialogProbe {
 public:
  platform::FileDialogShown look() override { return platform::FileDialogShown::None; }
};

// Counts the looks and remembers the last answer.
class CountingProbe final : public platform::FileDialogProbe {
 public:
  explicit CountingProbe(platform::FileDialogProbe& inner) : inner_(inner) {}
  platform::FileDialogShown look() override {
    ++looks;
    return last = inner_.look();
  }
  int looks = 0;
  platform::FileDialogShown last = platform::FileDialogShown::None;

 private:
  platform::FileDialogProbe& inner_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s atspi|x11|idle SECONDS\n", argv[0]);
    return 2;
  }
  const std::string source = argv[1];
  const auto seconds = std::chrono::seconds(std::atoi(argv[2]));
  const auto own_pid = static_cast<uint32_t>(::getpid());
  std::unique_ptr<platform::DesktopWindowSource> accessibility, x11;
  if (source == "atspi") accessibility = platform::accessibility_bus_windows(own_pid);
  if (source == "x11") x11 = platform::x11_windows();
  if ((accessibility && !accessibility->windows()) || (x11 && !x11->windows())) {
    std::fprintf(stderr, "%s: the %s source does not answer\n", argv[0], source.c_str());
    return 1;
  }
  NoProbe idle;
  platform::LinuxFileDialogProbe linux_probe(std::move(accessibility), std::move(x11), own_pid);
  platform::FileDialogProbe& looked_at = source == "idle" ? static_cast<platform::FileDialogProbe&>(idle) : linux_probe;
  CountingProbe probe(looked_at);

  webdav::WebDavSettings settings = webdav::default_webdav_settings();
  webdav::WebDavState state(settings);
  auto services = std::make_shared<const webdav::DriveServices>();
  webdav::PickerLoop loop;
  loop.probe = [&]() -> platform::FileDialogProbe& { return probe; };
  loop.services = services;
  const auto end = std::chrono::steady_clock::now() + seconds;
  loop.sleep = [&](std::chrono::milliseconds d) {
    std::this_thread::sleep_for(d);
    return std::chrono::steady_clock::now() < end;
  };

  const double process_before = cpu_ms(CLOCK_PROCESS_CPUTIME_ID);
  const auto wall_before = std::chrono::steady_clock::now();
  double thread_ms = 0;
  std::thread watcher([&] {
    clockid_t clock{};
    pthread_getcpuclockid(pthread_self(), &clock);
    const double before = cpu_ms(clock);
    webdav::picker_poll_loop(state, loop);
    thread_ms = cpu_ms(clock) - before;
  });
  watcher.join();
  const double wall_ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wall_before).count();
  const double process_ms = cpu_ms(CLOCK_PROCESS_CPUTIME_ID) - process_before;
  std::printf("{\"thread_cpu_ms\":%.3f,\"process_cpu_ms\":%.3f,\"wall_ms\":%.1f,\"looks\":%d,\"shown\":%d}\n",
              thread_ms, process_ms, wall_ms, probe.looks, static_cast<int>(probe.last));
  return 0;
}
