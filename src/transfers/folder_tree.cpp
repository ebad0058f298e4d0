#include "transfers/folder_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "support/utf8.h"

namespace brivanta::transfers {
namespace {

using nlohmann::ordered_json;

// A listing that keeps failing is given up after this many errors in a row.
constexpr int MAX_LISTING_ERRORS_IN_A_ROW = 8;

std::size_t depth(std::string_view s) {
  return static_cast<std::size_t>(std::count(s.begin(), s.end(), '/')) + 1;
}

std::string as_text(std::string_view bytes) {
  return is_valid_utf8(bytes) ? std::string(bytes) : utf8_lossy(bytes);
}

// The texts one after the other, in one allocation.
template <class... Parts>
std::string join(const Parts&... parts) {
  std::string out;
  out.reserve((std::string_view(parts).size() + ...));
  (out.append(parts), ...);
  return out;
}

// What one listing found. Folders are listed on several threads at once (the stat of every entry
// dominates a walk); the tree is then assembled in the order of a plain depth-first walk, so the
// result does not depend on which thread got there first.
struct Listing;

struct Entry {
  enum Kind : uint8_t { Skipped, Folder, File };
  uint32_t name_at = 0;  // the name's bytes in the listing's `names`
  uint32_t name_size = 0;
  Kind kind = Skipped;
  uint64_t size = 0;
  std::unique_ptr<Listing> folder;  // Folder: its own listing
};

struct Listing {
  bool opened = false;
  std::vector<Entry> entries;  // in the order the system listed them
  std::string names;           // the entries' names, one after the other
  std::string_view name(const Entry& e) const { return std::string_view(names).substr(e.name_at, e.name_size); }
};

class ParallelLister {
 public:
  void run(const std::string& root, Listing& out) {
    add({root, true, &out});
    const unsigned helpers = std::clamp(std::thread::hardware_concurrency(), 1u, 8u) - 1;
    std::vector<std::jthread> threads;
    for (unsigned i = 0; i < helpers; ++i) threads.emplace_back([this] { work(); });
    work();
  }

 private:
  struct Job {
    std::string path;
    bool top;  // the dropped folder: may be reached through a link
    Listing* out;
  };

  void add(Job job) {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
    ++pending_;
    ready_.notify_one();
  }

  void work() {
    for (;;) {
      Job job;
      {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [&] { return !jobs_.empty() || pending_ == 0; });
        if (jobs_.empty()) return;
        job = std::move(jobs_.back());
        jobs_.pop_back();
      }
      list(job);
      std::lock_guard lock(mutex_);
      if (--pending_ == 0) ready_.notify_all();
    }
  }

  void list(const Job& job) {
    // Below the dropped folder a link is never followed, not even one put in place of a folder
    // after it was looked at.
    const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (job.top ? 0 : O_NOFOLLOW);
    const int fd = ::open(job.path.c_str(), flags);
    DIR* dir = fd < 0 ? nullptr : ::fdopendir(fd);
    if (!dir) {
      if (fd >= 0) ::close(fd);
      return;
    }
    job.out->opened = true;
    const std::string prefix = job.path.ends_with('/') ? job.path : job.path + "/";
    int errors = 0;
    for (;;) {
      errno = 0;
      const dirent* entry = ::readdir(dir);
      if (!entry) {
        if (errno != 0 && ++errors < MAX_LISTING_ERRORS_IN_A_ROW) continue;
        break;
      }
      errors = 0;
      const std::string_view name = entry->d_name;
      if (name == "." || name == "..") continue;
      struct stat st {};
      Entry e;
      e.name_at = static_cast<uint32_t>(job.out->names.size());
      e.name_size = static_cast<uint32_t>(name.size());
      if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISLNK(st.st_mode)) {
        e.kind = Entry::Skipped;
      } else if (S_ISDIR(st.st_mode)) {
        e.kind = Entry::Folder;
        e.folder = std::make_unique<Listing>();
      } else if (S_ISREG(st.st_mode)) {
        e.kind = Entry::File;
        e.size = static_cast<uint64_t>(st.st_size);
      } else {
        continue;  // FIFOs, sockets and devices are neither folders nor files: nothing to upload
      }
      job.out->names.append(name);
      job.out->entries.push_back(std::move(e));
      if (job.out->entries.back().kind == Entry::Folder)
        add({join(prefix, name), false, job.out->entries.back().folder.get()});
    }
    ::closedir(dir);
  }

  std::mutex mutex_;
  std::condition_variable ready_;
  std::vector<Job> jobs_;
  std::size_t pending_ = 0;  // queued or running
};

struct Pending {
  const Listing* listing;
  std::string text;      // the folder's path as text
  std::string relative;  // "" for the dropped folder
};

