// A fuzz target: a function from bytes to nothing that feeds one reader of outside input and
// checks what the reader promises. A broken promise aborts the process, which both drivers
// report: the replay of the checked-in inputs (under the sanitizers, in the test suite) and the
// AFL++ driver of the long runs by hand.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace brivanta::fuzz {

using TargetFunction = void (*)(std::string_view input);

struct Target {
  const char* name;  // also the folder of its inputs: corpus/<name>/ and regressions/<name>/
  TargetFunction run;
};

// Every target linked into the program, in the order of registration.
const std::vector<Target>& targets();

struct Registration {
  Registration(const char* name, TargetFunction run);
};

// Prints what was expected and aborts when `holds` is false.
void require(bool holds, std::string_view what);

// The pieces of `text` between line feeds (carriage returns kept); no piece after a final one.
std::vector<std::string> lines_of(std::string_view text);

}  // namespace brivanta::fuzz

// Defines and registers the target `name`: BRIVANTA_FUZZ_TARGET(update_feed) { ... input ... }
#define BRIVANTA_FUZZ_TARGET(name)                                                                             \
  static void brivanta_fuzz_##name(std::string_view input);                                                    \
  static const ::brivanta::fuzz::Registration brivanta_fuzz_registration_##name(#name, &brivanta_fuzz_##name); \
  static void brivanta_fuzz_##name(std::string_view input)
