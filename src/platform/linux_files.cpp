// SPDX-License-Identifier: MIT

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/xattr.h>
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
  if (S_ISLNK(mode)) return "a symbolic link";
  return "not a file";
}

bool is_device_error(int error) {
  switch (error) {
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
  if (how == Open::kReadRegular) file.keep_only_regular(false);
  return file;
}

void File::keep_only_regular(bool nonblocking) {
  struct stat info {};
  if (::fstat(fd_, &info) != 0) {
    error_ = errno;
    close();
  } else if (const char* kind = kind_of(info.st_mode)) {
    refused_kind_ = kind;
    close();
  } else if (!nonblocking) {
    // Reads of a regular file never wait; the flag only kept the open
    // itself from waiting.
    ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
  }
}

File File::refused(std::string name, int error, const char* kind) {
  File file(-1, std::move(name));
  file.error_ = error;
  file.refused_kind_ = kind;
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

bool File::missing() const { return fd_ < 0 && error_ == ENOENT && refused_kind_ == nullptr; }

bool File::device_error() const { return not_regular() || error_ == ELOOP || is_device_error(error_); }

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

bool File::take_attributes_of(File& original, std::vector<std::string>* lost) {
  struct stat info {};
  if (fd_ < 0 || original.fd_ < 0 || ::fstat(original.fd_, &info) != 0) return false;
  const bool tracked = file_faults::tracking();
  const auto say = [&](const std::string& what) {
    if (lost) lost->push_back(what);
  };
  struct stat mine {};
  if (::fstat(fd_, &mine) == 0 && (mine.st_uid != info.st_uid || mine.st_gid != info.st_gid)) {
    if (tracked) file_faults::before_chown(fd_, info.st_uid, info.st_gid);
    if (::fchown(fd_, info.st_uid, info.st_gid) != 0) {
      const int why = errno;
      say("its owner and group (user " + std::to_string(info.st_uid) + ", group " + std::to_string(info.st_gid) +
          "): " + std::strerror(why) +
          (why == EPERM ? "; giving a file to another user needs root (CAP_CHOWN), which this program does not have"
                        : ""));
    }
  }
  const uint32_t mode = static_cast<uint32_t>(info.st_mode & 07777);
  if (tracked) file_faults::before_chmod(fd_, mode);
  if (::fchmod(fd_, static_cast<mode_t>(mode)) != 0) {
    error_ = errno;
    return false;
  }
  std::vector<uint8_t> capabilities(256);
  const ssize_t n =
      ::fgetxattr(original.fd_, file_faults::kCapabilityAttribute, capabilities.data(), capabilities.size());
  if (n > 0) {
    if (tracked) file_faults::before_set_attribute(fd_, file_faults::kCapabilityAttribute);
    if (::fsetxattr(fd_, file_faults::kCapabilityAttribute, capabilities.data(), static_cast<size_t>(n), 0) != 0) {
      const int why = errno;
      say(std::string("its file capabilities (") + file_faults::kCapabilityAttribute + "): " + std::strerror(why) +
          (why == EPERM ? "; setting them needs CAP_SETFCAP, which this program does not have; give them again as at "
                          "the installation (for the board's ports: sudo setcap cap_sys_rawio+ep on this file)"
                        : ""));
    }
  }
  return true;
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

std::string side_file_name(std::string_view name) { return std::string(name) + ".new"; }

Directory Directory::open(const std::filesystem::path& path) {
  Directory dir;
  dir.path_ = path;
  dir.fd_ = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir.fd_ < 0) dir.error_ = errno;
  return dir;
}

Directory Directory::no_medium() {
  Directory dir;
  dir.error_ = ENOMEDIUM;
  return dir;
}

Directory::~Directory() {
  if (fd_ >= 0) ::close(fd_);
}

Directory::Directory(Directory&& other) noexcept
    : fd_(other.fd_),
      error_(other.error_),
      path_(std::move(other.path_)),
      write_protected_(other.write_protected_),
      capacity_bytes_(other.capacity_bytes_) {
  other.fd_ = -1;
}

Directory& Directory::operator=(Directory&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    error_ = other.error_;
    path_ = std::move(other.path_);
    write_protected_ = other.write_protected_;
    capacity_bytes_ = other.capacity_bytes_;
    other.fd_ = -1;
  }
  return *this;
}

std::string Directory::error_text() const { return std::strerror(error_); }

bool Directory::device_error() const { return is_device_error(error_); }

void Directory::emulate_medium(bool write_protected, std::optional<uint64_t> capacity_bytes) {
  write_protected_ = write_protected;
  capacity_bytes_ = capacity_bytes;
}

Directory::Entry Directory::entry(std::string_view name) {
  if (fd_ < 0) return Entry::kOther;
  struct stat info {};
  if (::fstatat(fd_, std::string(name).c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return Entry::kNone;
    error_ = errno;
    return Entry::kOther;
  }
  return S_ISREG(info.st_mode) ? Entry::kRegular : Entry::kOther;
}

File Directory::open(std::string_view name, File::Open how, uint32_t permissions) {
  std::string file_name(name);
  if (fd_ < 0) return File::refused(std::move(file_name), error_ ? error_ : EBADF);
  if (how == File::Open::kAppend) ::signal(SIGPIPE, SIG_IGN);
  // The open itself never waits (a FIFO), and a final link is not followed.
  const int flags = flags_of(how) | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK;
  const bool writing = (flags & O_ACCMODE) != O_RDONLY;
  if (writing && write_protected_) return File::refused(std::move(file_name), EROFS);
  if (const int refusal = file_faults::open_refusal(file_name, writing))
    return File::refused(std::move(file_name), refusal);
  const std::filesystem::path full = path_ / file_name;
  const bool tracked = writing && file_faults::tracking();
  if (tracked) file_faults::before_open(full, flags);
  File file(::openat(fd_, file_name.c_str(), flags, static_cast<mode_t>(permissions & 0777)), file_name);
  if (file.fd_ < 0) {
    file.error_ = errno;
    // A directory opened for writing says so by its error.
    if (file.error_ == EISDIR) file.refused_kind_ = kind_of(S_IFDIR);
    if (file.error_ == ELOOP) file.refused_kind_ = kind_of(S_IFLNK);
    return file;
  }
  if (tracked) file_faults::after_open(full, file.fd_, flags);
  file.keep_only_regular(how == File::Open::kAppend);
  if (writing && capacity_bytes_ && file.is_open()) {
    const uint64_t used = used_by_others(file_name);
    file.limit_size(used < *capacity_bytes_ ? *capacity_bytes_ - used : 0);
  }
  return file;
}

File Directory::create_side_file(std::string_view name, uint32_t permissions) {
  const std::string side = side_file_name(name);
  if (!remove(side)) {
    const int why = error_;
    return File::refused(side, why, why == EISDIR || why == EPERM ? kind_of(S_IFDIR) : nullptr);
  }
  return open(side, File::Open::kCreateNew, permissions);
}

bool Directory::install_side_file(std::string_view name) { return rename(side_file_name(name), name); }

bool Directory::remove_side_file(std::string_view name) { return remove(side_file_name(name)); }

bool Directory::refused_entry_change(std::string_view name) {
  if (fd_ < 0) {
    if (!error_) error_ = EBADF;
    return true;
  }
  if (write_protected_) {
    error_ = EROFS;
    return true;
  }
  if (const int refusal = file_faults::entry_refusal(path_ / name)) {
    error_ = refusal;
    return true;
  }
  return false;
}

bool Directory::rename(std::string_view from, std::string_view to) {
  if (refused_entry_change(to)) return false;
  const std::string from_name(from), to_name(to);
  const bool tracked = file_faults::tracking();
  if (tracked) file_faults::before_rename(path_ / from_name, path_ / to_name);
  const bool ok = ::renameat(fd_, from_name.c_str(), fd_, to_name.c_str()) == 0;
  if (!ok) error_ = errno;
  if (tracked) file_faults::after_rename(ok);
  return ok;
}

bool Directory::remove(std::string_view name) {
  if (refused_entry_change(name)) return false;
  const std::string file_name(name);
  const bool tracked = file_faults::tracking();
  if (tracked) file_faults::before_remove(path_ / file_name);
  const bool ok = ::unlinkat(fd_, file_name.c_str(), 0) == 0;
  const bool missing = !ok && errno == ENOENT;
  if (!ok && !missing) error_ = errno;
  if (tracked) file_faults::after_remove(ok);
  return ok || missing;
}

bool Directory::sync() {
  if (fd_ < 0) return false;
  const bool tracked = file_faults::tracking();
  if (tracked) file_faults::before_sync(fd_, true);
  if (::fsync(fd_) != 0) {
    error_ = errno;
    return false;
  }
  if (tracked) file_faults::after_sync(fd_, true);
  return true;
}

uint64_t Directory::used_by_others(std::string_view name) const {
  uint64_t used = 0;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(path_, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().filename() == name) continue;
    std::error_code size_ec;
    if (it->is_regular_file(size_ec)) {
      const uintmax_t bytes = it->file_size(size_ec);
      if (!size_ec) used += bytes;
    }
  }
  return used;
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

// unlink(2), through the fault layer.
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
  std::vector<Directory> dirs;
  for (const NewContents& f : files) {
    const std::filesystem::path dir = f.file.parent_path();
    dirs.push_back(Directory::open(dir.empty() ? "." : dir));
  }
  const auto name_of = [&](size_t i) { return files[i].file.filename().string(); };
  const auto remove_side_files = [&] {
    for (size_t i = 0; i < files.size(); ++i) dirs[i].remove_side_file(name_of(i));
  };
  for (size_t i = 0; i < files.size(); ++i) {
    const NewContents& f = files[i];
    File side = dirs[i].create_side_file(name_of(i), f.permissions.value_or(0644));
    bool ok = side.is_open();
    // The mode asked for exactly, whatever the umask took from it at the
    // creation.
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
  for (size_t i = 0; i < files.size(); ++i) {
    if (!dirs[i].install_side_file(name_of(i))) {
      remove_side_files();
      return false;
    }
  }
  // The renames are what the next start sees; flushing the directories makes
  // them survive a power cut too, but the files are written either way.
  for (Directory& dir : dirs) dir.sync();
  return true;
}

void remove_side_file(const std::filesystem::path& file) {
  const std::filesystem::path dir = file.parent_path();
  Directory::open(dir.empty() ? "." : dir).remove_side_file(file.filename().string());
}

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
