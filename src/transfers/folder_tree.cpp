#include "transfers/folder_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/file_open.h"
#include "support/fd_io.h"
#include "support/json_text.h"
#include "support/text.h"
#include "transfers/entry_stats.h"
#include "transfers/page_paths.h"

namespace brivanta::transfers {
namespace {

namespace fs = std::filesystem;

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

// What one listing found. Folders are listed on several threads at once (the stat of every file
// dominates a walk), each listing also putting its own entries in order; the tree is then
// assembled from the listings alone, so the result does not depend on which thread got where
// first: folders and skipped entries in the order of a plain depth-first walk, files folder by
// folder in the order of their paths, which spares a sort of all files.
struct Listing;

struct Entry {
  enum Kind : uint8_t { Skipped, Folder, File, Other };
  uint32_t name_at = 0;  // the name, as text, in the listing's `names`
  uint32_t name_size = 0;
  Kind kind = Skipped;
  uint64_t size = 0;
  std::unique_ptr<Listing> folder;  // Folder: its own listing
};

struct Listing {
  bool opened = false;
  // A folder taken from the listing's entry type without a stat of its own, found unusable when
  // it was to be opened: its entry cannot be looked at or is a link. It counts as Skipped.
  bool entry_unusable = false;
  std::vector<Entry> entries;   // in the order the system listed them
  std::vector<uint32_t> order;  // `entries` by the order of the relative paths below this folder
  std::string names;            // the entries' names as text, one after the other
  // Set while the tree is assembled: the folder's path as text, and the prefixes of what is in it.
  std::string text;
  std::string text_prefix;
  std::string relative_prefix;
  // The two prefixes as they read inside JSON strings, for the reply.
  std::string text_json;
  std::string relative_json;
  std::string_view name(const Entry& e) const { return std::string_view(names).substr(e.name_at, e.name_size); }
  bool skipped(const Entry& e) const {
    return e.kind == Entry::Skipped || (e.kind == Entry::Folder && e.folder->entry_unusable);
  }
};

// Byte-wise order of what two entries of one folder put into the relative paths below it: a
// folder's name counts with the "/" that follows it, so that "a.txt" < "a/x.txt" < "a0.txt" as
// the whole paths compare. 0 when the two read the same.
int compare_entries(const Listing& l, const Entry& a, const Entry& b) {
  const std::string_view x = l.name(a);
  const std::string_view y = l.name(b);
  const std::size_t common = std::min(x.size(), y.size());
  if (const int c = common == 0 ? 0 : std::memcmp(x.data(), y.data(), common); c != 0) return c;
  // Where one name ends, a folder's path goes on with "/" and a file's ends.
  auto next = [common](std::string_view name, const Entry& e) -> int {
    if (name.size() > common) return static_cast<unsigned char>(name[common]);
    return e.kind == Entry::Folder ? '/' : -1;
  };
  const int cx = next(x, a);
  const int cy = next(y, b);
  return cx == cy ? 0 : (cx < cy ? -1 : 1);
}

// Puts `order` in place; true when two entries read the same.
bool sort_listing(Listing& l) {
  l.order.resize(l.entries.size());
  for (std::size_t i = 0; i < l.order.size(); ++i) l.order[i] = static_cast<uint32_t>(i);
  std::sort(l.order.begin(), l.order.end(), [&](uint32_t a, uint32_t b) {
    const int c = compare_entries(l, l.entries[a], l.entries[b]);
    return c != 0 ? c < 0 : a < b;
  });
  for (std::size_t i = 1; i < l.order.size(); ++i) {
    if (compare_entries(l, l.entries[l.order[i - 1]], l.entries[l.order[i]]) == 0) return true;
  }
  return false;
}

class ParallelLister {
 public:
  // Lists the tree below the open folder `root` into `out`. True when two entries of one folder
  // have names that read the same once turned into text (bytes that are not UTF-8 can): their
  // files then tie and only a sort of all files orders them.
  bool run(Fd root, Listing& out) {
    add({nullptr, {}, std::move(root), false, &out});
    const unsigned helpers = std::clamp(std::thread::hardware_concurrency(), 1u, 8u) - 1;
    {
      std::vector<std::jthread> threads;
      threads.reserve(helpers);
      for (unsigned i = 0; i < helpers; ++i) threads.emplace_back([this] { work(); });
      work();
    }
    return names_collide_;
  }

