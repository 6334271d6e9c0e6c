// SPDX-License-Identifier: MIT

// The platform's file access: the one place where the instrument's files
// meet the operating system. Everything above it opens, reads, writes and
// flushes files through these calls, so that what "durable" means is
// decided here once, and so that nothing above the platform needs an
// operating-system header. What changes a disk goes on to the installed
// file system (file_system.h): the real one, or the fault layer around it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kvr {

class Directory;
class FileSystem;

// One open file, closed when the object goes. Calls on a file that is not
// open fail.
class File {
 public:
  enum class Open {
    kRead,  // an existing file, for reading
    // An existing regular file, for reading. The open never waits, and
    // anything else by that name (a FIFO, a device, a directory) is refused.
    kReadRegular,
    kUpdate,     // an existing file, for reading and writing
    kCreateNew,  // a file that must not exist yet, for reading and writing (mode 0644)
    kReplace,    // created or emptied, for writing (mode 0644)
    kAppend,     // created if missing, for writing at its end (mode 0644); the open never waits (a FIFO)
  };

  File() = default;
  static File open(const std::filesystem::path& path, Open how);
  // A file that was never opened because the drive has no medium, or
  // because the medium is write-protected: the failures the operating
  // system gives for them, made by the emulated medium of tests and demos.
  static File no_medium();
  static File write_protected();
  ~File();
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  bool is_open() const { return fd_ >= 0; }
  // The reason of the last failed call (or of the failed open).
  int error() const { return error_; }
  std::string error_text() const;
  // The failed open found no file of that name.
  bool missing() const;
  // The failed open found something other than a regular file
  // (kReadRegular, or any open through a Directory).
  bool not_regular() const { return fd_ < 0 && refused_kind_ != nullptr; }
  // The last failure is one a missing, unready, write-protected, damaged or
  // full medium gives: no such file or directory (nothing mounted), no
  // medium, no device, a read-only file system, an I/O error, no space; or
  // something in a file's place that a medium of files does not hold there
  // (a symbolic link, a directory, a FIFO, a device), which on the
  // removable medium is a damaged or prepared one.
  bool device_error() const;

  // Reads up to len bytes at offset, across partial reads and
  // interruptions; fewer at the end of the file or after a read error.
  size_t read_at(uint64_t offset, uint8_t* out, size_t len);
  // Writes all len bytes at offset, across partial writes and interruptions.
  bool write_at(uint64_t offset, const uint8_t* data, size_t len);
  // Writes len bytes at the end of a file opened with kAppend, across
  // partial writes and interruptions; returns how many went out, fewer
  // after an error (a full disk, or a FIFO that cannot take more now).
  size_t append(const uint8_t* data, size_t len);
  // Makes the file's data durable (fdatasync).
  bool sync_data();
  // Makes the file's data and all its metadata durable (fsync); also works
  // on a directory opened for reading.
  bool sync_all();
  // Sets the nine rwx bits of the open file.
  bool set_permissions(uint32_t permissions);
  // Gives this file (a new one, being written) what makes `original` the
  // file it is beside its bytes: its owner and group, its mode with the
  // set-id bits, and its file capabilities ("security.capability", what
  // setcap gives a program), in the order that keeps each (a change of
  // owner drops capabilities and set-id bits). False when the mode could
  // not be given. What else could not be given is left as the new file has
  // it and named in *lost, one line each, with the reason and the remedy.
  bool take_attributes_of(File& original, std::vector<std::string>* lost);
  // From now on a write that would take the file beyond max_bytes writes
  // what fits and then fails as on a full medium (the emulated medium's
  // capacity).
  void limit_size(uint64_t max_bytes) { size_limit_ = max_bytes; }
  // Closes the file; false when the close reported an error.
  bool close();

  // What the file is, taken from the open file itself.
  struct Facts {
    bool regular = false;
    uint32_t permissions = 0;  // the nine rwx bits
    uint32_t owner = 0;        // user id
    uint64_t bytes = 0;
    // Which file it is: the same pair names the same file for as long as
    // it exists, and a file made anew (replaced, or created after a
    // removal) gets another.
    uint64_t device = 0;
    uint64_t inode = 0;
  };
  std::optional<Facts> facts();

 private:
  friend class Directory;
  friend class FileSystem;
  File(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}
  // A file refused before or at its open: the reason, and what stood in
  // its place when that was not a regular file.
  static File refused(std::string name, int error, const char* kind = nullptr);
  int fd_ = -1;
  int error_ = 0;
  const char* refused_kind_ = nullptr;  // what kReadRegular found instead of a regular file
  std::string name_;                    // the file name without its directory
  uint64_t size_limit_ = UINT64_MAX;
};

