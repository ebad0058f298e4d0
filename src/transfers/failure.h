// A transfer step that failed, as its message text (Portuguese where the user reads it): what the
// commands' bodies return through std::expected.
#pragma once
#include <expected>
#include <string>

namespace brivanta::transfers {

using Failure = std::unexpected<std::string>;

}  // namespace brivanta::transfers
