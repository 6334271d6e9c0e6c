// SPDX-License-Identifier: MIT

#include "app/tool_files.h"

#include <algorithm>

#include "platform/files.h"
#include "shared/printable.h"

namespace kvr {

std::optional<InputFile> read_input_file(const std::filesystem::path& file, size_t max_bytes, std::string& why) {
  File in = File::open(file, File::Open::kReadRegular);
  const auto facts = in.is_open() ? in.facts() : std::nullopt;
  if (!facts) {
    why = in.error_text();
    return std::nullopt;
  }
  InputFile input;
  input.identity = {facts->device, facts->inode};
  input.cut = facts->bytes > max_bytes;
  input.bytes.resize(static_cast<size_t>(std::min<uint64_t>(facts->bytes, max_bytes)));
  const size_t got = in.read_at(0, input.bytes.data(), input.bytes.size());
  if (got < input.bytes.size() && in.error() != 0) {
    why = in.error_text();
    return std::nullopt;
  }
  // A file cut shorter while it was read holds what was read.
  input.bytes.resize(got);
  return input;
}

std::optional<FileIdentity> regular_file_identity(const std::filesystem::path& file) {
  File f = File::open(file, File::Open::kReadRegular);
  const auto facts = f.is_open() ? f.facts() : std::nullopt;
  if (!facts) return std::nullopt;
  return FileIdentity{facts->device, facts->inode};
}

void ProtectedFiles::add_input(const FileIdentity& input) { inputs_.push_back(input); }

void ProtectedFiles::add_instrument_directory(const std::filesystem::path& dir) {
  for (const char* name : kInstrumentFiles)
    if (const auto identity = regular_file_identity(dir / name)) instrument_files_.push_back({dir / name, *identity});
}

std::optional<std::string> ProtectedFiles::problem(const std::filesystem::path& output) const {
  const std::string name = printable(output.string());
  // What is there now: nothing, a regular file (which must be none of the
  // protected ones), or something else, which is not written into (a FIFO
  // would hold the tool up, a device is not a file).
  File there = File::open(output, File::Open::kReadRegular);
  if (there.not_regular()) return "will not write " + name + ": " + there.error_text();
  if (const auto facts = there.is_open() ? there.facts() : std::nullopt) {
    const FileIdentity identity{facts->device, facts->inode};
    if (std::find(inputs_.begin(), inputs_.end(), identity) != inputs_.end())
      return "will not write over the input file " + name;
    for (const Own& own : instrument_files_)
      if (own.identity == identity) return "will not write over the instrument's file " + printable(own.file.string());
  }
  const std::string file_name = output.filename().string();
  for (const char* own : kInstrumentFiles)
    if (file_name == own)
      return "will not write " + name + ": " + own + " is the name of one of the instrument's files";
  return std::nullopt;
}

}  // namespace kvr