// A directory held open: its files are reached through it by their bare
// names (openat and its kin), so that they are in the very directory that
// was opened whatever its path names meanwhile. A final symbolic link is
// never followed and only a regular file is opened: a link, a FIFO, a
// device or a directory by that name is refused (not_regular, a device
// error), and no open waits. Every file the instrument keeps on the
// removable medium, beside the installed program, and as a side file is
// reached this way. Calls on a directory that is not open fail.
class Directory {
 public:
  Directory() = default;
  static Directory open(const std::filesystem::path& path);
  // A directory that was never opened because the drive has no medium:
  // the failure the operating system gives for it (the emulated medium).
  static Directory no_medium();
  ~Directory();
  Directory(Directory&& other) noexcept;
  Directory& operator=(Directory&& other) noexcept;
  Directory(const Directory&) = delete;
  Directory& operator=(const Directory&) = delete;

  bool is_open() const { return fd_ >= 0; }
  const std::filesystem::path& path() const { return path_; }
  // The reason of the last failed call (or of the failed open).
  int error() const { return error_; }
  std::string error_text() const;
  bool device_error() const;  // as File::device_error

  // What stands by a name, looked at itself (a link is a link, not what
  // it names): nothing, a regular file, or anything else (a symbolic link,
  // a directory, a FIFO, a device; and what cannot be looked at).
  enum class Entry { kNone, kRegular, kOther };
  Entry entry(std::string_view name);

  // A file of the directory by its bare name, as File::open opens one by
  // its path; a file it creates gets `permissions`.
  File open(std::string_view name, File::Open how, uint32_t permissions = 0644);
  // The side file "NAME.new" of a file to be replaced whole, made anew for
  // writing: a leftover one is removed first (a link as the link itself,
  // never what it names), and the new one is created exclusively, with
  // `permissions`. A leftover that cannot be removed as a file (a
  // directory) is refused as not regular.
  File create_side_file(std::string_view name, uint32_t permissions);
  // Renames the side file over NAME: from now on NAME is the new file.
  bool install_side_file(std::string_view name);
  // Removes a side file a replacement left (none counts as removed).
  bool remove_side_file(std::string_view name);
  bool rename(std::string_view from, std::string_view to);
  // Removes a name (a link itself, never what it names); a missing name
  // counts as removed.
  bool remove(std::string_view name);
  // Flushes the directory's entries (the files created, renamed and
  // removed in it).
  bool sync();

  // The emulated medium of tests and demos: opening for writing, renames
  // and removals refused as on a write-protected medium; with a capacity,
  // a file opened for writing cannot grow beyond the room the directory's
  // other regular files leave (File::limit_size).
  void emulate_medium(bool write_protected, std::optional<uint64_t> capacity_bytes);

 private:
  friend class FileSystem;
  // Renames and removals refused by the directory itself: not open, or the
  // emulated medium write-protected.
  bool refused_entry_change();
  uint64_t used_by_others(std::string_view name) const;

  int fd_ = -1;
  int error_ = 0;
  std::filesystem::path path_;
  bool write_protected_ = false;
  std::optional<uint64_t> capacity_bytes_;
};

// The name of a file's side file: "NAME.new".
std::string side_file_name(std::string_view name);

// One line on stderr: the file, what is wrong with it and what the program
// does about it. The instrument keeps no log; a data file it cannot use must
// still not go unnoticed.
void report_unusable_file(const std::filesystem::path& file, const std::string& problem, const std::string& outcome);

// Flushes the directory entry of a file that was created or renamed.
bool sync_parent_directory(const std::filesystem::path& file);

// Up to max_bytes from the start of the file; nullopt when it cannot be
// opened. A shorter file gives fewer bytes. Only a regular file is read:
// anything else by that name, or a file that cannot be opened, is reported
// (report_unusable_file) and taken as missing; a missing file is not reported.
std::optional<std::vector<uint8_t>> read_file_prefix(const std::filesystem::path& file, size_t max_bytes);

// Lays the bytes a file holds over the leading bytes of a memory image:
// what the file does not cover keeps its value.
void overlay_prefix(std::vector<uint8_t>& image, const std::vector<uint8_t>& file_bytes);

// Replaces the file's whole contents: written to a side file (made
// exclusively, see Directory::create_side_file), flushed, and renamed over
// the old one, so the next start sees either the old contents or the new.
// False when any step failed (the old file then stays). With permissions
// the new file gets exactly those rwx bits, from its creation on.
bool replace_file_durably(const std::filesystem::path& file, std::span<const uint8_t> bytes,
                          std::optional<uint32_t> permissions = std::nullopt);

// Replaces several files together: every side file is written and flushed
// before the first rename, so a failure while writing leaves every old file
// as it was.
struct NewContents {
  std::filesystem::path file;
  std::span<const uint8_t> bytes;
  std::optional<uint32_t> permissions;
};
bool replace_files_durably(std::span<const NewContents> files);

// Removes a file; false when it could not be removed (a missing file
// counts as removed).
bool remove_file(const std::filesystem::path& file);

// The file of the program that is running now; nullopt when the system
// cannot say.
std::optional<std::filesystem::path> running_program_file();

// Removes the side file a replacement cut short may have left beside
// `file` (start-up does this for every file it replaces that way).
void remove_side_file(const std::filesystem::path& file);

}  // namespace kvr
