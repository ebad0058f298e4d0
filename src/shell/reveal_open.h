// Showing a local file in the file manager and opening it with its default application, for the
// web interface. Both accept a local path or a "file://" address and refuse other addresses;
// opening also refuses file types that run code.
#pragma once
#include <expected>
#include <functional>
#include <string>
#include <string_view>

namespace brivanta::platform {
class FileManager;
}

namespace brivanta::shell {

// The 37 types that run code when opened; `lower_ext` without the dot, already lower case.
bool is_blocked_extension(std::string_view lower_ext);

// The local path of a "file://" address: every leading "file://" (lower case) and then every
// leading "/" removed; with `separator` '\\' each "/" becomes "\\", otherwise the path is
// absolute ("/" and the rest; empty when nothing is left). No percent-decoding.
std::string file_address_local_form(std::string_view address, char separator);

std::expected<void, std::string> reveal_in_file_manager(platform::FileManager& files, std::string_view path);
// Whether an Office link's document address ("ms-word:ofe|u|" and the address) may be handed on.
using OfficeAddressRule = std::function<bool(std::string_view address)>;

// An Office link is opened only when the rule allows the address after its "|u|"; any other
// link is refused as an address of another scheme.
std::expected<void, std::string> open_path_in_default_app(platform::FileManager& files, std::string_view path,
                                                          const OfficeAddressRule& office_address_allowed);

}  // namespace brivanta::shell
