#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/file_faults.h"
#include "platform/files.h"
#include "platform/linux_file_faults.h"

namespace kvr {
namespace {

std::filesystem::path side_file_of(const std::filesystem::path& file) {
  std::filesystem::path side = file;
  side += ".new";
  return side;
}

int flags_of(File::Open how) {
  switch (how) {
    case File::Open::kRead:
      return O_RDONLY;
    case File::Open::kReadRegular:
      return O_RDONLY | O_NOCTTY | O_NONBLOCK;
    case File::Open::kUpdate:
      return O_RDWR;
    case File::Open::kCreateNew:
      return O_RDWR | O_CREAT | O_EXCL;
    case File::Open::kReplace:
      return O_WRONLY | O_CREAT | O_TRUNC;
    case File::Open::kAppend:
      return O_WRONLY | O_CREAT | O_APPEND | O_NOCTTY | O_NONBLOCK;
  }
  return O_RDONLY;
}

// What a file of this mode is, for a message; null for a regular file.
const char* kind_of(mode_t mode) {
  if (S_ISREG(mode)) return nullptr;
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a file";
}

}  // namespace

File File::open(const std::filesystem::path& path, Open how) {
  // A file written at its end may be a FIFO whose reader goes away: the
  // write then fails with EPIPE instead of ending the program.
  if (how == Open::kAppend) ::signal(SIGPIPE, SIG_IGN);
  const int flags = flags_of(how) | O_CLOEXEC;
  const bool writing = (flags & O_ACCMODE) != O_RDONLY;
  std::string name = path.filename().string();
  if (const int refusal = file_faults::open_refusal(name, writing)) {
    File refused(-1, std::move(name));
    refused.error_ = refusal;
    return refused;
  }
  const bool tracked = writing && file_faults::tracking();
  if (tracked) file_faults::before_open(path, flags);
  File file(::open(path.c_str(), flags, 0644), std::move(name));
  if (file.fd_ < 0) {
    file.error_ = errno;
    return file;
  }
  if (tracked) file_faults::after_open(path, file.fd_, flags);
  if (how == Open::kReadRegular) {
    struct stat info {};
    if (::fstat(file.fd_, &info) != 0) {
      file.error_ = errno;
      file.close();
    } else if (const char* kind = kind_of(info.st_mode)) {
      file.refused_kind_ = kind;
      file.close();
    } else {
      // Reads of a regular file never wait; the flag only kept the open
      // itself from waiting.
      ::fcntl(file.fd_, F_SETFL, ::fcntl(file.fd_, F_GETFL) & ~O_NONBLOCK);
    }
  }
  return file;
}

File File::no_medium() {
  File file;
  file.error_ = ENOMEDIUM;
  return file;
}

File File::write_protected() {
  File file;
  file.error_ = EROFS;
  return file;
}

File::~File() {
  if (fd_ >= 0) ::close(fd_);
}

File::File(File&& other) noexcept
    : fd_(other.fd_),
      error_(other.error_),
      refused_kind_(other.refused_kind_),
      name_(std::move(other.name_)),
      size_limit_(other.size_limit_) {
  other.fd_ = -1;
}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    error_ = other.error_;
    refused_kind_ = other.refused_kind_;
    name_ = std::move(other.name_);
    size_limit_ = other.size_limit_;
    other.fd_ = -1;
  }
  return *this;
}

std::string File::error_text() const {
  if (not_regular()) return std::string("not a regular file (") + refused_kind_ + ")";
  return std::strerror(error_);
}

bool File::missing() const { return fd_ < 0 && error_ == ENOENT; }

bool File::device_error() const {
  switch (error_) {
    case ENOENT:
    case ENOMEDIUM:
    case ENODEV:
    case ENXIO:
    case EROFS:
    case EIO:
    case ENOSPC:
    case EDQUOT:
      return true;
    default:
      return false;
  }
}

