// Driver of the transfer benchmarks (bench/upload, bench/tree): runs one operation of the host
// the way its command does and prints how long it took and the process's peak memory.
//
//   brivanta_bench_transfers upload <api origin> <alt origin> <drive id> <file>
//   brivanta_bench_transfers uploads <api origin> <alt origin> <drive id> <list file>
//   brivanta_bench_transfers tree <folder>
//
// "uploads" sends the files of a list (a line each: the parent folder's item id, a tab, the
// local path) one after another as one batch, the way a drop's batch calls the command.
//
// Output, one line: "seconds <s> peak_kib <VmHWM> <what>".
#include <boost/asio/use_future.hpp>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "net/loopback_server.h"
#include "shell/bridge.h"
#include "transfers/folder_tree.h"
#include "transfers/upload.h"

namespace {

using namespace brivanta;

long peak_kib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

int usage() {
  std::cerr << "usage: brivanta_bench_transfers upload <api origin> <alt origin> <drive id> <file>\n"
               "       brivanta_bench_transfers uploads <api origin> <alt origin> <drive id> <list file>\n"
               "       brivanta_bench_transfers tree <folder>\n";
  return 2;
}

void report(std::chrono::duration<double> took, const std::string& what) {
  std::printf("seconds %.3f peak_kib %ld %s\n", took.count(), peak_kib(), what.c_str());
}

transfers::UploadServices bench_services(const std::string& api, const std::string& alt) {
  transfers::UploadServices services = transfers::default_upload_services();
  services.graph_root = api + "/v1.0";
  services.http.http_allowed_origins = {api, alt};
  return services;
}

int upload(const std::string& api, const std::string& alt, const std::string& drive, const std::string& file) {
  Runtime runtime(2, 4);
  const transfers::UploadServices services = bench_services(api, alt);
  transfers::UploadRequest request;
  request.token = "fake-access-token";
  request.file_path = file;
  request.drive_id = drive;
  request.parent_id = "root";
  request.conflict_behavior = "replace";
  uint64_t events = 0;
  transfers::UploadEmitter emit = [&](std::string_view, const nlohmann::ordered_json&) { ++events; };
  const auto start = std::chrono::steady_clock::now();
  auto result = asio::co_spawn(runtime.executor(),
                               transfers::upload_file_to_sharepoint(runtime, emit, std::move(request), services),
                               asio::use_future)
                    .get();
  if (!result) {
    std::cerr << result.error() << "\n";
    return 1;
  }
  report(std::chrono::steady_clock::now() - start, "events " + std::to_string(events));
  runtime.stop();
  return 0;
}

int uploads(const std::string& api, const std::string& alt, const std::string& drive, const std::string& list) {
  std::vector<std::pair<std::string, std::string>> files;  // parent id, local path
  std::ifstream in(list);
  for (std::string line; std::getline(in, line);) {
    const auto tab = line.find('\t');
    if (tab == std::string::npos) continue;
    files.emplace_back(line.substr(0, tab), line.substr(tab + 1));
  }
  if (files.empty()) {
    std::cerr << "no files listed in " << list << "\n";
    return 1;
  }
  Runtime runtime(2, 4);
  const transfers::UploadServices services = bench_services(api, alt);
  uint64_t events = 0;
  transfers::UploadEmitter emit = [&](std::string_view, const nlohmann::ordered_json&) { ++events; };
  const auto start = std::chrono::steady_clock::now();
  for (std::size_t i = 0; i < files.size(); ++i) {
    transfers::UploadRequest request;
    request.token = "fake-access-token";
    request.parent_id = files[i].first;
    request.file_path = files[i].second;
    request.drive_id = drive;
    request.batch_id = "bench";
    request.total_files = static_cast<uint32_t>(files.size());
    request.file_index = static_cast<uint32_t>(i);
    request.conflict_behavior = "fail";
    auto result = asio::co_spawn(runtime.executor(),
                                 transfers::upload_file_to_sharepoint(runtime, emit, std::move(request), services),
                                 asio::use_future)
                      .get();
    if (!result) {
      std::cerr << files[i].second << ": " << result.error() << "\n";
      return 1;
    }
  }
  report(std::chrono::steady_clock::now() - start,
         "files " + std::to_string(files.size()) + " events " + std::to_string(events));
  runtime.stop();
  return 0;
}

std::string ms(std::chrono::steady_clock::duration d) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", std::chrono::duration<double, std::milli>(d).count());
  return text;
}

// What the command and the bridge do for one tree: the walk with its sorts writing the reply's
// JSON text, and the bridge's reply around it. The two parts are printed apart as well.
int tree(const std::string& folder) {
  const auto start = std::chrono::steady_clock::now();
  auto text = transfers::list_local_folder_tree_text(folder, std::filesystem::canonical(folder));
  if (!text) {
    std::cerr << text.error() << "\n";
    return 1;
  }
  const auto written = std::chrono::steady_clock::now();
  const std::size_t text_bytes = text->text.size();
  const std::string reply = shell::encode_reply(shell::json_text_value(std::move(*text)));
  const auto replied = std::chrono::steady_clock::now();
  report(replied - start, "text_bytes " + std::to_string(text_bytes) + " reply_bytes " + std::to_string(reply.size()) +
                              " tree_ms " + ms(written - start) + " reply_ms " + ms(replied - written));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  brivanta::keep_freed_memory_for_reuse();  // as the program does at start
  if (argc == 6 && std::string(argv[1]) == "upload") return upload(argv[2], argv[3], argv[4], argv[5]);
  if (argc == 6 && std::string(argv[1]) == "uploads") return uploads(argv[2], argv[3], argv[4], argv[5]);
  if (argc == 3 && std::string(argv[1]) == "tree") return tree(argv[2]);
  return usage();
}
