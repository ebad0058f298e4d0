// The measured side of bench/zip: packs files with the program's ZIP job, or downloads one
// address to a file with the program's download, and prints what it took.
//   brivanta_bench_zip zip ARCHIVE FILE...        → "seconds S"
//   brivanta_bench_zip download URL TARGET ORIGIN... → "seconds S rss_growth_kib K"
#include <sys/resource.h>

#include <boost/asio/use_future.hpp>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "transfers/download.h"
#include "transfers/zip_job.h"

namespace {

long peak_rss_kib() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  using namespace brivanta;
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() >= 2 && args[0] == "zip") {
    std::vector<std::filesystem::path> sources(args.begin() + 2, args.end());
    const auto start = std::chrono::steady_clock::now();
    auto r = transfers::build_zip_file(args[1], sources);
    if (!r) {
      std::fprintf(stderr, "%s\n", r.error().c_str());
      return 1;
    }
    std::printf("seconds %.3f\n", seconds_since(start));
    return 0;
  }
  if (args.size() >= 3 && args[0] == "download") {
    Runtime runtime(2, 2);
    transfers::TransferServices s;
    s.http.http_allowed_origins.assign(args.begin() + 3, args.end());
    s.download_hosts.extra_origins.assign(args.begin() + 3, args.end());
    const long before = peak_rss_kib();
    const auto start = std::chrono::steady_clock::now();
    auto r = asio::co_spawn(runtime.executor(), transfers::download_url_to_path(runtime, args[1], args[2], s),
                            asio::use_future)
                 .get();
    if (!r) {
      std::fprintf(stderr, "%s\n", r.error().c_str());
      return 1;
    }
    std::printf("seconds %.3f rss_growth_kib %ld\n", seconds_since(start), peak_rss_kib() - before);
    runtime.stop();
    return 0;
  }
  std::fprintf(stderr, "usage: %s zip ARCHIVE FILE... | download URL TARGET ORIGIN...\n", argv[0]);
  return 2;
}
