// The AFL++ driver of one target: persistent mode with the test case in shared memory, so that
// one process runs many inputs. The two marker texts are how afl-fuzz recognises both modes.
#include <unistd.h>

#include <cstdio>
#include <string_view>

#include "fuzz/fuzz_target.h"

extern "C" {
int __afl_persistent_loop(unsigned int max_runs);
void __afl_manual_init();
extern unsigned char* __afl_fuzz_ptr;
extern unsigned int* __afl_fuzz_len;
// Test cases come through shared memory rather than a file.
int __afl_sharedmem_fuzzing = 1;
}

namespace {
[[gnu::used]] const char PERSISTENT_MARK[] = "##SIG_AFL_PERSISTENT##";
[[gnu::used]] const char DEFERRED_MARK[] = "##SIG_AFL_DEFER_FORKSRV##";
}  // namespace

int main() {
  const auto& all = brivanta::fuzz::targets();
  if (all.size() != 1) {
    std::fprintf(stderr, "an AFL++ driver needs exactly one target, found %zu\n", all.size());
    return 2;
  }
  const auto run = all.front().run;
  // Whatever the target sets up once (static state) happens before the fork server starts.
  run({});
  __afl_manual_init();
  while (__afl_persistent_loop(10000)) {
    // Outside afl-fuzz (a run by hand) there is no shared memory: read the case from stdin.
    if (!__afl_fuzz_ptr) {
      static char buffer[1 << 20];
      const ssize_t n = read(0, buffer, sizeof buffer);
      run(std::string_view(buffer, n > 0 ? static_cast<size_t>(n) : 0));
      continue;
    }
    run(std::string_view(reinterpret_cast<const char*>(__afl_fuzz_ptr), *__afl_fuzz_len));
  }
  return 0;
}