void walk(const std::string& root, LocalFolderTree& tree) {
  Listing top;
  ParallelLister().run(root, top);
  std::vector<Pending> stack;
  stack.push_back({&top, as_text(root), {}});
  while (!stack.empty()) {
    Pending folder = std::move(stack.back());
    stack.pop_back();
    if (!folder.listing->opened) {
      tree.skipped.push_back(std::move(folder.text));
      continue;
    }
    const std::string text_prefix = folder.text.ends_with('/') ? folder.text : folder.text + "/";
    for (const Entry& e : folder.listing->entries) {
      std::string lossy;
      std::string_view name = folder.listing->name(e);
      if (!is_valid_utf8(name)) {
        lossy = utf8_lossy(name);
        name = lossy;
      }
      if (e.kind == Entry::Skipped) {
        tree.skipped.push_back(join(text_prefix, name));
        continue;
      }
      if (e.kind == Entry::File && is_ignored_system_file(name)) continue;
      std::string relative = folder.relative.empty() ? std::string(name) : join(folder.relative, "/", name);
      if (e.kind == Entry::Folder) {
        tree.dirs.push_back(relative);
        stack.push_back({e.folder.get(), join(text_prefix, name), std::move(relative)});
      } else {
        const uint64_t room = std::numeric_limits<uint64_t>::max() - tree.total_bytes;
        tree.total_bytes = e.size > room ? std::numeric_limits<uint64_t>::max() : tree.total_bytes + e.size;
        tree.files.push_back({std::move(relative), join(text_prefix, name), e.size});
      }
    }
  }
}

}  // namespace

ordered_json to_json(LocalFolderFile f) {
  // Built in place: a tree may hold a hundred thousand of these.
  ordered_json::object_t members;
  members.reserve(3);
  members.emplace_back("relativePath", std::move(f.relative_path));
  members.emplace_back("absolutePath", std::move(f.absolute_path));
  members.emplace_back("size", f.size);
  return ordered_json(std::move(members));
}

ordered_json to_json(LocalFolderTree t) {
  ordered_json::array_t files;
  files.reserve(t.files.size());
  for (auto& f : t.files) files.push_back(to_json(std::move(f)));
  ordered_json::array_t dirs(std::make_move_iterator(t.dirs.begin()), std::make_move_iterator(t.dirs.end()));
  ordered_json::array_t skipped(std::make_move_iterator(t.skipped.begin()), std::make_move_iterator(t.skipped.end()));
  ordered_json::object_t members;
  members.reserve(6);
  members.emplace_back("rootName", std::move(t.root_name));
  members.emplace_back("dirs", std::move(dirs));
  members.emplace_back("files", std::move(files));
  members.emplace_back("totalFiles", t.total_files);
  members.emplace_back("totalBytes", t.total_bytes);
  members.emplace_back("skipped", std::move(skipped));
  return ordered_json(std::move(members));
}

bool compare_relative_dirs(std::string_view a, std::string_view b) {
  const std::size_t da = depth(a);
  const std::size_t db = depth(b);
  if (da != db) return da < db;
  return a < b;  // char_traits<char> compares as unsigned bytes
}

bool is_ignored_system_file(std::string_view name) {
  auto same = [&](std::string_view lower) {
    if (name.size() != lower.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
      char c = name[i];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      if (c != lower[i]) return false;
    }
    return true;
  };
  return same("desktop.ini") || same("thumbs.db") || same(".ds_store") || same("icon\r");
}

std::optional<std::string> last_path_name(std::string_view path) {
  std::string_view last;
  while (!path.empty()) {
    const std::size_t slash = path.find('/');
    const std::string_view piece = path.substr(0, slash);
    if (!piece.empty() && piece != ".") last = piece;
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  if (last.empty() || last == "..") return std::nullopt;
  return std::string(last);
}

std::expected<LocalFolderTree, std::string> list_local_folder_tree(const std::string& folder_path) {
  struct stat st {};
  // A NUL inside the text cannot be part of a path: it would cut the path short.
  if (folder_path.find('\0') != std::string::npos || ::stat(folder_path.c_str(), &st) != 0) {
    return std::unexpected("Pasta não encontrada: " + folder_path);
  }
  if (!S_ISDIR(st.st_mode)) return std::unexpected("O caminho não é uma pasta: " + folder_path);
  auto name = last_path_name(folder_path);
  if (!name || !is_valid_utf8(*name)) return std::unexpected("Não foi possível ler o nome da pasta: " + folder_path);

  LocalFolderTree tree;
  tree.root_name = std::move(*name);
  walk(folder_path, tree);

  // Sort on precomputed depths; the order is that of compare_relative_dirs.
  std::vector<std::pair<std::size_t, std::string>> dirs;
  dirs.reserve(tree.dirs.size());
  for (auto& d : tree.dirs) dirs.emplace_back(depth(d), std::move(d));
  std::stable_sort(dirs.begin(), dirs.end(), [](const auto& a, const auto& b) {
    return a.first != b.first ? a.first < b.first : a.second < b.second;
  });
  for (std::size_t i = 0; i < dirs.size(); ++i) tree.dirs[i] = std::move(dirs[i].second);
  // Sorting indices keeps the records in place; the index breaks ties, so the order is stable.
  std::vector<uint32_t> order(tree.files.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<uint32_t>(i);
  std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
    const int c = tree.files[a].relative_path.compare(tree.files[b].relative_path);
    return c != 0 ? c < 0 : a < b;
  });
  std::vector<LocalFolderFile> files;
  files.reserve(order.size());
  for (uint32_t i : order) files.push_back(std::move(tree.files[i]));
  tree.files = std::move(files);
  tree.total_files =
      static_cast<uint32_t>(std::min<std::size_t>(tree.files.size(), std::numeric_limits<uint32_t>::max()));
  return tree;
}

asio::awaitable<std::expected<ordered_json, std::string>> list_local_folder_tree_command(Runtime& runtime,
                                                                                         std::string folder_path) {
  auto tree = co_await runtime.run_blocking([&] { return list_local_folder_tree(folder_path); });
  if (!tree) co_return std::unexpected(std::move(tree.error()));
  co_return to_json(std::move(*tree));
}

std::string upload_file_stub() {
  return "stub";
}

}  // namespace brivanta::transfers