size_t File::read_at(uint64_t offset, uint8_t* out, size_t len) {
  if (fd_ < 0) return 0;
  size_t done = 0;
  while (done < len) {
    ssize_t n = ::pread(fd_, out + done, len - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error_ = errno;
    if (n <= 0) break;  // end of the file, or a damaged one
    done += static_cast<size_t>(n);
  }
  return done;
}

bool File::write_at(uint64_t offset, const uint8_t* data, size_t len) {
  if (fd_ < 0) return false;
  uint64_t limit = size_limit_;
  if (const int refusal = file_faults::write_refusal(name_, fd_, &limit)) {
    error_ = refusal;
    return false;
  }
  const bool tracked = file_faults::tracking();
  if (tracked) file_faults::before_write(fd_, offset, len);
  const uint8_t* const first = data;
  const uint64_t first_offset = offset;
  bool ok = true;
  while (len > 0) {
    if (offset >= limit) {
      error_ = ENOSPC;
      ok = false;
      break;
    }
    const size_t room = static_cast<size_t>(std::min<uint64_t>(len, limit - offset));
    ssize_t n = ::pwrite(fd_, data, room, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error_ = n < 0 ? errno : ENOSPC;
      ok = false;
      break;
    }
    data += n;
    len -= static_cast<size_t>(n);
    offset += static_cast<uint64_t>(n);
  }
  if (tracked) file_faults::after_write(fd_, first_offset, first, static_cast<size_t>(data - first));
  return ok;
}

size_t File::append(const uint8_t* data, size_t len) {
  if (fd_ < 0) return 0;
  uint64_t limit = UINT64_MAX;
  if (const int refusal = file_faults::write_refusal(name_, fd_, &limit)) {
    error_ = refusal;
    return 0;
  }
  // A full disk takes nothing at the end of a file.
  if (limit != UINT64_MAX) {
    error_ = ENOSPC;
    return 0;
  }
  const bool tracked = file_faults::tracking();
  const uint64_t offset = tracked ? file_faults::before_write(fd_, UINT64_MAX, len) : 0;
  size_t done = 0;
  while (done < len) {
    ssize_t n = ::write(fd_, data + done, len - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error_ = n < 0 ? errno : ENOSPC;
      break;
    }
    done += static_cast<size_t>(n);
  }
  if (tracked) file_faults::after_write(fd_, offset, data, done);
  return done;
}

bool File::sync_data() {
  if (fd_ < 0) return false;
  if (const int refusal = file_faults::sync_refusal(name_)) {
    error_ = refusal;
    return false;
  }
  const bool tracked = file_faults::tracking();
  if (tracked) file_faults::before_sync(fd_, false);
  if (::fdatasync(fd_) == 0) {
    if (tracked) file_faults::after_sync(fd_, false);
    return true;
  }
  error_ = errno;
  return false;
}

bool File::sync_all() {
  if (fd_ < 0) return false;
  if (const int refusal = file_faults::sync_refusal(name_)) {
    error_ = refusal;
    return false;
  }
  const bool tracked = file_faults::tracking();
  if (tracked) file_faults::before_sync(fd_, true);
  if (::fsync(fd_) == 0) {
    if (tracked) file_faults::after_sync(fd_, true);
    return true;
  }
  error_ = errno;
  return false;
}

bool File::set_permissions(uint32_t permissions) {
  if (fd_ < 0) return false;
  if (file_faults::tracking()) file_faults::before_chmod(fd_, permissions);
  if (::fchmod(fd_, static_cast<mode_t>(permissions & 0777)) == 0) return true;
  error_ = errno;
  return false;
}

bool File::close() {
  if (fd_ < 0) return false;
  const int rc = ::close(fd_);
  fd_ = -1;
  if (rc == 0) return true;
  error_ = errno;
  return false;
}

std::optional<File::Facts> File::facts() {
  struct stat info {};
  if (fd_ < 0 || ::fstat(fd_, &info) != 0) {
    if (fd_ >= 0) error_ = errno;
    return std::nullopt;
  }
  Facts f;
  f.regular = S_ISREG(info.st_mode);
  f.permissions = static_cast<uint32_t>(info.st_mode & 0777);
  f.owner = static_cast<uint32_t>(info.st_uid);
  f.bytes = static_cast<uint64_t>(std::max<off_t>(info.st_size, 0));
  f.device = static_cast<uint64_t>(info.st_dev);
  f.inode = static_cast<uint64_t>(info.st_ino);
  return f;
}

bool sync_parent_directory(const std::filesystem::path& file) {
  std::filesystem::path dir = file.parent_path();
  if (dir.empty()) dir = ".";
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool tracked = file_faults::tracking();
  if (tracked) file_faults::before_dir_sync(dir);
  bool ok = ::fsync(fd) == 0;
  ::close(fd);
  if (ok && tracked) file_faults::after_dir_sync(dir);
  return ok;
}

void report_unusable_file(const std::filesystem::path& file, const std::string& problem, const std::string& outcome) {
  std::fprintf(stderr, "kvr: %s: %s; %s\n", file.c_str(), problem.c_str(), outcome.c_str());
  std::fflush(stderr);
}

std::optional<std::vector<uint8_t>> read_file_prefix(const std::filesystem::path& file, size_t max_bytes) {
  File f = File::open(file, File::Open::kReadRegular);
  if (!f.is_open()) {
    if (!f.missing()) report_unusable_file(file, f.error_text(), "taken as missing");
    return std::nullopt;
  }
  std::vector<uint8_t> bytes(max_bytes);
  bytes.resize(f.read_at(0, bytes.data(), max_bytes));
  return bytes;
}

void overlay_prefix(std::vector<uint8_t>& image, const std::vector<uint8_t>& file_bytes) {
  std::copy_n(file_bytes.begin(), std::min(image.size(), file_bytes.size()), image.begin());
}

namespace {

// rename(2) and unlink(2), through the fault layer.
bool rename_entry(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (const int refusal = file_faults::entry_refusal(to)) {
    errno = refusal;
    return false;
  }
  const bool tracked = file_faults::tracking();
  if (tracked) file_faults::before_rename(from, to);
  const bool ok = ::rename(from.c_str(), to.c_str()) == 0;
  const int why = errno;
  if (tracked) file_faults::after_rename(ok);
  errno = why;
  return ok;
}

bool remove_entry(const std::filesystem::path& file) {
  if (const int refusal = file_faults::entry_refusal(file)) {
    errno = refusal;
    return false;
  }
  const bool tracked = file_faults::tracking();
  if (tracked) file_faults::before_remove(file);
  const bool ok = ::unlink(file.c_str()) == 0;
  const int why = errno;
  if (tracked) file_faults::after_remove(ok);
  errno = why;
  return ok;
}

}  // namespace

bool replace_files_durably(std::span<const NewContents> files) {
  const auto remove_side_files = [&] {
    for (const NewContents& f : files) remove_entry(side_file_of(f.file));
  };
  for (const NewContents& f : files) {
    File side = File::open(side_file_of(f.file), File::Open::kReplace);
    bool ok = side.is_open();
    if (ok && f.permissions) ok = side.set_permissions(*f.permissions);
    // Permissions are made durable only by a full flush (fsync): a program
    // installed this way must not come back from a power cut unable to run.
    ok = ok && side.write_at(0, f.bytes.data(), f.bytes.size()) && (f.permissions ? side.sync_all() : side.sync_data());
    ok = side.close() && ok;
    if (!ok) {
      remove_side_files();
      return false;
    }
  }
  for (const NewContents& f : files) {
    if (!rename_entry(side_file_of(f.file), f.file)) {
      remove_side_files();
      return false;
    }
  }
  // The renames are what the next start sees; flushing the directories makes
  // them survive a power cut too, but the files are written either way.
  for (const NewContents& f : files) sync_parent_directory(f.file);
  return true;
}

void remove_side_file(const std::filesystem::path& file) { remove_entry(side_file_of(file)); }

void refuse_writes(const std::string& file_name, bool refused) {
  set_disk_fault(file_name, refused ? DiskFault::kFail : DiskFault::kNone);
}

bool replace_file_durably(const std::filesystem::path& file, std::span<const uint8_t> bytes,
                          std::optional<uint32_t> permissions) {
  const NewContents one{file, bytes, permissions};
  return replace_files_durably(std::span<const NewContents>(&one, 1));
}

bool remove_file(const std::filesystem::path& file) { return remove_entry(file) || errno == ENOENT; }

std::optional<std::filesystem::path> running_program_file() {
  char buf[4096];
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf);
  if (n <= 0 || static_cast<size_t>(n) >= sizeof buf) return std::nullopt;
  return std::filesystem::path(std::string(buf, static_cast<size_t>(n)));
}

}  // namespace kvr
