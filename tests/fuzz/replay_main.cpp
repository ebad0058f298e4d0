// Replays the checked-in inputs of every target: its seeds (corpus/<name>/) and every input that
// once broke it (regressions/<name>/). Run by the test suite, in the sanitizer build too.
//   brivanta_fuzz_replay <inputs folder>                 every target, every input
//   brivanta_fuzz_replay <inputs folder> <name> [file…]  one target: its inputs, or the files given
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/fuzz_target.h"

namespace fs = std::filesystem;

namespace {

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The regular files of `folder` in name order; none when it does not exist.
std::vector<fs::path> inputs_in(const fs::path& folder) {
  std::vector<fs::path> files;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_regular_file() && it->path().filename().string().front() != '.') files.push_back(it->path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

void replay(const brivanta::fuzz::Target& target, const std::vector<fs::path>& files) {
  for (const auto& file : files) {
    // Named before it runs, so that a crash tells which input it was.
    std::fprintf(stderr, "%s: %s\n", target.name, file.string().c_str());
    const std::string input = read_file(file);
    target.run(input);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <inputs folder> [target [file...]]\n", argv[0]);
    return 2;
  }
  const fs::path root = argv[1];
  const std::string only = argc > 2 ? argv[2] : "";
  int failures = 0;
  size_t total = 0;
  size_t ran = 0;
  for (const auto& target : brivanta::fuzz::targets()) {
    if (!only.empty() && only != target.name) continue;
    ++ran;
    if (argc > 3) {
      replay(target, std::vector<fs::path>(argv + 3, argv + argc));
      total += static_cast<size_t>(argc - 3);
      continue;
    }
    const auto seeds = inputs_in(root / "corpus" / target.name);
    const auto regressions = inputs_in(root / "regressions" / target.name);
    if (seeds.empty()) {
      std::fprintf(stderr, "%s: no seeds in %s\n", target.name, (root / "corpus" / target.name).string().c_str());
      ++failures;
    }
    replay(target, seeds);
    replay(target, regressions);
    std::printf("%s: %zu seeds, %zu regressions\n", target.name, seeds.size(), regressions.size());
    total += seeds.size() + regressions.size();
  }
  if (ran == 0) {
    std::fprintf(stderr, "no target named %s\n", only.c_str());
    return 2;
  }
  std::printf("replayed %zu inputs of %zu targets\n", total, ran);
  return failures == 0 ? 0 : 1;
}