 private:
  // One thread's own: its stats and what a listing gathers for them.
  struct Scratch {
    EntryStats stats;
    std::vector<std::size_t> unknown;     // indices into the listing's entries
    std::vector<std::size_t> unknown_at;  // where their names begin in `raw_names`
    std::string raw_names;                // the names as listed, each followed by a NUL
    std::vector<const char*> names;
    std::vector<EntryStat> answers;
  };

  // A folder to list: the entry `name` of the open folder `parent`, or the top folder `top`.
  // Every folder is opened inside the one that listed it, never by its path, so that a link put
  // in place of a folder above it after it was listed cannot lead the walk elsewhere.
  struct Job {
    std::shared_ptr<DIR> parent;
    std::string name;
    Fd top;
    bool not_looked;  // known a folder from its listing's entry type only
    Listing* out;
  };

  void add(Job job) {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
    ++pending_;
    ready_.notify_one();
  }

  void work() {
    Scratch scratch;
    for (;;) {
      Job job;
      {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [&] { return !jobs_.empty() || pending_ == 0; });
        if (jobs_.empty()) return;
        job = std::move(jobs_.back());
        jobs_.pop_back();
      }
      list(job, scratch);
      std::lock_guard lock(mutex_);
      if (--pending_ == 0) ready_.notify_all();
    }
  }

