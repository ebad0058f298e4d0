#include "net/http_status.h"

#include <gtest/gtest.h>

namespace brivanta::net {
namespace {

// Every message and log line that names a status writes it through this one table; the codes
// below are those where the earlier per-subsystem copies disagreed.
TEST(HttpStatus, CodeAndStandardReasonPhrase) {
  const std::pair<long, const char*> cases[] = {
      {200, "200 OK"},
      {103, "103 Early Hints"},
      {404, "404 Not Found"},
      {409, "409 Conflict"},
      {413, "413 Payload Too Large"},
      {418, "418 I'm a teapot"},
      {425, "425 Too Early"},
      {429, "429 Too Many Requests"},
      {444, "444 <unknown status code>"},  // phrases of single servers are not standard
      {499, "499 <unknown status code>"},
      {599, "599 <unknown status code>"},
      {511, "511 Network Authentication Required"},
      {0, "0 <unknown status code>"},
  };
  for (const auto& [code, text] : cases) EXPECT_EQ(status_text(code), text) << code;
}

}  // namespace
}  // namespace brivanta::net
