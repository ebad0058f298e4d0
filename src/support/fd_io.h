// Writing a whole buffer to a file descriptor.
#pragma once
#include <string_view>

namespace brivanta {

// Writes all of `bytes` to `fd`, retrying interrupted and partial writes. False on failure,
// with errno telling why (EIO when the system wrote nothing without saying why).
bool write_all(int fd, std::string_view bytes);

}  // namespace brivanta