  void list(Job& job, Scratch& scratch) {
    // Below the dropped folder a link is never followed, not even one put in place of a folder
    // after it was looked at.
    Fd folder;
    if (job.parent) {
      auto opened =
          platform::open_entry_without_link(::dirfd(job.parent.get()), job.name.c_str(), O_RDONLY | O_DIRECTORY);
      if (opened) folder = std::move(*opened);
    } else {
      folder = std::move(job.top);
    }
    // Kept open while folders found in it wait to be opened inside it.
    const std::shared_ptr<DIR> dir = open_listing(std::move(folder));
    if (!dir) {
      if (job.not_looked) {
        // What a stat of the entry would have said: unreadable or a link is a skipped entry; a
        // folder that cannot be opened is a skipped folder.
        struct stat st {};
        job.out->entry_unusable =
            ::fstatat(::dirfd(job.parent.get()), job.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            S_ISLNK(st.st_mode);
      }
      return;
    }
    job.parent.reset();
    Listing& out = *job.out;
    out.opened = true;
    int errors = 0;
    for (;;) {
      errno = 0;
      const dirent* entry = ::readdir(dir.get());
      if (!entry) {
        if (errno != 0 && ++errors < MAX_LISTING_ERRORS_IN_A_ROW) continue;
        break;
      }
      errors = 0;
      const std::string_view name = entry->d_name;
      if (name == "." || name == "..") continue;
      Entry e;
      if (entry->d_type == DT_DIR) {
        e.kind = Entry::Folder;  // looked at when it is opened
      } else if (entry->d_type == DT_LNK) {
        e.kind = Entry::Skipped;
      } else {
        // Looked at with the folder's other such entries once the listing is complete.
        scratch.unknown.push_back(out.entries.size());
        scratch.unknown_at.push_back(scratch.raw_names.size());
        scratch.raw_names.append(name);
        scratch.raw_names.push_back('\0');
      }
      e.name_at = static_cast<uint32_t>(out.names.size());
      if (is_valid_utf8(name)) {
        out.names.append(name);
      } else {
        out.names.append(utf8_lossy(name));
      }
      e.name_size = static_cast<uint32_t>(out.names.size() - e.name_at);
      if (e.kind == Entry::Folder) {
        e.folder = std::make_unique<Listing>();
        add({dir, std::string(name), Fd(), true, e.folder.get()});
      }
      out.entries.push_back(std::move(e));
    }
    if (!scratch.unknown.empty()) look_at_unknown(dir, out, scratch);
    if (sort_listing(out)) names_collide_ = true;
  }

  // The entries of `out` whose listing type did not say what they are: a stat of each, all in
  // one go, tells. FIFOs, sockets and devices are neither folders nor files: nothing to upload.
  void look_at_unknown(const std::shared_ptr<DIR>& dir, Listing& out, Scratch& scratch) {
    scratch.names.clear();
    for (std::size_t at : scratch.unknown_at) scratch.names.push_back(scratch.raw_names.data() + at);
    scratch.stats.look_at(::dirfd(dir.get()), scratch.names, scratch.answers);
    bool others = false;
    for (std::size_t i = 0; i < scratch.unknown.size(); ++i) {
      Entry& e = out.entries[scratch.unknown[i]];
      const EntryStat& answer = scratch.answers[i];
      switch (answer.kind) {
        case EntryStat::Unusable:
          e.kind = Entry::Skipped;
          break;
        case EntryStat::Folder:
          e.kind = Entry::Folder;
          e.folder = std::make_unique<Listing>();
          add({dir, scratch.names[i], Fd(), false, e.folder.get()});
          break;
        case EntryStat::File:
          e.kind = Entry::File;
          e.size = answer.size;
          break;
        case EntryStat::Other:
          e.kind = Entry::Other;
          others = true;
          break;
      }
    }
    if (others) std::erase_if(out.entries, [](const Entry& e) { return e.kind == Entry::Other; });
    scratch.unknown.clear();
    scratch.unknown_at.clear();
    scratch.raw_names.clear();
  }

  std::mutex mutex_;
  std::condition_variable ready_;
  std::vector<Job> jobs_;
  std::size_t pending_ = 0;  // queued or running
  std::atomic<bool> names_collide_ = false;
};

uint64_t add_bytes(uint64_t total, uint64_t size) {
  const uint64_t room = std::numeric_limits<uint64_t>::max() - total;
  return size > room ? std::numeric_limits<uint64_t>::max() : total + size;
}

uint32_t file_count(std::size_t files) {
  return static_cast<uint32_t>(std::min<std::size_t>(files, std::numeric_limits<uint32_t>::max()));
}

// What the listings gave, before the files are written out.
struct Walked {
  Listing top;
  bool names_collide = false;
  std::size_t files = 0;
  std::size_t text_room = 0;  // the files' share of the reply text, escapes aside
};

// The depth-first walk with its stack of pending folders: the folders and the skipped entries
// in the order met, and the files too when `with_files` (they are then sorted whole). Gives
// every listed folder its path prefixes.
void walk_in_listing_order(Walked& w, LocalFolderTree& tree, bool with_files) {
  std::vector<Listing*> stack{&w.top};
  while (!stack.empty()) {
    Listing& folder = *stack.back();
    stack.pop_back();
    if (!folder.opened) {
      tree.skipped.push_back(std::move(folder.text));
      continue;
    }
    folder.text_prefix = folder.text.ends_with('/') ? folder.text : folder.text + "/";
    for (const Entry& e : folder.entries) {
      const std::string_view name = folder.name(e);
      if (folder.skipped(e)) {
        tree.skipped.push_back(join(folder.text_prefix, name));
        continue;
      }
      if (e.kind == Entry::File) {
        if (is_ignored_system_file(name)) continue;
        ++w.files;
        w.text_room += folder.relative_prefix.size() + folder.text_prefix.size() + 2 * name.size() + 64;
        if (with_files) {
          tree.total_bytes = add_bytes(tree.total_bytes, e.size);
          tree.files.push_back({join(folder.relative_prefix, name), join(folder.text_prefix, name), e.size});
        }
        continue;
      }
      Listing& child = *e.folder;
      tree.dirs.push_back(join(folder.relative_prefix, name));
      child.relative_prefix = join(tree.dirs.back(), "/");
      child.text = join(folder.text_prefix, name);
      stack.push_back(&child);
    }
  }
}

// Calls `on_file(folder, entry)` for the files in the order of their relative paths, folder by
// folder: each folder's entries are already in that order, and a folder's files all sort together
// at its place. `on_folder(folder)` comes before the files of each folder that was listed.
template <class OnFolder, class OnFile>
void for_each_file_in_path_order(Listing& top, OnFolder on_folder, OnFile on_file) {
  struct Frame {
    Listing* folder;
    std::size_t next;
  };
  std::vector<Frame> stack;
  auto enter = [&](Listing& l) {
    if (!l.opened) return;
    on_folder(l);
    stack.push_back({&l, 0});
  };
  enter(top);
  while (!stack.empty()) {
    Listing& folder = *stack.back().folder;
    std::size_t& next = stack.back().next;
    if (next == folder.order.size()) {
      stack.pop_back();
      continue;
    }
    const Entry& e = folder.entries[folder.order[next++]];
    if (folder.skipped(e)) continue;
    if (e.kind == Entry::Folder) {
      enter(*e.folder);
    } else if (!is_ignored_system_file(folder.name(e))) {
      on_file(std::as_const(folder), e);
    }
  }
}

// Byte-wise by relative path; the walk order breaks ties (only names that read alike tie).
void sort_files_whole(LocalFolderTree& tree) {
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
}

// In the order of compare_relative_dirs, sorted on precomputed depths.
void sort_dirs(std::vector<std::string>& dirs) {
  std::vector<std::pair<std::size_t, std::string>> keyed;
  keyed.reserve(dirs.size());
  for (auto& d : dirs) keyed.emplace_back(depth(d), std::move(d));
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
    return a.first != b.first ? a.first < b.first : a.second < b.second;
  });
  for (std::size_t i = 0; i < keyed.size(); ++i) dirs[i] = std::move(keyed[i].second);
}

