// SPDX-License-Identifier: MIT

// The real backend of the platform's file access: the system calls of
// opening, reading, writing, flushing, a file's attributes and a
// directory's entries, and what the files and directories are. The calls
// that change a disk reach it through the installed file system
// (file_system.h), which is this backend unless the fault layer was put
// around it.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/file_system.h"
#include "platform/files.h"

namespace kvr {
namespace {

// Maps file and directory operations onto Linux system calls. A File or Directory owns one
// descriptor, handed over on a move, and remembers an errno that its text and classification
// methods read later. Reads, facts and attribute queries use the descriptor directly, while
// changes go through file_system(), the installed backend. LinuxFileSystem opens with the flags
// chosen here and, for the restricted opens, passes the result through only_regular, which turns
// anything but a regular file into a refused File.
int flags_of(File::Open how) {
  switch (how) {
    case File::Open::kRead:
      return O_RDONLY;
    // O_NONBLOCK keeps the open from waiting on a FIFO without a writer, and O_NOCTTY keeps a
    // terminal from becoming the controlling one.
    case File::Open::kReadRegular:
      return O_RDONLY | O_NOCTTY | O_NONBLOCK;
    case File::Open::kUpdate:
      return O_RDWR;
    // O_EXCL makes the open fail with EEXIST if the name is taken, even by a symbolic link.
    case File::Open::kCreateNew:
      return O_RDWR | O_CREAT | O_EXCL;
    case File::Open::kReplace:
      return O_WRONLY | O_CREAT | O_TRUNC;
    // O_APPEND puts each write at the end the file has at that moment, whoever else extended it.
    case File::Open::kAppend:
      return O_WRONLY | O_CREAT | O_APPEND | O_NOCTTY | O_NONBLOCK;
  }
  return O_RDONLY;
}

// What a file of this mode is, for a message; null for a regular file.
const char* kind_of(mode_t mode) {
  // These tests look at the type bits alone, so open_in can pass a bare S_IFDIR or S_IFLNK.
  if (S_ISREG(mode)) return nullptr;
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISLNK(mode)) return "a symbolic link";
  return "not a file";
}

// Shared by File and Directory. The ENOSPC that write_at sets itself at a size limit counts here
// as well, while EACCES, for example, does not.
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

// Only the pointer `kind` is kept, so it must outlive the File, as the literals from kind_of do.
// With a kind given, the error may be 0.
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

// The result of this close is lost; a caller that must know about a late write error calls close()
// first.
File::~File() {
  if (fd_ >= 0) ::close(fd_);
}

// The source is left with -1. With two owners the descriptor would be closed twice, and the second
// close could hit an unrelated file that got the same number.
File::File(File&& other) noexcept
    : fd_(other.fd_),
      error_(other.error_),
      refused_kind_(other.refused_kind_),
      name_(std::move(other.name_)),
      size_limit_(other.size_limit_) {
  other.fd_ = -1;
}

File& File::operator=(File&& other) noexcept {
  // Without this test a self-assignment would close the file's own descriptor and then forget it.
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

// The kind comes first because only_regular refuses with error 0, for which strerror would report
// success.
std::string File::error_text() const {
  if (not_regular()) return std::string("not a regular file (") + refused_kind_ + ")";
  return std::strerror(error_);
}

// An open file is not missing, even if a later call on it left ENOENT behind.
bool File::missing() const { return fd_ < 0 && error_ == ENOENT && refused_kind_ == nullptr; }

bool File::device_error() const { return not_regular() || error_ == ELOOP || is_device_error(error_); }

// Returns the bytes read; fewer than len means the end or an error. For 100 bytes at offset 0 of a
// 60-byte file, the first pread gives 60, the second 0, and the result is 60.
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

// The order matters: a change of owner makes the kernel drop the set-user-ID bits and the file
// capabilities, so the owner goes first, then the mode, then the capabilities. A refused owner or
// capability is only reported in `lost`; a refused mode makes the whole call fail.
bool File::take_attributes_of(File& original, std::vector<std::string>* lost) {
  struct stat info {};
  if (fd_ < 0 || original.fd_ < 0 || ::fstat(original.fd_, &info) != 0) return false;
  FileSystem& fs = file_system();
  const auto say = [&](const std::string& what) {
    if (lost) lost->push_back(what);
  };
  struct stat mine {};
  // An owner and group that already match are left alone, so the usual case needs no privilege.
  if (::fstat(fd_, &mine) == 0 && (mine.st_uid != info.st_uid || mine.st_gid != info.st_gid)) {
    if (!fs.set_owner(*this, info.st_uid, info.st_gid)) {
      const int why = error_;
      say("its owner and group (user " + std::to_string(info.st_uid) + ", group " + std::to_string(info.st_gid) +
          "): " + std::strerror(why) +
          (why == EPERM ? "; giving a file to another user needs root (CAP_CHOWN), which this program does not have"
                        : ""));
    }
  }
  // The mask 07777 carries the set-user-ID, set-group-ID and sticky bits along with the
  // permissions.
  if (!fs.set_mode(*this, static_cast<uint32_t>(info.st_mode & 07777))) return false;
  std::vector<uint8_t> capabilities(256);
  const ssize_t n = ::fgetxattr(original.fd_, kCapabilityAttribute, capabilities.data(), capabilities.size());
  if (n > 0) {
    // Cut to the bytes read, so that a 20-byte value is not written back as 256.
    capabilities.resize(static_cast<size_t>(n));
    if (!fs.set_attribute(*this, kCapabilityAttribute, capabilities)) {
      const int why = error_;
      say(std::string("its file capabilities (") + kCapabilityAttribute + "): " + std::strerror(why) +
          (why == EPERM ? "; setting them needs CAP_SETFCAP, which this program does not have; give them again as at "
                          "the installation (for the board's ports: sudo setcap cap_sys_rawio+ep on this file)"
                        : ""));
    }
  }
  return true;
}

// The descriptor is forgotten before the result is looked at, because Linux releases it even when
// close reports an error, and a second attempt could close someone else's file. A file that is not
// open gives false and keeps its earlier error.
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
    // Without a descriptor, error_ still says why the open failed, so it is not overwritten.
    if (fd_ >= 0) error_ = errno;
    return std::nullopt;
  }
  Facts f;
  f.regular = S_ISREG(info.st_mode);
  // Only the nine permission bits: a mode of 0100644 gives 0644.
  f.permissions = static_cast<uint32_t>(info.st_mode & 0777);
  f.owner = static_cast<uint32_t>(info.st_uid);
  f.bytes = static_cast<uint64_t>(std::max<off_t>(info.st_size, 0));
  // Device and inode together identify the file, so two opens of the same one can be recognized
  // whatever names were used.
  f.device = static_cast<uint64_t>(info.st_dev);
  f.inode = static_cast<uint64_t>(info.st_ino);
  return f;
}

