#include "auth/saved_session.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <mutex>
#include <vector>

#include "support/folders.h"
#include "support/fd_io.h"

namespace brivanta::auth {
namespace fs = std::filesystem;

namespace {

// Saves from a sign-in and a refresh may end together; they share auth.tmp.
std::mutex SAVE_MUTEX;

std::optional<StoredAuthV1> read_record(std::string_view text) {
  nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return std::nullopt;
  auto user = j.find("username");
  auto token = j.find("refresh_token");
  if (user == j.end() || token == j.end() || !user->is_string() || !token->is_string()) return std::nullopt;
  return StoredAuthV1{user->get<std::string>(), token->get<std::string>()};
}

void sync_folder(const fs::path& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

}  // namespace

std::string stored_auth_json(const StoredAuthV1& auth) {
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  j["username"] = auth.username;
  j["refresh_token"] = auth.refresh_token;
  return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::optional<StoredAuthV1> decode_stored_auth(std::span<const unsigned char> content,
                                               platform::DataProtection& protection) {
  if (content.size() >= AUTH_FILE_MAGIC.size() &&
      std::equal(AUTH_FILE_MAGIC.begin(), AUTH_FILE_MAGIC.end(), content.begin())) {
    auto plain = protection.unprotect(content.subspan(AUTH_FILE_MAGIC.size()));
    if (!plain) return std::nullopt;
    return read_record(std::string_view(reinterpret_cast<const char*>(plain->data()), plain->size()));
  }
  return read_record(std::string_view(reinterpret_cast<const char*>(content.data()), content.size()));
}

SessionStore::SessionStore(std::function<std::optional<fs::path>()> auth_file, platform::DataProtection& protection)
    : auth_file_(std::move(auth_file)), protection_(protection) {}

std::optional<StoredAuthV1> SessionStore::load() const {
  auto path = auth_file_();
  if (!path) return std::nullopt;
  std::ifstream in(*path, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<unsigned char> content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return decode_stored_auth(content, protection_);
}

void SessionStore::save(const StoredAuthV1& auth) const {
  const std::string text = stored_auth_json(auth);
  auto path = auth_file_();
  if (!path) return;
  auto blob = protection_.protect(std::span(reinterpret_cast<const unsigned char*>(text.data()), text.size()));
  if (!blob) return;
  std::vector<unsigned char> content(AUTH_FILE_MAGIC.begin(), AUTH_FILE_MAGIC.end());
  content.insert(content.end(), blob->begin(), blob->end());

  std::lock_guard lock(SAVE_MUTEX);
  const fs::path folder = path->parent_path();
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) {
    fs::create_directories(folder, ec);
    if (ec || !fs::is_directory(folder, ec)) return;
    ::chmod(folder.c_str(), 0700);
  } else if (struct stat st {}; ::stat(folder.c_str(), &st) == 0 && (st.st_mode & 077) != 0 && st.st_uid == ::getuid()) {
    ::chmod(folder.c_str(), st.st_mode & 0700);
  }

  fs::path tmp = *path;
  tmp.replace_extension("tmp");
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return;
  ::fchmod(fd, 0600);  // an older auth.tmp may have had other bits
  const std::string_view bytes(reinterpret_cast<const char*>(content.data()), content.size());
  const bool written = write_all(fd, bytes) && ::fsync(fd) == 0;
  ::close(fd);
  if (!written) {
    ::unlink(tmp.c_str());
    return;
  }
  // rename() replaces "auth.json" in one step: a reader sees the old file or the new one.
  if (::rename(tmp.c_str(), path->c_str()) != 0) {
    ::unlink(tmp.c_str());
    return;
  }
  sync_folder(folder);
}

void SessionStore::clear() const {
  auto path = auth_file_();
  if (!path) return;
  std::error_code ec;
  fs::remove(*path, ec);
}

std::optional<fs::path> auth_file_path() {
  auto base = local_app_data_dir();
  if (!base) return std::nullopt;
  return *base / "Brivanta" / "auth.json";
}

SessionStore& system_session_store() {
  static SessionStore store(auth_file_path, platform::system_data_protection());
  return store;
}

}  // namespace brivanta::auth
