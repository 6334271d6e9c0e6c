// The platform's file access: the one place where the instrument's files
// meet the operating system. Everything above it opens, reads, writes and
// flushes files through these calls, so that what "durable" means is
// decided here once, and so that nothing above the platform needs an
// operating-system header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kvr {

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
  // The failed open found something other than a regular file (kReadRegular).
  bool not_regular() const { return fd_ < 0 && refused_kind_ != nullptr; }
  // The last failure is one a missing, unready, write-protected, damaged or
  // full medium gives: no such file or directory (nothing mounted), no
  // medium, no device, a read-only file system, an I/O error, no space.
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
  File(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}
  int fd_ = -1;
  int error_ = 0;
  const char* refused_kind_ = nullptr;  // what kReadRegular found instead of a regular file
  std::string name_;                    // the file name without its directory
  uint64_t size_limit_ = UINT64_MAX;
};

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

// Replaces the file's whole contents: written to a side file, flushed, and
// renamed over the old one, so the next start sees either the old contents
// or the new. False when any step failed (the old file then stays). With
// permissions the new file gets exactly those rwx bits.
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

// Fault injection for tests and automation scripts: while a file name
// (without directory) is refused, every write and flush of a file of that
// name, and of its side file, fails with an input/output error, as on a
// failing disk; files already open are refused too. The other faults of
// the disk, and power cuts, are in platform/file_faults.h.
void refuse_writes(const std::string& file_name, bool refused);

}  // namespace kvr
