// Handing local files to the desktop: showing them in the file manager and opening them with the
// application registered for their type. Linux: the desktop's file-manager D-Bus service and GIO
// (linux/file_manager_linux.cpp). Every member runs on the user-interface thread; none of them
// goes through a command shell.
#pragma once
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace brivanta::platform {

class FileManager {
 public:
  virtual ~FileManager() = default;

  // Shows the folder holding `item` with the item selected. Returns once the file manager has
  // been asked; does not wait for its window. Fails with the system's description.
  virtual std::expected<void, std::string> show_item(const std::filesystem::path& item) = 0;
  // Opens `folder` in the file manager; fails for anything that is not an existing folder.
  virtual std::expected<void, std::string> open_folder(const std::filesystem::path& folder) = 0;
  // Opens a local file with the application registered for its type; returns once it started.
  virtual std::expected<void, std::string> open_file(const std::filesystem::path& file) = 0;
  // Opens an address with the application registered for its scheme (Office document links).
  virtual std::expected<void, std::string> open_uri(const std::string& uri) = 0;
  // True when some application is registered for addresses of `scheme` (lower case, no colon).
  virtual bool has_scheme_handler(std::string_view scheme) const = 0;

  // Types this platform runs as programs beyond the common blocked list (`lower_ext` is lower case).
  virtual bool blocks_extension(std::string_view lower_ext) const = 0;
  // True when opening `file` would run code. Linux: a regular file with an execute bit, or one
  // whose content type, as the desktop determines it from the name and, separately, from the
  // first bytes, is an executable, an installer, a script or a desktop entry.
  virtual bool runs_as_program(const std::filesystem::path& file) const = 0;
};

// The running desktop's file manager.
FileManager& system_file_manager();

}  // namespace brivanta::platform
