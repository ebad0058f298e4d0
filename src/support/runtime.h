// The asynchronous run time shared by every subsystem: a few worker threads for asynchronous
// tasks, each running an io_context of its own, and a separate pool for blocking work (disk, zip,
// processes); and the process-wide settings the program makes once at start-up.
//
// A task stays on the thread whose context it was started on, so that nothing it does wakes
// another thread: executor() is the first thread's (the subsystems' tasks), and the loopback
// servers deal their connections out over all of them (executors()).
#pragma once
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <functional>
#include <memory>
#include <thread>
#include <type_traits>
#include <vector>

namespace brivanta {

namespace asio = boost::asio;

class Runtime {
 public:
  explicit Runtime(unsigned io_threads = 2, unsigned blocking_threads = 4);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  asio::any_io_executor executor() { return io_.front()->get_executor(); }
  // One executor a worker thread, each run by that thread alone; the first is executor().
  std::vector<asio::any_io_executor> executors();
  asio::thread_pool& blocking() { return blocking_; }

  // Starts a detached task on the first asynchronous thread; an exception escaping it is
  // reported on standard error.
  void spawn(std::function<asio::awaitable<void>()> task);

  // Posts plain work onto the first asynchronous thread.
  void post(std::function<void()> work) { asio::post(*io_.front(), std::move(work)); }

  // Runs `work` on the blocking pool and resumes the awaiting task with its result (or its
  // exception). A plain function, not a coroutine: `work` is moved into the spawned task before
  // the caller's co_await, so no temporary of the caller's expression has to outlive it.
  template <class F>
  asio::awaitable<std::invoke_result_t<F>> run_blocking(F work) {
    using R = std::invoke_result_t<F>;
    return asio::co_spawn(
        blocking_,
        [w = std::move(work)]() mutable -> asio::awaitable<R> {
          if constexpr (std::is_void_v<R>) {
            w();
            co_return;
          } else {
            co_return w();
          }
        },
        asio::use_awaitable);
  }

  // Stops the run time and joins its threads (tests; the program itself never waits).
  void stop();

 private:
  std::vector<std::unique_ptr<asio::io_context>> io_;
  std::vector<asio::executor_work_guard<asio::io_context::executor_type>> guards_;
  asio::thread_pool blocking_;
  std::vector<std::thread> threads_;
};

// Raises this process's soft limit of open descriptors to its hard limit: every connection of
// the servers, every file, pipe and socket of the program share it. False when the limit cannot
// be read or set.
bool raise_descriptor_limit();

// Lets the allocator keep a few MiB of freed memory for the next request instead of handing it
// back to the system after each one. By default glibc trims a thread's heap once 128 KiB lie
// free at its top and serves blocks from 128 KiB up by mmap: every listing and download then
// faulted its pages in anew, which cost a 500-item PROPFIND four to five times its CPU time.
void keep_freed_memory_for_reuse();

}  // namespace brivanta
