// Linux installer. A package is one of:
//  - the program's executable itself (an ELF file or a "#!" script);
//  - a gzip-compressed tar archive holding the executable under the running program's file name,
//    at the archive's top level or inside one top-level folder ("brivanta-2.0.80/brivanta").
// The new executable is written next to the running one ("<name>.new", or unpacked into a
// private staging folder there), flushed to disk, given the old file's permission bits and then
// renamed over the old file. rename(2) is atomic within a folder: there is never a moment without
// a complete program at the path. The running process keeps its open inode, so the new version
// runs from the next start on. Archives are unpacked by the system's tar(1).
#include "platform/installer.h"
#include "support/fd_io.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

extern char** environ;

namespace brivanta::platform {

namespace fs = std::filesystem;

namespace {

bool starts_with(std::span<const unsigned char> data, std::initializer_list<unsigned char> magic) {
  return data.size() >= magic.size() && std::equal(magic.begin(), magic.end(), data.begin());
}

bool is_gzip(std::span<const unsigned char> data) {
  return starts_with(data, {0x1f, 0x8b});
}

bool is_executable_image(std::span<const unsigned char> data) {
  return starts_with(data, {0x7f, 'E', 'L', 'F'}) || starts_with(data, {'#', '!'});
}

// Removes the path (file or folder tree) at the end of the scope unless released.
class Cleanup {
 public:
  explicit Cleanup(fs::path path) : path_(std::move(path)) {}
  ~Cleanup() {
    if (!path_.empty()) {
      std::error_code ec;
      fs::remove_all(path_, ec);
    }
  }
  Cleanup(const Cleanup&) = delete;
  Cleanup& operator=(const Cleanup&) = delete;
  void release() { path_.clear(); }

 private:
  fs::path path_;
};

std::expected<void, std::string> write_all(const fs::path& path, std::span<const unsigned char> data) {
  // Not executable while being written; the mode is set once the file is complete.
  Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (fd.get() < 0) return std::unexpected("cannot create " + path.string() + ": " + errno_text(errno));
  if (!brivanta::write_all(fd.get(), std::string_view(reinterpret_cast<const char*>(data.data()), data.size())))
    return std::unexpected("cannot write " + path.string() + ": " + errno_text(errno));
  if (::fsync(fd.get()) != 0) return std::unexpected("cannot write " + path.string() + ": " + errno_text(errno));
  if (::close(fd.release()) != 0) return std::unexpected("cannot write " + path.string() + ": " + errno_text(errno));
  return {};
}

std::expected<void, std::string> run_tar(const fs::path& archive, const fs::path& into) {
  std::string a = archive.string();
  std::string d = into.string();
  std::array<const char*, 9> argv = {"tar", "-x", "-z", "--no-same-owner", "-f", a.c_str(), "-C", d.c_str(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  int err = posix_spawnp(&pid, "tar", &actions, nullptr, const_cast<char* const*>(argv.data()), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (err != 0) return std::unexpected("cannot run tar: " + errno_text(err));
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return std::unexpected("cannot wait for tar: " + errno_text(errno));
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::unexpected("the package is not a readable archive");
  return {};
}

// The executable inside the unpacked archive: <root>/<name> or <root>/<one folder>/<name>.
std::expected<fs::path, std::string> find_in_unpacked(const fs::path& root, const fs::path& name) {
  std::error_code ec;
  std::vector<fs::path> candidates{root / name};
  std::vector<fs::path> folders;
  for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec))
    if (it->symlink_status(ec).type() == fs::file_type::directory) folders.push_back(it->path());
  if (ec) return std::unexpected("cannot read the unpacked package: " + ec.message());
  if (folders.size() == 1) candidates.push_back(folders.front() / name);
  for (const auto& candidate : candidates) {
    // Only a plain file counts: a symbolic link could point anywhere.
    if (fs::symlink_status(candidate, ec).type() == fs::file_type::regular) return candidate;
  }
  return std::unexpected("the package does not contain " + name.string());
}

bool file_starts_as_executable(const fs::path& path) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (fd.get() < 0) return false;
  std::array<unsigned char, 4> head{};
  ssize_t n = ::read(fd.get(), head.data(), head.size());
  return n > 0 && is_executable_image(std::span(head.data(), static_cast<size_t>(n)));
}

std::expected<void, std::string> flush_file(const fs::path& path) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (fd.get() < 0 || ::fsync(fd.get()) != 0)
    return std::unexpected("cannot write " + path.string() + ": " + errno_text(errno));
  return {};
}

void flush_folder(const fs::path& folder) {
  Fd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() >= 0) ::fsync(fd.get());
}

class LinuxInstaller final : public Installer {
 public:
  explicit LinuxInstaller(fs::path target) : target_(std::move(target)) {}

  std::expected<void, std::string> install(std::span<const unsigned char> package) override {
    if (target_.filename().empty()) return std::unexpected("no program file to replace");
    const fs::path folder = target_.parent_path();

    // The permission bits of the program being replaced, without set-id bits.
    mode_t mode = 0755;
    if (struct stat st{}; ::stat(target_.c_str(), &st) == 0) mode = (st.st_mode & 0777) | 0100;

    fs::path staged;
    std::optional<Cleanup> cleanup;
    if (is_gzip(package)) {
      std::string pattern = (folder / ("." + target_.filename().string() + ".update-XXXXXX")).string();
      if (!::mkdtemp(pattern.data()))
        return std::unexpected("cannot create a folder next to " + target_.string() + ": " + errno_text(errno));
      fs::path staging(pattern);
      cleanup.emplace(staging);
      fs::path archive = staging / "package.tar.gz";
      fs::path unpacked = staging / "unpacked";
      if (auto ok = write_all(archive, package); !ok) return ok;
      if (::mkdir(unpacked.c_str(), 0700) != 0)
        return std::unexpected("cannot create " + unpacked.string() + ": " + errno_text(errno));
      if (auto ok = run_tar(archive, unpacked); !ok) return ok;
      auto found = find_in_unpacked(unpacked, target_.filename());
      if (!found) return std::unexpected(found.error());
      if (!file_starts_as_executable(*found)) return std::unexpected("the package's program is not an executable");
      if (auto ok = flush_file(*found); !ok) return ok;
      staged = *found;
    } else {
      if (!is_executable_image(package)) return std::unexpected("the package is neither an executable nor a .tar.gz");
      staged = folder / (target_.filename().string() + ".new");
      std::error_code ec;
      fs::remove(staged, ec);  // left over from an interrupted attempt
      cleanup.emplace(staged);
      if (auto ok = write_all(staged, package); !ok) return ok;
    }

    if (::chmod(staged.c_str(), mode) != 0)
      return std::unexpected("cannot make " + staged.string() + " executable: " + errno_text(errno));
    if (::rename(staged.c_str(), target_.c_str()) != 0)
      return std::unexpected("cannot replace " + target_.string() + ": " + errno_text(errno));
    if (staged.parent_path() == folder) cleanup->release();  // nothing left to remove
    flush_folder(folder);
    return {};
  }

 private:
  fs::path target_;
};

}  // namespace

std::unique_ptr<Installer> make_installer(fs::path target) {
  return std::make_unique<LinuxInstaller>(std::move(target));
}

std::expected<fs::path, std::string> running_executable() {
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return std::unexpected("cannot find the running program: " + ec.message());
  return self;
}

}  // namespace brivanta::platform
