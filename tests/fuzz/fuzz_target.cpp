/*
 * Keeps targets in a function-local static vector, so each Registration object that
 * BRIVANTA_FUZZ_TARGET defines can append to it during static initialisation, whatever the order
 * of files; targets() hands the drivers that same vector.
 */
#include "fuzz/fuzz_target.h"

#include <cstdio>
#include <cstdlib>

namespace brivanta::fuzz {

namespace {
std::vector<Target>& registry() {
  static std::vector<Target> all;
  return all;
}
}  // namespace

const std::vector<Target>& targets() {
  return registry();
}

Registration::Registration(const char* name, TargetFunction run) {
  registry().push_back({name, run});
}

void require(bool holds, std::string_view what) {
  if (holds) return;
  std::fprintf(stderr, "fuzz: broken promise: %.*s\n", static_cast<int>(what.size()), what.data());
  std::abort();
}

// "a\nb\n" yields {"a","b"}, since start then equals the size; empty text yields none.
std::vector<std::string> lines_of(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    lines.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

}  // namespace brivanta::fuzz