// A failed open still returns a Directory with its path, and the errno in error_; O_DIRECTORY
// makes a path to an ordinary file fail with ENOTDIR.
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

// kNone is returned only when the name is known to be absent. Any other failure gives kOther, so
// that an unreadable entry is not taken for a free name. A symbolic link is kOther too, even if it
// leads to a regular file.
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

namespace {

// Holds no state of its own. The calls that take a Directory work relative to its descriptor, so
// they stay with the opened directory even if its path is renamed meanwhile.
class LinuxFileSystem final : public FileSystem {
 public:
  File open(const std::filesystem::path& path, File::Open how) override {
    ignore_broken_pipes(how);
    // Symbolic links are followed here, unlike in open_in. The 0644 applies only to a file being
    // created and is reduced by the umask.
    const int fd = ::open(path.c_str(), flags_of(how) | O_CLOEXEC, 0644);
    std::string name = path.filename().string();
    if (fd < 0) {
      const int why = errno;
      return refused(std::move(name), why);
    }
    File file = opened(fd, std::move(name));
    if (how == File::Open::kReadRegular) return only_regular(std::move(file), false);
    return file;
  }

  File open_in(const Directory& dir, const std::string& name, File::Open how, uint32_t permissions) override {
    ignore_broken_pipes(how);
    // The open itself never waits (a FIFO), and a final link is not followed.
    const int flags = flags_of(how) | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK;
    const int fd = ::openat(descriptor(dir), name.c_str(), flags, static_cast<mode_t>(permissions & 0777));
    if (fd < 0) {
      // Saved at once, since later library calls may change errno. With O_NOFOLLOW, ELOOP can mean
      // that the final name is a link.
      const int why = errno;
      // A directory opened for writing says so by its error.
      return refused(name, why, why == EISDIR ? kind_of(S_IFDIR) : why == ELOOP ? kind_of(S_IFLNK) : nullptr);
    }
    return only_regular(opened(fd, name), how == File::Open::kAppend);
  }

  // Writes until len is reached or an error stops it; `written` is right in both cases. With a
  // limit of 1000, an offset of 900 and len 200, the first pass writes 100 bytes and the second
  // finds 1000 >= 1000 and fails with ENOSPC.
  bool write_at(File& file, uint64_t offset, const uint8_t* data, size_t len, size_t& written) override {
    const int fd = descriptor(file);
    const uint64_t limit = size_limit(file);
    written = 0;
    while (written < len) {
      const uint64_t at = offset + written;
      if (at >= limit) {
        set_error(file, ENOSPC);
        return false;
      }
      const size_t room = static_cast<size_t>(std::min<uint64_t>(len - written, limit - at));
      ssize_t n = ::pwrite(fd, data + written, room, static_cast<off_t>(at));
      if (n < 0 && errno == EINTR) continue;
      // A result of 0 is treated as a full disk; retrying it could loop forever.
      if (n <= 0) {
        set_error(file, n < 0 ? errno : ENOSPC);
        return false;
      }
      written += static_cast<size_t>(n);
    }
    return true;
  }

