// Puts a downloaded and already verified update package in place of the running program.
// Linux (linux/installer_linux.cpp): the package is either the program's executable itself or
// a .tar.gz holding it; the new executable replaces the file of the running binary by an atomic
// rename in the same folder. The running process keeps the old inode, so nothing changes until
// the program is started again, and then the new version runs.
#pragma once
#include <expected>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

namespace brivanta::platform {

class Installer {
 public:
  virtual ~Installer() = default;
  // Called only after the package's signature has been checked.
  virtual std::expected<void, std::string> install(std::span<const unsigned char> package) = 0;
};

// The installer replacing `target`, the file of the program to update.
std::unique_ptr<Installer> make_installer(std::filesystem::path target);

// The file of the running program (resolved, absolute). Read it once at start-up: after an
// install the kernel reports the old file as deleted.
std::expected<std::filesystem::path, std::string> running_executable();

}  // namespace brivanta::platform
