/*
 * Runs a program with its standard input read from /dev/null and its standard output and error
 * collected through two pipes, within a time limit measured on an injected clock. run spawns the
 * child in a process group of its own, reads both pipes with poll until both close or the deadline
 * passes, then polls waitpid until the child exits or the deadline passes. On time-out the whole
 * group is killed and then reaped. The result holds both outputs decoded lossily as UTF-8, the
 * exit code for a normal exit only, and the time-out flag.
 */
#include "platform/process_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "support/fd_io.h"
#include "support/text.h"

extern char** environ;

namespace brivanta::platform {

namespace {

// Spawn actions and attributes are destroyed on every return path, early error returns included.
struct SpawnActions {
  posix_spawn_file_actions_t actions;
  SpawnActions() { posix_spawn_file_actions_init(&actions); }
  ~SpawnActions() { posix_spawn_file_actions_destroy(&actions); }
};

struct SpawnAttributes {
  posix_spawnattr_t attr;
  SpawnAttributes() { posix_spawnattr_init(&attr); }
  ~SpawnAttributes() { posix_spawnattr_destroy(&attr); }
};

class LinuxProcessRunner : public ProcessRunner {
 public:
  explicit LinuxProcessRunner(ProcessClock now) : now_(std::move(now)) {}

  std::expected<ProcessResult, std::string> run(const std::vector<std::string>& argv,
                                                std::chrono::milliseconds time_limit) override {
    if (argv.empty() || argv[0].empty()) return std::unexpected(std::string("no program given"));
    int out_pipe[2];
    int err_pipe[2];
    // Close-on-exec keeps the pipe ends out of the child; only the copies dup2'd onto its output
    // descriptors survive exec, since dup2 does not carry the flag.
    if (pipe2(out_pipe, O_CLOEXEC) != 0) return std::unexpected(std::string("pipe: ") + std::strerror(errno));
    Fd out_read(out_pipe[0]), out_write(out_pipe[1]);
    if (pipe2(err_pipe, O_CLOEXEC) != 0) return std::unexpected(std::string("pipe: ") + std::strerror(errno));
    Fd err_read(err_pipe[0]), err_write(err_pipe[1]);

    SpawnActions fa;
    posix_spawn_file_actions_addopen(&fa.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&fa.actions, out_write.get(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&fa.actions, err_write.get(), STDERR_FILENO);
    // The child gets the default signal dispositions and mask, whatever this process changed,
    // and a process group of its own so that a kill at the time limit reaches its children.
    SpawnAttributes sa;
    sigset_t none;
    sigemptyset(&none);
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_setsigmask(&sa.attr, &none);
    posix_spawnattr_setsigdefault(&sa.attr, &all);
    // Group 0 makes the child's pid its group id, which the kill of -pid below relies on.
    posix_spawnattr_setpgroup(&sa.attr, 0);
    posix_spawnattr_setflags(&sa.attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, args[0], &fa.actions, &sa.attr, args.data(), environ);
    // The parent's write ends close right after the spawn: while they stayed open, the reads would
    // never see end of file.
    out_write.reset();
    err_write.reset();
    if (rc != 0) return std::unexpected("cannot start " + argv[0] + ": " + std::strerror(rc));

    std::string out;
    std::string err;
    ProcessResult result;
    // Example: a limit of 3000 ms gives a deadline 3 s after the spawn; each poll waits the time
    // left, but no more than 1000 ms.
    const auto deadline = now_() + time_limit;
    bool out_open = true;
    bool err_open = true;
    while (out_open || err_open) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now_());
      if (left.count() <= 0) {
        result.timed_out = true;
        break;
      }
      pollfd fds[2];
      nfds_t n = 0;
      if (out_open) fds[n++] = {out_read.get(), POLLIN, 0};
      if (err_open) fds[n++] = {err_read.get(), POLLIN, 0};
      const int ready = ::poll(fds, n, static_cast<int>(std::min<int64_t>(left.count(), 1000)));
      // Any poll error other than EINTR ends the reading; the wait for the child still follows.
      if (ready < 0 && errno != EINTR) break;
      for (nfds_t i = 0; i < n && ready > 0; ++i) {
        if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        char buf[8192];
        const ssize_t got = ::read(fds[i].fd, buf, sizeof buf);
        // An interrupted or empty read only skips this round; the stream stays open.
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        const bool is_out = fds[i].fd == out_read.get();
        // End of file and a hard read error both close that stream.
        if (got <= 0) {
          (is_out ? out_open : err_open) = false;
        } else {
          (is_out ? out : err).append(buf, static_cast<size_t>(got));
        }
      }
    }
    int status = 0;
    bool reaped = false;
    // Both outputs closed: the child may still run (it closed them itself), within the limit.
    while (!result.timed_out) {
      const pid_t r = ::waitpid(pid, &status, WNOHANG);
      if (r == pid || (r < 0 && errno != EINTR)) {
        reaped = r == pid;
        break;
      }
      // The deadline also bounds the wait, so a child that closed its outputs but keeps running
      // still times out.
      if (now_() >= deadline) {
        result.timed_out = true;
        break;
      }
      ::usleep(5000);
    }
    // The negative pid sends SIGKILL to the whole process group set up at the spawn.
    if (result.timed_out) ::kill(-pid, SIGKILL);
    if (!reaped) {
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }
    // On time-out or death by a signal, exit_code keeps the value ProcessResult starts with.
    if (!result.timed_out && WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
    result.standard_output = utf8_lossy(out);
    result.standard_error = utf8_lossy(err);
    return result;
  }

 private:
  ProcessClock now_;
};

}  // namespace

ProcessRunner& system_process_runner() {
  // The steady clock does not move when the wall clock is set, so the deadline holds.
  static LinuxProcessRunner runner([] { return std::chrono::steady_clock::now(); });
  return runner;
}

std::unique_ptr<ProcessRunner> process_runner_on(ProcessClock now) {
  return std::make_unique<LinuxProcessRunner>(std::move(now));
}

}  // namespace brivanta::platform