// Lists the tree below the open folder `folder`, named `root` as given, into `w` and `tree`: the
// folders in order and the skipped entries. The files go into `tree` as well (sorted whole) only
// when names collide; otherwise they stay in the listings, to be taken out in order by
// for_each_file_in_path_order.
void walk(const std::string& root, Fd folder, Walked& w, LocalFolderTree& tree) {
  w.names_collide = ParallelLister().run(std::move(folder), w.top);
  w.top.text = as_text(root);
  walk_in_listing_order(w, tree, w.names_collide);
  if (w.names_collide) sort_files_whole(tree);
  sort_dirs(tree.dirs);
}

// The dropped folder, open, and its tree with its name so far.
struct Root {
  LocalFolderTree tree;
  Fd folder;  // none when it cannot be listed (it is then the one skipped folder)
};

// The checks of the given path, in their order, on the folder opened at `local` following no
// link (a link put there after the grant counts as no folder).
std::expected<Root, std::string> checked_root(const std::string& folder_path, const fs::path& local) {
  // A NUL inside the text cannot be part of a path: it would cut the path short.
  if (folder_path.find('\0') != std::string::npos) return std::unexpected("Pasta não encontrada: " + folder_path);
  auto place = platform::open_without_links(local, O_PATH);
  struct stat st {};
  if (!place || ::fstat(place->get(), &st) != 0) return std::unexpected("Pasta não encontrada: " + folder_path);
  if (!S_ISDIR(st.st_mode)) return std::unexpected("O caminho não é uma pasta: " + folder_path);
  auto name = last_path_name(folder_path);
  if (!name || !is_valid_utf8(*name)) return std::unexpected("Não foi possível ler o nome da pasta: " + folder_path);
  Root root;
  root.tree.root_name = std::move(*name);
  // The folder found, opened for its listing (which needs the right to read it).
  if (auto listed = platform::open_entry_without_link(place->get(), ".", O_RDONLY | O_DIRECTORY))
    root.folder = std::move(*listed);
  return root;
}

void append_number(std::string& out, uint64_t n) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
  out.append(digits, end);
}

void append_strings(std::string& out, const std::vector<std::string>& texts) {
  out.push_back('[');
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) out.push_back(',');
    append_json_string(out, texts[i]);
  }
  out.push_back(']');
}

std::size_t strings_room(const std::vector<std::string>& texts) {
  std::size_t room = 0;
  for (const auto& s : texts) room += s.size() + 3;
  return room;
}

// The reply up to the first file: {"rootName":…,"dirs":[…],"files":[
void append_head(std::string& out, const LocalFolderTree& t) {
  out += R"({"rootName":)";
  append_json_string(out, t.root_name);
  out += R"(,"dirs":)";
  append_strings(out, t.dirs);
  out += R"(,"files":[)";
}

// The reply after the last file: ],"totalFiles":…,"totalBytes":…,"skipped":[…]}
void append_tail(std::string& out, const LocalFolderTree& t) {
  out += R"(],"totalFiles":)";
  append_number(out, t.total_files);
  out += R"(,"totalBytes":)";
  append_number(out, t.total_bytes);
  out += R"(,"skipped":)";
  append_strings(out, t.skipped);
  out.push_back('}');
}

