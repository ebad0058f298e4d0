#include "transfers/zip_job.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <system_error>

#include "support/fd_io.h"
#include "support/text.h"
#include "transfers/failure.h"
#include "transfers/folder_tree.h"
#include "transfers/unique_names.h"

namespace brivanta::transfers {
namespace {

constexpr zip_uint16_t DOS_TIME_MIDNIGHT = 0x0000;
constexpr zip_uint16_t DOS_DATE_1980_01_01 = 0x0021;
constexpr zip_uint32_t UNIX_REGULAR_0644 = 0100644u;

struct ZipDiscard {
  void operator()(zip_t* za) const { zip_discard(za); }
};
using ZipArchive = std::unique_ptr<zip_t, ZipDiscard>;

std::string libzip_text(zip_t* za) {
  return zip_strerror(za);
}

// An archive without entries: the end-of-central-directory record alone. libzip removes an
// archive that has no entries instead of writing one.
std::expected<void, std::string> write_empty_archive(const std::filesystem::path& archive) {
  static constexpr std::array<unsigned char, 22> end_record = {'P', 'K', 5, 6};
  Fd fd(::open(archive.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (fd.get() < 0) return Failure("Falha ao criar ZIP: " + errno_text(errno));
  const ssize_t n = ::write(fd.get(), end_record.data(), end_record.size());
  const int write_err = errno;
  if (::close(fd.release()) != 0 || n != static_cast<ssize_t>(end_record.size())) {
    return Failure("Falha ao finalizar ZIP: " + errno_text(n < 0 ? write_err : EIO));
  }
  return {};
}

// The source is looked at before libzip reads it (libzip reads every source only when the
// archive is written), so that a missing or unreadable file is named as such.
std::expected<void, std::string> check_source(const std::filesystem::path& source) {
  const Fd fd(::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (fd.get() < 0) return Failure("Falha ao ler arquivo: " + errno_text(errno));
  struct stat st {};
  const int rc = ::fstat(fd.get(), &st);
  const int err = errno;
  if (rc != 0) return Failure("Falha ao ler arquivo: " + errno_text(err));
  if (!S_ISREG(st.st_mode))
    return Failure("Falha ao ler arquivo: " + errno_text(S_ISDIR(st.st_mode) ? EISDIR : EINVAL));
  if (static_cast<uint64_t>(st.st_size) > ZIP_ENTRY_MAX_BYTES) {
    return Failure("Falha ao gravar ZIP: Large file option has not been set");
  }
  return {};
}

std::string entry_name(const std::filesystem::path& source) {
  auto name = last_path_name(source.string());
  if (!name || !is_valid_utf8(*name)) return "file";
  return *name;
}

}  // namespace

std::expected<void, std::string> build_zip_file(const std::filesystem::path& archive,
                                                const std::vector<std::filesystem::path>& sources) {
  // The archive's place is taken at once, so that an unusable path fails here.
  if (const Fd fd(::open(archive.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)); fd.get() < 0)
    return Failure("Falha ao criar ZIP: " + errno_text(errno));
  if (sources.empty()) return write_empty_archive(archive);

  int open_error = 0;
  ZipArchive za(zip_open(archive.c_str(), ZIP_TRUNCATE, &open_error));
  if (!za) {
    zip_error_t error;
    zip_error_init_with_code(&error, open_error);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return Failure("Falha ao criar ZIP: " + text);
  }

  // One entry per source.
  NameSet names;
  for (const auto& source : sources) {
    if (auto checked = check_source(source); !checked) return checked;
    const std::string name = names.take(entry_name(source));
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* data = zip_source_file_create(source.c_str(), 0, -1, &error);
    if (!data) {
      std::string text = zip_error_strerror(&error);
      zip_error_fini(&error);
      return Failure("Falha ao ler arquivo: " + text);
    }
    zip_error_fini(&error);
    const zip_int64_t index = zip_file_add(za.get(), name.c_str(), data, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
      zip_source_free(data);
      return Failure("Falha ao adicionar ao ZIP: " + libzip_text(za.get()));
    }
    const auto i = static_cast<zip_uint64_t>(index);
    if (zip_set_file_compression(za.get(), i, ZIP_CM_DEFLATE, 6) != 0 ||
        zip_file_set_dostime(za.get(), i, DOS_TIME_MIDNIGHT, DOS_DATE_1980_01_01, 0) != 0 ||
        zip_file_set_external_attributes(za.get(), i, 0, ZIP_OPSYS_UNIX, UNIX_REGULAR_0644 << 16) != 0) {
      return Failure("Falha ao adicionar ao ZIP: " + libzip_text(za.get()));
    }
  }

  // libzip compresses and writes everything here, into a file beside the archive that it
  // moves into place when complete.
  if (zip_close(za.get()) != 0) return Failure("Falha ao finalizar ZIP: " + libzip_text(za.get()));
  (void)za.release();
  return {};
}

}  // namespace brivanta::transfers
