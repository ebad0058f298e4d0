#include "support/runtime.h"

#include <malloc.h>
#include <sys/resource.h>

#include <cstdio>
#include <exception>

namespace brivanta {

Runtime::Runtime(unsigned io_threads, unsigned blocking_threads)
    : guard_(io_.get_executor()), blocking_(blocking_threads == 0 ? 1 : blocking_threads) {
  if (io_threads == 0) io_threads = 1;
  for (unsigned i = 0; i < io_threads; ++i) threads_.emplace_back([this] { io_.run(); });
}

Runtime::~Runtime() {
  stop();
}

void Runtime::stop() {
  guard_.reset();
  io_.stop();
  for (auto& t : threads_) {
    if (t.joinable()) t.join();
  }
  threads_.clear();
  blocking_.stop();
  blocking_.join();
}

void Runtime::spawn(std::function<asio::awaitable<void>()> task) {
  asio::co_spawn(io_, std::move(task), [](std::exception_ptr e) {
    if (!e) return;
    try {
      std::rethrow_exception(e);
    } catch (const std::exception& ex) {
      std::fprintf(stderr, "task failed: %s\n", ex.what());
    } catch (...) {
      std::fprintf(stderr, "task failed\n");
    }
  });
}

bool raise_descriptor_limit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return false;
  if (limit.rlim_cur == limit.rlim_max) return true;
  limit.rlim_cur = limit.rlim_max;
  return ::setrlimit(RLIMIT_NOFILE, &limit) == 0;
}

void keep_freed_memory_for_reuse() {
  // Fixed values also end glibc's own sliding thresholds. Blocks below 1 MiB (a listing's text,
  // its Graph answer) come from the heaps; a download's 2 MiB buffers are mapped once per
  // download and kept (they are recycled piece by piece).
  (void)::mallopt(M_MMAP_THRESHOLD, 1024 * 1024);
  (void)::mallopt(M_TRIM_THRESHOLD, 4 * 1024 * 1024);
}

}  // namespace brivanta
