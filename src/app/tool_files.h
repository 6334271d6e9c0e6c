// SPDX-License-Identifier: MIT

// The files the tools beside the instrument (kvr-prn, kvr-export) read and
// write. An input is read only when it is a regular file, and only up to a
// bound: a directory, a device or a FIFO by that name is refused at once
// with the reason, never read without end and never waited on. An output
// is never written over the tool's own input or over one of the
// instrument's files, however it is spelled (another path, a hard link, a
// symbolic link: files are told apart by device and inode), never given
// the name of one of the instrument's files (the instrument would take it
// for its own), and never anything but a regular file ("-" is standard
// output instead).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kvr {

// The files an instrument keeps in its working directory.
inline constexpr const char* kInstrumentFiles[] = {"hsdata.dat",  "hsstop.dat", "hslog.dat",  "system.dat",  "JCBM.dat",
                                                   "clock.dat",   "cmos.bin",   "xzload.dat", "grelwin.plt", "kvr.conf",
                                                   "printer.prn", "rigsim.dat", "HZK16J",     "alarms.log"};

// The output argument that stands for standard output.
inline bool is_standard_output(const std::filesystem::path& output) { return output == "-"; }

// Which file a file is: the same pair names the same file.
struct FileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

struct InputFile {
  std::vector<uint8_t> bytes;
  bool cut = false;  // the file holds more than the bound: `bytes` are its first max_bytes
  FileIdentity identity;
};

// The file's bytes, at most max_bytes of them. Nothing when it is not a
// regular file or cannot be read, with the reason in `why`: the system's,
// or what the file is instead ("not a regular file (a FIFO)").
std::optional<InputFile> read_input_file(const std::filesystem::path& file, size_t max_bytes, std::string& why);

// A regular file's identity; nothing when there is no regular file there
// that can be opened for reading.
std::optional<FileIdentity> regular_file_identity(const std::filesystem::path& file);

// The files an output must not be written over.
class ProtectedFiles {
 public:
  // A file the tool reads (taken from the opened input).
  void add_input(const FileIdentity& input);
  // The instrument's files in a working directory, as far as they exist.
  void add_instrument_directory(const std::filesystem::path& dir);

  // Why `output` must not be written, in one line; nothing when it may.
  std::optional<std::string> problem(const std::filesystem::path& output) const;

 private:
  std::vector<FileIdentity> inputs_;
  struct Own {
    std::filesystem::path file;
    FileIdentity identity;
  };
  std::vector<Own> instrument_files_;
};

}  // namespace kvr
