// Edge coverage for AFL++ from g++'s own instrumentation: -fsanitize-coverage=trace-pc calls this
// hook at the start of every basic block; the block's address, folded into the coverage map's
// index range, goes to the AFL++ run time, which counts the edge between it and the block before.
// (AFL++'s GCC plugin does the same inline; Debian's build of it refuses the g++ of this release.)
#include <cstdint>

extern "C" void __afl_trace(uint32_t block);

extern "C" [[gnu::no_sanitize_coverage]] void __sanitizer_cov_trace_pc() {
  const auto pc = reinterpret_cast<uintptr_t>(__builtin_return_address(0));
  __afl_trace(static_cast<uint32_t>((pc >> 4) ^ (pc << 8)) & 0xFFFFu);
}

// -fsanitize-coverage=trace-cmp also reports floating-point comparisons, which the AFL++ run time
// has no use for (it solves integer comparisons only); they are taken and dropped here.
extern "C" [[gnu::no_sanitize_coverage]] void __sanitizer_cov_trace_cmpf(float, float) {}
extern "C" [[gnu::no_sanitize_coverage]] void __sanitizer_cov_trace_cmpd(double, double) {}