// The reply straight from the listings, without a record of each file: each folder's two path
// prefixes are escaped once, each file's name once for both of its paths.
std::string reply_text(Walked& w, LocalFolderTree& tree) {
  std::string out;
  out.reserve(128 + tree.root_name.size() + strings_room(tree.dirs) + strings_room(tree.skipped) + w.text_room);
  append_head(out, tree);
  std::string name;
  std::size_t files = 0;
  for_each_file_in_path_order(
      w.top,
      [](Listing& folder) {
        append_json_escaped(folder.relative_json, folder.relative_prefix);
        append_json_escaped(folder.text_json, folder.text_prefix);
      },
      [&](const Listing& folder, const Entry& e) {
        out += files++ == 0 ? R"({"relativePath":")" : R"(,{"relativePath":")";
        out += folder.relative_json;
        name.clear();
        append_json_escaped(name, folder.name(e));
        out += name;
        out += R"(","absolutePath":")";
        out += folder.text_json;
        out += name;
        out += R"(","size":)";
        append_number(out, e.size);
        out.push_back('}');
        tree.total_bytes = add_bytes(tree.total_bytes, e.size);
      });
  tree.total_files = file_count(files);
  append_tail(out, tree);
  return out;
}

}  // namespace

std::string to_json_text(const LocalFolderTree& t) {
  // Room for everything but escapes, so that the text is written without growing.
  std::size_t room = 128 + t.root_name.size() + strings_room(t.dirs) + strings_room(t.skipped);
  for (const auto& f : t.files) room += f.relative_path.size() + f.absolute_path.size() + 64;
  std::string out;
  out.reserve(room);
  append_head(out, t);
  for (std::size_t i = 0; i < t.files.size(); ++i) {
    const LocalFolderFile& f = t.files[i];
    out += i == 0 ? R"({"relativePath":)" : R"(,{"relativePath":)";
    append_json_string(out, f.relative_path);
    out += R"(,"absolutePath":)";
    append_json_string(out, f.absolute_path);
    out += R"(,"size":)";
    append_number(out, f.size);
    out.push_back('}');
  }
  append_tail(out, t);
  return out;
}

bool compare_relative_dirs(std::string_view a, std::string_view b) {
  const std::size_t da = depth(a);
  const std::size_t db = depth(b);
  if (da != db) return da < db;
  return a < b;  // char_traits<char> compares as unsigned bytes
}

bool is_ignored_system_file(std::string_view name) {
  auto same = [&](std::string_view lower) { return equals_ignore_ascii_case(name, lower); };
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

std::expected<LocalFolderTree, std::string> list_local_folder_tree(const std::string& folder_path,
                                                                   const fs::path& local) {
  auto root = checked_root(folder_path, local);
  if (!root) return std::unexpected(std::move(root.error()));
  LocalFolderTree* const tree = &root->tree;
  Walked w;
  walk(folder_path, std::move(root->folder), w, *tree);
  if (!w.names_collide) {
    tree->files.reserve(w.files);
    for_each_file_in_path_order(
        w.top, [](Listing&) {},
        [&](const Listing& folder, const Entry& e) {
          const std::string_view name = folder.name(e);
          tree->total_bytes = add_bytes(tree->total_bytes, e.size);
          tree->files.push_back({join(folder.relative_prefix, name), join(folder.text_prefix, name), e.size});
        });
  }
  tree->total_files = file_count(tree->files.size());
  return std::move(*tree);
}

std::expected<JsonText, std::string> list_local_folder_tree_text(const std::string& folder_path,
                                                                 const fs::path& local) {
  auto root = checked_root(folder_path, local);
  if (!root) return std::unexpected(std::move(root.error()));
  LocalFolderTree* const tree = &root->tree;
  Walked w;
  walk(folder_path, std::move(root->folder), w, *tree);
  if (w.names_collide) {
    tree->total_files = file_count(tree->files.size());
    return JsonText{to_json_text(*tree)};
  }
  return JsonText{reply_text(w, *tree)};
}

asio::awaitable<std::expected<JsonText, std::string>> list_local_folder_tree_command(Runtime& runtime,
                                                                                     const PagePaths& page_paths,
                                                                                     std::string folder_path) {
  auto allowed = page_paths.check_read(folder_path);
  if (!allowed) co_return std::unexpected(std::move(allowed.error()));
  // The text is written on the blocking pool too: for a large tree it takes a while.
  co_return co_await runtime.run_blocking([&] { return list_local_folder_tree_text(folder_path, *allowed); });
}

std::string upload_file_stub() {
  return "stub";
}

}  // namespace brivanta::transfers
