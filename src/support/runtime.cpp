#include "support/runtime.h"

#include <malloc.h>
#include <sys/resource.h>

#include <cstdio>
#include <exception>

namespace brivanta {

Runtime::Runtime(unsigned io_threads, unsigned blocking_threads)
    : blocking_(blocking_threads == 0 ? 1 : blocking_threads) {
  if (io_threads == 0) io_threads = 1;
  for (unsigned i = 0; i < io_threads; ++i) {
    // Run by one thread: what its tasks post stays in that thread's own queue, and no other
    // thread is woken for it.
    io_.push_back(std::make_unique<asio::io_context>(1));
    guards_.push_back(asio::make_work_guard(*io_.back()));
  }
  for (auto& io : io_) threads_.emplace_back([context = io.get()] { context->run(); });
}

std::vector<asio::any_io_executor> Runtime::executors() {
  std::vector<asio::any_io_executor> out;
  out.reserve(io_.size());
  for (auto& io : io_) out.emplace_back(io->get_executor());
  return out;
}

Runtime::~Runtime() {
  stop();
}

void Runtime::stop() {
  for (auto& guard : guards_) guard.reset();
  for (auto& io : io_) io->stop();
  for (auto& t : threads_) {
    if (t.joinable()) t.join();
  }
  threads_.clear();
  blocking_.stop();
  blocking_.join();
}

void Runtime::spawn(std::function<asio::awaitable<void>()> task) {
  asio::co_spawn(*io_.front(), std::move(task), [](std::exception_ptr e) {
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
