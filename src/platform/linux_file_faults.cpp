// SPDX-License-Identifier: MIT

// The fault layer under the platform's file access: a wrapper around the
// installed file system that forwards every call changing a disk and acts
// around it — disk faults by file name, and the bookkeeping that lets a
// power cut be played out as a real one would leave the disk.
//
// While tracking, every file the instrument changes is followed by its
// identity (device and inode): before each write the bytes it overwrites
// are read and kept with the size the file had (an undo record), so that
// taking the records back, newest first, gives the file as its last flush
// left it; a flush of the file drops them. Creations, renames over an
// existing file and removals are kept in order until their directory is
// flushed; a file a rename replaced or a removal took away stays reachable
// under a name of the layer's own (a hard link beside it, removed when the
// change is durable), so that taking the change back gives the very same
// file, with its identity, again. At the cut the files are put back
// through descriptors of the layer's own, then the directory changes are
// taken back, newest first.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <vector>

#include "platform/file_faults.h"
#include "platform/file_system.h"
#include "shared/crc32.h"
#include "shared/splitmix64.h"

namespace kvr {
namespace {

// Durability is tracked: the wrapper counts and keeps the changes.
bool g_tracking = false;

// ---- Disk faults --------------------------------------------------------

std::map<std::string, DiskFault>& faults() {
  static std::map<std::string, DiskFault> by_name;
  return by_name;
}

DiskFault fault_of(const std::string& name) {
  const std::map<std::string, DiskFault>& by_name = faults();
  if (by_name.empty()) return DiskFault::kNone;
  if (auto it = by_name.find(name); it != by_name.end()) return it->second;
  if (name.size() > 4 && name.ends_with(".new")) {
    if (auto it = by_name.find(name.substr(0, name.size() - 4)); it != by_name.end()) return it->second;
  }
  if (auto it = by_name.find("*"); it != by_name.end()) return it->second;
  return DiskFault::kNone;
}

// ---- Durability ---------------------------------------------------------

// Disk sectors: the unit a torn write is torn in.
constexpr uint64_t kSectorBytes = 512;
// Writes up to this size are logged with their bytes.
constexpr size_t kLoggedBytes = 256;

struct Identity {
  uint64_t device = 0, inode = 0;
  auto operator<=>(const Identity&) const = default;
};

std::optional<Identity> identity_of_fd(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return std::nullopt;
  return Identity{static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
}

std::optional<Identity> identity_of_path(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return Identity{static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
}

bool is_directory(int fd) {
  struct stat info {};
  return ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode);
}

uint64_t size_of(int fd) {
  struct stat info {};
  return ::fstat(fd, &info) == 0 ? static_cast<uint64_t>(std::max<off_t>(info.st_size, 0)) : 0;
}

std::string fd_path(int fd) {
  char buf[4096];
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t n = ::readlink(link.c_str(), buf, sizeof buf);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : link;
}

std::filesystem::path absolute_of(const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::absolute(path, ec);
  return (ec ? path : p).lexically_normal();
}

std::filesystem::path directory_of(const std::filesystem::path& path) {
  const std::filesystem::path p = absolute_of(path);
  return p.has_parent_path() ? p.parent_path() : std::filesystem::path(".");
}

bool read_all(int fd, uint64_t offset, uint8_t* out, size_t len) {
  size_t done = 0;
  while (done < len) {
    const ssize_t n = ::pread(fd, out + done, len - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

bool write_all(int fd, uint64_t offset, const uint8_t* data, size_t len) {
  size_t done = 0;
  while (done < len) {
    const ssize_t n = ::pwrite(fd, data + done, len - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// One change of a file's bytes with what it changed: taken back, it gives
// the file as it was before.
struct Change {
  uint64_t offset = 0;  // where the write began, or the size an emptying left
  uint64_t length = 0;  // bytes written; 0 for an emptying
  uint64_t size_before = 0;
  std::vector<uint8_t> old;  // the bytes from offset on before, as far as the file reached
};

void take_back(std::vector<uint8_t>& image, const Change& c) {
  image.resize(c.size_before);
  std::copy(c.old.begin(), c.old.end(), image.begin() + static_cast<std::ptrdiff_t>(c.offset));
}

// What a file is beside its bytes, as an fsync makes it durable: its mode,
// owner and group, and its file capabilities.
struct Attributes {
  uint32_t mode = 0;
  uint32_t owner = 0, group = 0;
  std::optional<std::vector<uint8_t>> capabilities;
};

std::optional<Attributes> attributes_of(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return std::nullopt;
  Attributes a{static_cast<uint32_t>(info.st_mode & 07777), info.st_uid, info.st_gid, std::nullopt};
  std::vector<uint8_t> value(256);
  const ssize_t n = ::fgetxattr(fd, kCapabilityAttribute, value.data(), value.size());
  if (n > 0) {
    value.resize(static_cast<size_t>(n));
    a.capabilities = std::move(value);
  }
  return a;
}

// Gives the file its durable attributes back: the owner first, since a
// change of owner drops capabilities and set-id bits.
bool restore(int fd, const Attributes& a) {
  bool ok = ::fchown(fd, a.owner, a.group) == 0;
  ok = ::fchmod(fd, static_cast<mode_t>(a.mode)) == 0 && ok;
  if (a.capabilities) {
    ok = ::fsetxattr(fd, kCapabilityAttribute, a.capabilities->data(), a.capabilities->size(), 0) == 0 && ok;
  } else if (::fremovexattr(fd, kCapabilityAttribute) != 0 && errno != ENODATA) {
    ok = false;
  }
  return ok;
}

struct TrackedFile {
  int fd = -1;                  // the layer's own descriptor of the file
  std::vector<Change> changes;  // since the file's last flush, in order
  // While a change of its mode, owner or capabilities is not durable: what
  // was durable.
  std::optional<Attributes> durable_attributes;
};

struct EntryChange {
  enum Kind { kCreate, kRename, kRemove } kind = kCreate;
  Identity directory;
  std::filesystem::path path;    // created, renamed to, or removed
  std::filesystem::path from;    // renamed from
  std::filesystem::path hidden;  // the file replaced or removed, kept under the layer's own name
};

struct Tracker {
  std::map<Identity, TrackedFile> files;
  std::vector<EntryChange> entries;  // not yet durable, in order
  std::optional<EntryChange> pending;
  uint64_t changes = 0;
  std::optional<uint64_t> cut_at;
  uint64_t seed = 0;
  std::FILE* log = nullptr;
  std::function<void()> hook;
  uint64_t hidden_serial = 0;
  bool exit_handler = false;
};

Tracker& tracker() {
  static Tracker t;
  return t;
}

// The same seed, the same cut.
struct Rng : SplitMix64 {
  uint64_t below(uint64_t n) { return n == 0 ? 0 : next() % n; }
  bool coin() { return next() & 1; }
};

[[noreturn]] void cut(const std::string& what);

// Counts one change and logs it; the power goes here when it is the one.
void change(const std::string& what) {
  Tracker& t = tracker();
  const uint64_t n = ++t.changes;
  if (t.log) {
    std::fprintf(t.log, "%" PRIu64 " %s\n", n, what.c_str());
    std::fflush(t.log);
  }
  if (t.cut_at && n >= *t.cut_at) cut(what);
}

TrackedFile* track(Identity id, int own_fd) {
  std::map<Identity, TrackedFile>& files = tracker().files;
  if (auto it = files.find(id); it != files.end()) {
    if (own_fd >= 0) ::close(own_fd);
    return &it->second;
  }
  if (own_fd < 0) return nullptr;
  TrackedFile& f = files[id];
  f.fd = own_fd;
  return &f;
}

// A descriptor of the layer's own on the file behind fd, for reading what a
// write overwrites and for putting it back at the cut.
TrackedFile* track_fd(int fd) {
  const std::optional<Identity> id = identity_of_fd(fd);
  if (!id) return nullptr;
  if (auto it = tracker().files.find(*id); it != tracker().files.end()) return &it->second;
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  int own = ::open(self.c_str(), O_RDWR | O_CLOEXEC);
  if (own < 0) own = ::open(self.c_str(), O_RDONLY | O_CLOEXEC);
  return track(*id, own);
}

void keep_change(TrackedFile& f, uint64_t offset, uint64_t length, bool emptying) {
  Change c;
  c.offset = offset;
  c.length = length;
  c.size_before = size_of(f.fd);
  const uint64_t end = emptying ? c.size_before : std::min(c.size_before, offset + length);
  if (end > offset) {
    c.old.resize(static_cast<size_t>(end - offset));
    if (!read_all(f.fd, offset, c.old.data(), c.old.size())) c.old.clear();
  }
  f.changes.push_back(std::move(c));
}

// A name in the same directory, never the instrument's, for a file that
// must stay reachable until its change is durable.
std::filesystem::path hide(const std::filesystem::path& file) {
  Tracker& t = tracker();
  const std::filesystem::path hidden =
      directory_of(file) / (".kvr-power-cut-" + std::to_string(::getpid()) + "-" + std::to_string(++t.hidden_serial));
  return ::link(file.c_str(), hidden.c_str()) == 0 ? hidden : std::filesystem::path();
}

void unhide(const EntryChange& e) {
  if (!e.hidden.empty()) ::unlink(e.hidden.c_str());
}

void directory_durable(Identity dir) {
  std::vector<EntryChange>& entries = tracker().entries;
  for (auto it = entries.begin(); it != entries.end();) {
    if (it->directory == dir) {
      unhide(*it);
      it = entries.erase(it);
    } else {
      ++it;
    }
  }
}

struct Account {
  int files = 0, dropped = 0, torn_in_order = 0, torn_by_sector = 0, permissions = 0;
  size_t entries = 0, entries_taken_back = 0;
};

std::vector<uint8_t> contents(int fd) {
  std::vector<uint8_t> bytes(static_cast<size_t>(size_of(fd)));
  if (!read_all(fd, 0, bytes.data(), bytes.size())) bytes.clear();
  return bytes;
}

uint8_t byte_or_zero(const std::vector<uint8_t>& b, uint64_t at) { return at < b.size() ? b[at] : 0; }

// The file as the cut leaves it: what its last flush made durable, or that
// with some of the later writes on the disk all the same — a leading run
// of them with the next one torn at a sector boundary, as a disk writing in
// order leaves it; or any of the sectors written, in no order.
void put_back(TrackedFile& f, Rng& rng, Account& account) {
  const std::vector<uint8_t> now = contents(f.fd);
  std::vector<uint8_t> image = now;
  const size_t n = f.changes.size();
  const uint64_t how = rng.below(4);
  if (n > 0) {
    ++account.files;
    if (how <= 1) {
      for (size_t i = n; i-- > 0;) take_back(image, f.changes[i]);
      ++account.dropped;
    } else if (how == 2) {
      const size_t k = static_cast<size_t>(rng.below(n));
      for (size_t i = n; i-- > k + 1;) take_back(image, f.changes[i]);
      const std::vector<uint8_t> after = image;
      const Change& torn = f.changes[k];
      take_back(image, torn);
      if (torn.length > 0) {
        // The torn write reached the disk from its start to one of its
        // sector boundaries, or not at all, or whole.
        const uint64_t first_boundary = (torn.offset / kSectorBytes + 1) * kSectorBytes;
        const uint64_t end = torn.offset + torn.length;
        const uint64_t inside = first_boundary < end ? (end - 1 - first_boundary) / kSectorBytes + 1 : 0;
        const uint64_t pick = rng.below(inside + 2);
        const uint64_t kept_to = pick == 0            ? torn.offset
                                 : pick == inside + 1 ? end
                                                      : first_boundary + (pick - 1) * kSectorBytes;
        if (kept_to > torn.offset) {
          const uint64_t to = std::min<uint64_t>(kept_to, after.size());
          if (image.size() < to) image.resize(static_cast<size_t>(to));
          std::copy(after.begin() + static_cast<std::ptrdiff_t>(torn.offset),
                    after.begin() + static_cast<std::ptrdiff_t>(to),
                    image.begin() + static_cast<std::ptrdiff_t>(torn.offset));
        }
      }
      ++account.torn_in_order;
    } else {
      std::vector<uint8_t> durable = now;
      for (size_t i = n; i-- > 0;) take_back(durable, f.changes[i]);
      image.assign(rng.coin() ? durable.size() : now.size(), 0);
      for (uint64_t lo = 0; lo < image.size(); lo += kSectorBytes) {
        const uint64_t hi = std::min<uint64_t>(image.size(), lo + kSectorBytes);
        bool same = true;
        for (uint64_t i = lo; i < hi && same; ++i) same = byte_or_zero(now, i) == byte_or_zero(durable, i);
        const std::vector<uint8_t>& from = same || rng.coin() ? now : durable;
        for (uint64_t i = lo; i < hi; ++i) image[i] = byte_or_zero(from, i);
      }
      ++account.torn_by_sector;
    }
  }
  if (image != now) {
    write_all(f.fd, 0, image.data(), image.size());
    if (::ftruncate(f.fd, static_cast<off_t>(image.size())) != 0) {
      // The file keeps its longer size; nothing else can be done here.
    }
  }
  if (f.durable_attributes && (how <= 1 || rng.coin())) {
    if (restore(f.fd, *f.durable_attributes)) ++account.permissions;
  }
}

void take_back(const EntryChange& e) {
  switch (e.kind) {
    case EntryChange::kCreate:
      ::unlink(e.path.c_str());
      break;
    case EntryChange::kRename:
      ::rename(e.path.c_str(), e.from.c_str());
      if (!e.hidden.empty()) ::rename(e.hidden.c_str(), e.path.c_str());
      break;
    case EntryChange::kRemove:
      if (!e.hidden.empty()) ::rename(e.hidden.c_str(), e.path.c_str());
      break;
  }
}

void forget_all(Tracker& t) {
  g_tracking = false;
  for (auto& [id, f] : t.files)
    if (f.fd >= 0) ::close(f.fd);
  t.files.clear();
  t.entries.clear();
  t.pending.reset();
  t.cut_at.reset();
}

std::string put_back_all(uint64_t seed) {
  Tracker& t = tracker();
  g_tracking = false;
  Rng rng{seed};
  Account account;
  for (auto& [id, f] : t.files) put_back(f, rng, account);
  // The directory changes that reached the disk: none, or a leading run of
  // them, as a journal commits them in order.
  const size_t n = t.entries.size();
  const size_t kept = rng.coin() ? 0 : static_cast<size_t>(rng.below(n + 1));
  for (size_t i = n; i-- > kept;) take_back(t.entries[i]);
  for (size_t i = 0; i < kept; ++i) unhide(t.entries[i]);
  account.entries = n;
  account.entries_taken_back = n - kept;
  forget_all(t);
  char line[256];
  std::snprintf(line, sizeof line,
                "%d files put back (%d to their last flush, %d torn in order, %d torn by sectors, %d losing a change "
                "of permissions), %zu of %zu directory changes taken back",
                account.files, account.dropped, account.torn_in_order, account.torn_by_sector, account.permissions,
                account.entries_taken_back, account.entries);
  return line;
}

[[noreturn]] void cut(const std::string& what) {
  Tracker& t = tracker();
  const uint64_t n = t.changes;
  t.cut_at.reset();
  if (t.log) {
    std::fprintf(t.log, "cut %" PRIu64 "\n", n);
    std::fflush(t.log);
  }
  // The world outside saves itself first; what it makes durable stays.
  if (t.hook) t.hook();
  const std::string account = put_back_all(t.seed);
  std::fprintf(stderr, "kvr: power cut at file change %" PRIu64 " (%s): %s\n", n, what.c_str(), account.c_str());
  std::fflush(stderr);
  std::fflush(stdout);
  std::_Exit(0);
}

std::string hex_or_crc(const uint8_t* data, size_t len) {
  char buf[16];
  if (len > kLoggedBytes) {
    std::snprintf(buf, sizeof buf, "%08x", crc32(data, len));
    return std::string("crc32=") + buf;
  }
  std::string out;
  out.reserve(len * 2);
  for (size_t i = 0; i < len; ++i) {
    std::snprintf(buf, sizeof buf, "%02x", data[i]);
    out += buf;
  }
  return out.empty() ? "-" : out;
}

// ---- Around each call -------------------------------------------------------

// The errno a fault gives the call on a file of this name; 0 for none.
int open_refusal(const std::string& name, bool writing) {
  return writing && fault_of(name) == DiskFault::kReadOnly ? EROFS : 0;
}

int sync_refusal(const std::string& name) {
  switch (fault_of(name)) {
    case DiskFault::kFail:
      return EIO;
    case DiskFault::kReadOnly:
      return EROFS;
    default:
      return 0;
  }
}

// For a write: *room, the offset a write may not reach, is lowered to what
// a full disk leaves the file behind fd (its present size).
int write_refusal(const std::string& name, int fd, uint64_t* room) {
  switch (fault_of(name)) {
    case DiskFault::kFail:
      return EIO;
    case DiskFault::kReadOnly:
      return EROFS;
    case DiskFault::kFull:
      *room = std::min(*room, size_of(fd));
      return 0;
    default:
      return 0;
  }
}

// A rename or a removal.
int entry_refusal(const std::filesystem::path& path) {
  return fault_of(path.filename().string()) == DiskFault::kReadOnly ? EROFS : 0;
}

// The "before" calls count the change and may cut the power there, so that
// it never takes effect; the "after" calls keep what the change did.

// Before a file is opened for writing: counts a creation or an emptying.
void before_open(const std::filesystem::path& path, File::Open how) {
  Tracker& t = tracker();
  t.pending.reset();
  const bool creates = how == File::Open::kCreateNew || how == File::Open::kReplace || how == File::Open::kAppend;
  const bool empties = how == File::Open::kReplace;
  if (!creates && !empties) return;
  struct stat info {};
  const bool exists = ::lstat(path.c_str(), &info) == 0;
  const std::filesystem::path where = absolute_of(path);
  if (!exists && creates) {
    change("create " + where.string());
    EntryChange e;
    e.kind = EntryChange::kCreate;
    e.path = where;
    if (const auto dir = identity_of_path(directory_of(path))) e.directory = *dir;
    t.pending = e;
  } else if (exists && empties && S_ISREG(info.st_mode)) {
    change("truncate " + where.string());
    const std::optional<Identity> id = identity_of_path(path);
    int own = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (id) {
      if (TrackedFile* f = track(*id, own)) keep_change(*f, 0, 0, true);
    } else if (own >= 0) {
      ::close(own);
    }
  }
}

// After it was opened: a file that did not exist before was created.
void after_open(const std::filesystem::path& path) {
  Tracker& t = tracker();
  if (t.pending && t.pending->kind == EntryChange::kCreate && t.pending->path == absolute_of(path))
    t.entries.push_back(*t.pending);
  t.pending.reset();
}

// Before a write of len bytes at offset (UINT64_MAX: at the end; the
// offset that is is returned) and after it, with what went out.
uint64_t before_write(int fd, uint64_t offset, size_t len) {
  TrackedFile* f = track_fd(fd);
  if (offset == UINT64_MAX) offset = size_of(fd);
  if (f) keep_change(*f, offset, len, false);
  return offset;
}

void after_write(int fd, uint64_t offset, const uint8_t* data, size_t len) {
  change("write " + fd_path(fd) + " " + std::to_string(offset) + " " + std::to_string(len) + " " +
         hex_or_crc(data, len));
}

void before_sync(int fd, bool all) {
  if (is_directory(fd)) {
    change("dirsync " + fd_path(fd));
  } else {
    change(std::string(all ? "fsync " : "sync ") + fd_path(fd));
  }
}

void after_sync(int fd, bool all) {
  const std::optional<Identity> id = identity_of_fd(fd);
  if (!id) return;
  if (is_directory(fd)) return directory_durable(*id);
  Tracker& t = tracker();
  auto it = t.files.find(*id);
  if (it == t.files.end()) return;
  it->second.changes.clear();
  if (all) it->second.durable_attributes.reset();
  if (!it->second.durable_attributes) {
    if (it->second.fd >= 0) ::close(it->second.fd);
    t.files.erase(it);
  }
}

// Keeps what a file's attributes were at its last fsync, at the first
// change of them since.
void keep_attributes(int fd) {
  TrackedFile* f = track_fd(fd);
  if (f && !f->durable_attributes) f->durable_attributes = attributes_of(fd);
}

// Before a change of a file's mode, owner or an extended attribute: what
// a cut takes back unless an fsync made it durable.
void before_chmod(int fd, uint32_t permissions) {
  char mode[16];
  std::snprintf(mode, sizeof mode, "%03o", permissions & 07777);
  change("chmod " + fd_path(fd) + " " + mode);
  keep_attributes(fd);
}

void before_chown(int fd, uint32_t owner, uint32_t group) {
  change("chown " + fd_path(fd) + " " + std::to_string(owner) + " " + std::to_string(group));
  keep_attributes(fd);
}

void before_set_attribute(int fd, const char* name) {
  change("xattr " + fd_path(fd) + " " + name);
  keep_attributes(fd);
}

void before_dir_sync(const std::filesystem::path& dir) { change("dirsync " + absolute_of(dir).string()); }

void after_dir_sync(const std::filesystem::path& dir) {
  if (const auto id = identity_of_path(dir)) directory_durable(*id);
}

void before_rename(const std::filesystem::path& from, const std::filesystem::path& to) {
  Tracker& t = tracker();
  change("rename " + absolute_of(from).string() + " " + absolute_of(to).string());
  EntryChange e;
  e.kind = EntryChange::kRename;
  e.path = absolute_of(to);
  e.from = absolute_of(from);
  if (const auto dir = identity_of_path(directory_of(to))) e.directory = *dir;
  struct stat info {};
  if (::lstat(to.c_str(), &info) == 0) e.hidden = hide(to);
  t.pending = e;
}

void after_rename(bool ok) {
  Tracker& t = tracker();
  if (!t.pending) return;
  if (ok) {
    t.entries.push_back(*t.pending);
  } else {
    unhide(*t.pending);
  }
  t.pending.reset();
}

void before_remove(const std::filesystem::path& path) {
  Tracker& t = tracker();
  t.pending.reset();
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return;  // nothing to remove: no change
  change("remove " + absolute_of(path).string());
  EntryChange e;
  e.kind = EntryChange::kRemove;
  e.path = absolute_of(path);
  if (const auto dir = identity_of_path(directory_of(path))) e.directory = *dir;
  e.hidden = hide(path);
  t.pending = e;
}

void after_remove(bool ok) { after_rename(ok); }

// ---- The wrapper ------------------------------------------------------------

// Every call that changes a disk, refused as its file's disk fault says,
// and otherwise handed to the file system beneath; while tracking, counted
// and kept around that call.
class FaultLayer final : public FileSystem {
 public:
  explicit FaultLayer(FileSystem& beneath) : beneath_(beneath) {}

  File open(const std::filesystem::path& path, File::Open how) override {
    const bool writing = opens_for_writing(how);
    std::string name = path.filename().string();
    if (const int refusal = open_refusal(name, writing)) return refused(std::move(name), refusal);
    if (!writing || !g_tracking) return beneath_.open(path, how);
    before_open(path, how);
    File file = beneath_.open(path, how);
    if (file.is_open()) after_open(path);
    return file;
  }

  File open_in(const Directory& dir, const std::string& name, File::Open how, uint32_t permissions) override {
    const bool writing = opens_for_writing(how);
    if (const int refusal = open_refusal(name, writing)) return refused(name, refusal);
    if (!writing || !g_tracking) return beneath_.open_in(dir, name, how, permissions);
    const std::filesystem::path full = dir.path() / name;
    before_open(full, how);
    File file = beneath_.open_in(dir, name, how, permissions);
    if (file.is_open()) after_open(full);
    return file;
  }

  bool write_at(File& file, uint64_t offset, const uint8_t* data, size_t len, size_t& written) override {
    const int fd = descriptor(file);
    uint64_t room = UINT64_MAX;
    if (const int refusal = write_refusal(name_of(file), fd, &room)) {
      set_error(file, refusal);
      written = 0;
      return false;
    }
    const bool tracked = g_tracking;
    if (tracked) before_write(fd, offset, len);
    // A full disk takes what fits inside the file, and nothing beyond it.
    const size_t fits = offset >= room ? 0 : static_cast<size_t>(std::min<uint64_t>(len, room - offset));
    bool ok = beneath_.write_at(file, offset, data, fits, written);
    if (ok && fits < len) {
      set_error(file, ENOSPC);
      ok = false;
    }
    if (tracked) after_write(fd, offset, data, written);
    return ok;
  }

  size_t append(File& file, const uint8_t* data, size_t len) override {
    const int fd = descriptor(file);
    uint64_t room = UINT64_MAX;
    if (const int refusal = write_refusal(name_of(file), fd, &room)) {
      set_error(file, refusal);
      return 0;
    }
    // A full disk takes nothing at the end of a file.
    if (room != UINT64_MAX) {
      set_error(file, ENOSPC);
      return 0;
    }
    if (!g_tracking) return beneath_.append(file, data, len);
    const uint64_t offset = before_write(fd, UINT64_MAX, len);
    const size_t done = beneath_.append(file, data, len);
    after_write(fd, offset, data, done);
    return done;
  }

  bool sync_data(File& file) override { return flush(file, false); }
  bool sync_all(File& file) override { return flush(file, true); }

  bool set_mode(File& file, uint32_t mode) override {
    if (g_tracking) before_chmod(descriptor(file), mode);
    return beneath_.set_mode(file, mode);
  }
  bool set_owner(File& file, uint32_t owner, uint32_t group) override {
    if (g_tracking) before_chown(descriptor(file), owner, group);
    return beneath_.set_owner(file, owner, group);
  }
  bool set_attribute(File& file, const char* name, std::span<const uint8_t> value) override {
    if (g_tracking) before_set_attribute(descriptor(file), name);
    return beneath_.set_attribute(file, name, value);
  }

  bool rename(Directory& dir, const std::string& from, const std::string& to) override {
    if (const int refusal = entry_refusal(dir.path() / to)) {
      set_error(dir, refusal);
      return false;
    }
    if (!g_tracking) return beneath_.rename(dir, from, to);
    before_rename(dir.path() / from, dir.path() / to);
    const bool ok = beneath_.rename(dir, from, to);
    after_rename(ok);
    return ok;
  }

  bool remove(Directory& dir, const std::string& name) override {
    if (const int refusal = entry_refusal(dir.path() / name)) {
      set_error(dir, refusal);
      return false;
    }
    if (!g_tracking) return beneath_.remove(dir, name);
    before_remove(dir.path() / name);
    const bool ok = beneath_.remove(dir, name);
    after_remove(ok);
    return ok;
  }

  bool sync(Directory& dir) override {
    const int fd = descriptor(dir);
    const bool tracked = g_tracking;
    if (tracked) before_sync(fd, true);
    const bool ok = beneath_.sync(dir);
    if (ok && tracked) after_sync(fd, true);
    return ok;
  }

  bool sync_directory(const std::filesystem::path& dir) override {
    if (!g_tracking) return beneath_.sync_directory(dir);
    // A flush is counted only where there is a directory to flush.
    if (!Directory::open(dir).is_open()) return false;
    before_dir_sync(dir);
    const bool ok = beneath_.sync_directory(dir);
    if (ok) after_dir_sync(dir);
    return ok;
  }

  bool remove_file(const std::filesystem::path& file) override {
    if (entry_refusal(file)) return false;
    if (!g_tracking) return beneath_.remove_file(file);
    before_remove(file);
    const bool ok = beneath_.remove_file(file);
    after_remove(ok);
    return ok;
  }

 private:
  bool flush(File& file, bool all) {
    if (const int refusal = sync_refusal(name_of(file))) {
      set_error(file, refusal);
      return false;
    }
    const int fd = descriptor(file);
    const bool tracked = g_tracking;
    if (tracked) before_sync(fd, all);
    const bool ok = all ? beneath_.sync_all(file) : beneath_.sync_data(file);
    if (ok && tracked) after_sync(fd, all);
    return ok;
  }

  FileSystem& beneath_;
};

}  // namespace

// ---- The interface --------------------------------------------------------

void use_fault_layer() {
  // Made once, around the real backend; it holds nothing to destroy, so it
  // stays in place while the program ends.
  static FaultLayer layer(file_system());
  install_file_system(layer);
}

void set_disk_fault(const std::string& file_name, DiskFault fault) {
  std::map<std::string, DiskFault>& by_name = faults();
  if (file_name == "*" && fault == DiskFault::kNone) {
    by_name.clear();
  } else if (fault == DiskFault::kNone && !by_name.count("*")) {
    by_name.erase(file_name);
  } else {
    by_name[file_name] = fault;
  }
}

void refuse_writes(const std::string& file_name, bool refused) {
  set_disk_fault(file_name, refused ? DiskFault::kFail : DiskFault::kNone);
}

void start_tracking_durability() {
  Tracker& t = tracker();
  g_tracking = true;
  if (!t.exit_handler) {
    t.exit_handler = true;
    std::atexit(stop_tracking_durability);
  }
}

bool tracking_durability() { return g_tracking; }

bool log_file_changes(const std::filesystem::path& log) {
  Tracker& t = tracker();
  if (t.log) std::fclose(t.log);
  t.log = std::fopen(log.c_str(), "w");
  start_tracking_durability();
  return t.log != nullptr;
}

void arm_power_cut(uint64_t changes, uint64_t seed) {
  Tracker& t = tracker();
  start_tracking_durability();
  t.seed = seed;
  if (changes == 0) cut("at once");
  t.cut_at = t.changes + changes;
}

void on_power_cut(std::function<void()> hook) { tracker().hook = std::move(hook); }

void cut_power_now(uint64_t seed) {
  Tracker& t = tracker();
  start_tracking_durability();
  t.seed = seed;
  cut("at once");
}

std::string put_back_what_was_not_durable(uint64_t seed) { return put_back_all(seed); }

void stop_tracking_durability() {
  Tracker& t = tracker();
  for (const EntryChange& e : t.entries) unhide(e);
  if (t.pending) unhide(*t.pending);
  forget_all(t);
}

}  // namespace kvr
