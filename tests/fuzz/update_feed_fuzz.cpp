// The update feed and the versions and dates in it: a feed either reads as a manifest whose
// fields keep their promises or is refused with a reason; versions order consistently.
#include <string>

#include "fuzz/fuzz_target.h"
#include "shell/updater.h"

namespace {

using namespace brivanta::shell;
using brivanta::fuzz::require;

void versions_order(std::string_view a_text, std::string_view b_text) {
  const auto a = parse_semver(a_text);
  const auto b = parse_semver(b_text);
  if (a) require((*a <=> *a) == 0, "a version equals itself");
  if (!a || !b) return;
  const auto ab = *a <=> *b;
  const auto ba = *b <=> *a;
  require((ab < 0 && ba > 0) || (ab > 0 && ba < 0) || (ab == 0 && ba == 0), "version order is antisymmetric");
}

}  // namespace

BRIVANTA_FUZZ_TARGET(update_feed) {
  const auto manifest = parse_update_feed(input, "linux-x86_64");
  if (manifest) {
    require(parse_semver(manifest->version).has_value(), "the manifest's version is a semantic version");
    require(manifest->pub_date.empty() || is_rfc3339_date_time(manifest->pub_date), "the date is RFC 3339");
    require(!manifest->package.url.empty() && !manifest->package.signature.empty(),
            "the platform entry names a package and its signature");
  } else {
    require(!manifest.error().empty(), "a refused feed has a reason");
  }
  // The text on its own as a version and as a date, and its two halves against each other.
  (void)is_rfc3339_date_time(input);
  const size_t half = input.size() / 2;
  versions_order(input.substr(0, half), input.substr(half));
  versions_order(input, "2.0.79");
}
