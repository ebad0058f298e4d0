// AES-256-GCM under a per-user random key, kept in the Secret Service as base64 text or in a key
// file. The key file holds the 32 key bytes and nothing else; it is made in a temporary file and
// linked into place, so two processes creating it at once end up with the same key. Blob layout: one version byte (1),
// the 12-byte nonce, the cipher text, the 16-byte tag.
#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>
#include <system_error>
#include <vector>

#include "platform/linux/data_protection_linux.h"
#include "support/base64.h"
#include "support/fd_io.h"
#include "support/folders.h"

namespace brivanta::platform {
namespace fs = std::filesystem;

namespace {

constexpr size_t KEY_BYTES = 32;
constexpr size_t NONCE_BYTES = 12;
constexpr size_t TAG_BYTES = 16;
constexpr unsigned char BLOB_VERSION = 1;
constexpr std::string_view CONTEXT = "brivanta-data-protection-v1";

using Key = std::array<unsigned char, KEY_BYTES>;

// Wipes the key bytes when it goes out of scope.
struct KeyHolder {
  Key key{};
  ~KeyHolder() { OPENSSL_cleanse(key.data(), key.size()); }
};

struct CipherCtx {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  ~CipherCtx() { EVP_CIPHER_CTX_free(ctx); }
  CipherCtx() = default;
  CipherCtx(const CipherCtx&) = delete;
  CipherCtx& operator=(const CipherCtx&) = delete;
};

enum class ReadKey { Ok, Missing, Failed };

ReadKey read_key(const fs::path& path, Key& key, std::string& error) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (fd.get() < 0) {
    if (errno == ENOENT) return ReadKey::Missing;
    error = "cannot open the key file: " + errno_text(errno);
    return ReadKey::Failed;
  }
  std::array<unsigned char, KEY_BYTES + 1> buffer{};
  const auto got = read_up_to(fd.get(), reinterpret_cast<char*>(buffer.data()), buffer.size());
  if (!got) {
    OPENSSL_cleanse(buffer.data(), buffer.size());
    error = "cannot read the key file: " + errno_text(got.error());
    return ReadKey::Failed;
  }
  bool ok = *got == KEY_BYTES;
  if (ok) std::memcpy(key.data(), buffer.data(), KEY_BYTES);
  OPENSSL_cleanse(buffer.data(), buffer.size());
  if (!ok) {
    error = "the key file is damaged";
    return ReadKey::Failed;
  }
  return ReadKey::Ok;
}

std::expected<void, std::string> create_key(const fs::path& path) {
  const fs::path folder = path.parent_path();
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return std::unexpected("cannot create the key folder: " + ec.message());
  if (::chmod(folder.c_str(), 0700) != 0)
    return std::unexpected("cannot restrict the key folder: " + errno_text(errno));

  KeyHolder fresh;
  if (RAND_bytes(fresh.key.data(), static_cast<int>(fresh.key.size())) != 1)
    return std::unexpected(std::string("no secure random bytes"));

  std::string tmpl = (folder / (path.filename().string() + ".XXXXXX")).string();
  int raw = ::mkostemp(tmpl.data(), O_CLOEXEC);  // mode 0600
  if (raw < 0) return std::unexpected("cannot create the key file: " + errno_text(errno));
  Fd fd(raw);
  const std::string_view key(reinterpret_cast<const char*>(fresh.key.data()), fresh.key.size());
  const bool written = write_all(fd.get(), key) && ::fsync(fd.get()) == 0;
  const int write_errno = errno;
  if (!written) {
    ::unlink(tmpl.c_str());
    return std::unexpected("cannot write the key file: " + errno_text(write_errno));
  }
  // link() never replaces: when another process made the key meanwhile, its key stands.
  const int linked = ::link(tmpl.c_str(), path.c_str());
  const int link_errno = errno;
  ::unlink(tmpl.c_str());
  if (linked != 0 && link_errno != EEXIST)
    return std::unexpected("cannot store the key file: " + errno_text(link_errno));
  Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() >= 0) ::fsync(dir.get());
  return {};
}

// The key as the Secret Service keeps it: base64 text.
std::string key_text(const Key& key) {
  return base64_encode(std::span<const unsigned char>(key.data(), key.size()));
}