  // A result below len means failure, with the reason set in the file; the bytes counted have
  // already gone out.
  size_t append(File& file, const uint8_t* data, size_t len) override {
    size_t done = 0;
    while (done < len) {
      ssize_t n = ::write(descriptor(file), data + done, len - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        set_error(file, n < 0 ? errno : ENOSPC);
        break;
      }
      done += static_cast<size_t>(n);
    }
    return done;
  }

  // fdatasync covers the contents and what is needed to read them back, such as the size. Changes
  // of mode, owner or attributes need sync_all.
  bool sync_data(File& file) override { return done(file, ::fdatasync(descriptor(file))); }
  bool sync_all(File& file) override { return done(file, ::fsync(descriptor(file))); }

  bool set_mode(File& file, uint32_t mode) override {
    return done(file, ::fchmod(descriptor(file), static_cast<mode_t>(mode & 07777)));
  }
  bool set_owner(File& file, uint32_t owner, uint32_t group) override {
    return done(file, ::fchown(descriptor(file), owner, group));
  }
  bool set_attribute(File& file, const char* name, std::span<const uint8_t> value) override {
    return done(file, ::fsetxattr(descriptor(file), name, value.data(), value.size(), 0));
  }

  // An existing `to` is replaced atomically, but the new entry is certain to survive a power cut
  // only after sync(dir).
  bool rename(Directory& dir, const std::string& from, const std::string& to) override {
    return done(dir, ::renameat(descriptor(dir), from.c_str(), descriptor(dir), to.c_str()));
  }
  bool remove(Directory& dir, const std::string& name) override {
    const int rc = ::unlinkat(descriptor(dir), name.c_str(), 0);
    // A name already gone counts as removed, so a repeated removal succeeds.
    return done(dir, rc != 0 && errno == ENOENT ? 0 : rc);
  }
  bool sync(Directory& dir) override { return done(dir, ::fsync(descriptor(dir))); }

  bool sync_directory(const std::filesystem::path& dir) override {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
  }
  bool remove_file(const std::filesystem::path& file) override {
    return ::unlink(file.c_str()) == 0 || errno == ENOENT;
  }

 private:
  // A file written at its end may be a FIFO whose reader goes away: the
  // write then fails with EPIPE instead of ending the program.
  static void ignore_broken_pipes(File::Open how) {
    // This setting holds for the whole process, sockets included, and stays after the file is
    // closed.
    if (how == File::Open::kAppend) ::signal(SIGPIPE, SIG_IGN);
  }

  // The file if it is a regular one, whose reads then wait again unless
  // `nonblocking`; else refused, saying what it is.
  static File only_regular(File file, bool nonblocking) {
    const int fd = descriptor(file);
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
      const int why = errno;
      return refused(name_of(file), why);
    }
    // The refused File replaces the opened one, whose destructor then closes the descriptor.
    if (const char* kind = kind_of(info.st_mode)) return refused(name_of(file), 0, kind);
    // Reads of a regular file never wait; the flag only kept the open
    // itself from waiting.
    if (!nonblocking) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return file;
  }

  // A system call's result: true, or false with its reason kept.
  template <typename Handle>
  static bool done(Handle& handle, int rc) {
    if (rc == 0) return true;
    // errno still belongs to the system call in the caller's argument, so nothing may run in
    // between.
    set_error(handle, errno);
    return false;
  }
};

// Constant initialization makes the backend usable from constructors of other static objects.
constinit LinuxFileSystem g_linux;
FileSystem* g_installed = &g_linux;

}  // namespace

FileSystem& file_system() { return *g_installed; }

// Only the address is kept, so the wrapper must outlive every later use. The pointer is
// unsynchronized: install it before other threads use files.
void install_file_system(FileSystem& wrapper) { g_installed = &wrapper; }

std::optional<std::filesystem::path> running_program_file() {
  char buf[4096];
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf);
  // readlink cuts a long path silently and adds no terminator, so a result that fills all 4096
  // bytes is refused as possibly cut.
  if (n <= 0 || static_cast<size_t>(n) >= sizeof buf) return std::nullopt;
  return std::filesystem::path(std::string(buf, static_cast<size_t>(n)));
}

}  // namespace kvr
