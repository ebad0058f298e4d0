#include "platform/drive_mounter.h"

#include "support/text.h"

namespace brivanta::platform {
namespace {

std::string seconds_text(std::chrono::milliseconds d) {
  const auto ms = d.count();
  if (ms % 1000 == 0) return std::to_string(ms / 1000) + " s";
  return std::to_string(ms) + " ms";
}

}  // namespace

std::string mount_failure_text(std::string_view prefix, const ProcessResult& r, std::chrono::milliseconds limit) {
  std::string err(trim_white_space(r.standard_error));
  if (r.timed_out) {
    if (!err.empty()) err += ' ';
    err += "(no answer within " + seconds_text(limit) + ")";
  }
  std::string text(prefix);
  text.append(trim_white_space(r.standard_output)).append(" ").append(err);
  return text;
}

}  // namespace brivanta::platform
