// The threads of the test's process, for tests that show work runs on a fixed set of threads.
#pragma once
#include <dirent.h>

#include <cstddef>

namespace brivanta::testing {

// The threads the process has now.
inline std::size_t thread_count() {
  std::size_t n = 0;
  if (DIR* d = ::opendir("/proc/self/task")) {
    while (dirent* e = ::readdir(d)) n += e->d_name[0] != '.';
    ::closedir(d);
  }
  return n;
}

}  // namespace brivanta::testing