bool key_from_text(const std::string& text, Key& key) {
  auto bytes = base64_decode(text);
  if (!bytes) return false;
  const bool ok = bytes->size() == KEY_BYTES;
  if (ok) std::memcpy(key.data(), bytes->data(), KEY_BYTES);
  OPENSSL_cleanse(bytes->data(), bytes->size());
  return ok;
}

struct Wiped {
  std::string text;
  ~Wiped() { OPENSSL_cleanse(text.data(), text.size()); }
};

// The keys in reach, the one that seals new blobs first; each wiped when the list goes.
struct Keys {
  std::vector<Key> list;
  ~Keys() {
    for (Key& k : list) OPENSSL_cleanse(k.data(), k.size());
  }
};

class KeyFileProtection final : public DataProtection {
 public:
  KeyFileProtection(std::function<std::optional<fs::path>()> key_file, SecretStore* secrets)
      : key_file_(std::move(key_file)), secrets_(secrets) {}

  std::expected<std::vector<unsigned char>, std::string> protect(std::span<const unsigned char> plain) override {
    Keys keys;
    if (auto got = find_keys(keys, true); !got) return std::unexpected(got.error());
    const Key& key = keys.list.front();

    std::vector<unsigned char> out(1 + NONCE_BYTES + plain.size() + TAG_BYTES);
    out[0] = BLOB_VERSION;
    unsigned char* nonce = out.data() + 1;
    unsigned char* body = nonce + NONCE_BYTES;
    if (RAND_bytes(nonce, static_cast<int>(NONCE_BYTES)) != 1)
      return std::unexpected(std::string("no secure random bytes"));

    CipherCtx c;
    int len = 0;
    if (!c.ctx || EVP_EncryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(NONCE_BYTES), nullptr) != 1 ||
        EVP_EncryptInit_ex(c.ctx, nullptr, nullptr, key.data(), nonce) != 1 ||
        EVP_EncryptUpdate(c.ctx, nullptr, &len, reinterpret_cast<const unsigned char*>(CONTEXT.data()),
                          static_cast<int>(CONTEXT.size())) != 1 ||
        EVP_EncryptUpdate(c.ctx, body, &len, plain.data(), static_cast<int>(plain.size())) != 1 ||
        EVP_EncryptFinal_ex(c.ctx, body + len, &len) != 1 ||
        EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_GET_TAG, static_cast<int>(TAG_BYTES), body + plain.size()) != 1) {
      return std::unexpected(std::string("encryption failed"));
    }
    return out;
  }

  std::expected<std::vector<unsigned char>, std::string> unprotect(std::span<const unsigned char> blob) override {
    if (blob.size() < 1 + NONCE_BYTES + TAG_BYTES || blob[0] != BLOB_VERSION)
      return std::unexpected(std::string("not a protected blob"));
    Keys keys;
    if (auto got = find_keys(keys, false); !got) return std::unexpected(got.error());
    for (const Key& key : keys.list) {
      if (auto plain = open_blob(key, blob)) return std::move(*plain);
    }
    return std::unexpected(std::string("the blob does not open with this user's key"));
  }

 private:
  static std::optional<std::vector<unsigned char>> open_blob(const Key& key, std::span<const unsigned char> blob) {
    const unsigned char* nonce = blob.data() + 1;
    const unsigned char* body = nonce + NONCE_BYTES;
    const size_t body_size = blob.size() - 1 - NONCE_BYTES - TAG_BYTES;
    std::array<unsigned char, TAG_BYTES> tag{};
    std::memcpy(tag.data(), body + body_size, TAG_BYTES);

    std::vector<unsigned char> plain(body_size);
    CipherCtx c;
    int len = 0;
    if (!c.ctx || EVP_DecryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(NONCE_BYTES), nullptr) != 1 ||
        EVP_DecryptInit_ex(c.ctx, nullptr, nullptr, key.data(), nonce) != 1 ||
        EVP_DecryptUpdate(c.ctx, nullptr, &len, reinterpret_cast<const unsigned char*>(CONTEXT.data()),
                          static_cast<int>(CONTEXT.size())) != 1 ||
        EVP_DecryptUpdate(c.ctx, plain.data(), &len, body, static_cast<int>(body_size)) != 1 ||
        EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_TAG, static_cast<int>(TAG_BYTES), tag.data()) != 1 ||
        EVP_DecryptFinal_ex(c.ctx, plain.data() + len, &len) != 1) {
      OPENSSL_cleanse(plain.data(), plain.size());
      return std::nullopt;
    }
    return plain;
  }

  // Fills `keys`; with `create`, a key is made when none is in reach. With the Secret Service
  // answering, the key lives there: a key file found beside it holds the same key as every blob
  // it sealed, so it is copied in and removed once the service gives the key back.
  std::expected<void, std::string> find_keys(Keys& keys, bool create) {
    std::lock_guard lock(mutex_);
    const auto path = key_file_();
    Key file_key{};
    std::string file_error;
    const ReadKey file = path ? read_key(*path, file_key, file_error) : ReadKey::Missing;
    struct WipeFileKey {
      Key& k;
      ~WipeFileKey() { OPENSSL_cleanse(k.data(), k.size()); }
    } wipe{file_key};

    if (secrets_) {
      SecretStore::Lookup found = secrets_->lookup();
      Wiped value{std::move(found.value)};
      switch (found.state) {
        case SecretStore::State::Found: {
          Key stored{};
          if (!key_from_text(value.text, stored)) break;  // not ours: the key file stands
          keys.list.push_back(stored);
          OPENSSL_cleanse(stored.data(), stored.size());
          if (file == ReadKey::Ok) {
            if (CRYPTO_memcmp(file_key.data(), keys.list.front().data(), KEY_BYTES) == 0) {
              remove_key_file(*path);
            } else {
              keys.list.push_back(file_key);  // sealed blobs while the service was away
            }
          }
          return {};
        }
        case SecretStore::State::Missing:
          if (file == ReadKey::Ok) {
            if (store_verified(file_key)) remove_key_file(*path);
            keys.list.push_back(file_key);
            return {};
          }
          if (file == ReadKey::Missing && create) {
            KeyHolder fresh;
            if (RAND_bytes(fresh.key.data(), static_cast<int>(fresh.key.size())) != 1)
              return std::unexpected(std::string("no secure random bytes"));
            if (store_verified(fresh.key)) {
              keys.list.push_back(fresh.key);
              return {};
            }
          }
          break;  // the key file as without a service
        case SecretStore::State::Locked:
          if (file == ReadKey::Ok) {
            keys.list.push_back(file_key);
            return {};
          }
          if (file == ReadKey::Failed) return std::unexpected(file_error);
          return std::unexpected(std::string("the keyring is locked"));
        case SecretStore::State::Unavailable:
          break;
      }
    }

    switch (file) {
      case ReadKey::Ok:
        keys.list.push_back(file_key);
        return {};
      case ReadKey::Failed:
        return std::unexpected(file_error);
      case ReadKey::Missing:
        break;
    }
    if (!path) return std::unexpected(std::string("no local data folder"));
    if (!create) return std::unexpected(std::string("no key"));
    if (auto made = create_key(*path); !made) return made;
    if (read_key(*path, file_key, file_error) != ReadKey::Ok)
      return std::unexpected(file_error.empty() ? "no key" : file_error);
    keys.list.push_back(file_key);
    return {};
  }

  // Stores `key` and reads it back: only a key the service really gives back may replace the file.
  bool store_verified(const Key& key) {
    Wiped text{key_text(key)};
    if (!secrets_->store(text.text)) return false;
    SecretStore::Lookup back = secrets_->lookup();
    Wiped value{std::move(back.value)};
    return back.state == SecretStore::State::Found && value.text == text.text;
  }

  static void remove_key_file(const fs::path& path) {
    if (::unlink(path.c_str()) != 0) return;
    Fd dir(::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0) ::fsync(dir.get());
  }

  std::function<std::optional<fs::path>()> key_file_;
  SecretStore* secrets_;
  std::mutex mutex_;  // one look-up and move at a time
};

}  // namespace

std::unique_ptr<DataProtection> key_file_data_protection(std::function<std::optional<fs::path>()> key_file,
                                                         SecretStore* secrets) {
  return std::make_unique<KeyFileProtection>(std::move(key_file), secrets);
}

DataProtection& system_data_protection() {
  static const auto secrets = secret_service_store("data-protection-v1");
  static const auto protection = key_file_data_protection(
      []() -> std::optional<fs::path> {
        auto base = local_app_data_dir();
        if (!base) return std::nullopt;
        return *base / "Brivanta" / "keys" / "data-protection.key";
      },
      secrets.get());
  return *protection;
}

}  // namespace brivanta::platform
