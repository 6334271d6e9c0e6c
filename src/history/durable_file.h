// A file of fixed-size records, written one record at a time, each one on
// stable storage before the write returns. A write that fails is not lost:
// the record is kept (the newest value per index) and written again, with
// every other kept record, at the next write or retry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <vector>

namespace kvr {

class DurableRecordFile {
 public:
  DurableRecordFile(std::filesystem::path path, size_t record_bytes);

  // Places `record` (record_bytes long) at byte record_bytes × index and
  // writes it together with all kept records. True when every one of them
  // is now on stable storage; false when they are all kept for later.
  bool write(uint32_t index, std::span<const uint8_t> record);
  // Writes the kept records again. True when none is left.
  bool retry();

  size_t pending() const { return pending_.size(); }
  const std::filesystem::path& path() const { return path_; }
  // Why the last write or retry failed (the system's text).
  const std::string& failure() const { return failure_; }

 private:
  bool flush_pending();

  std::filesystem::path path_;
  size_t record_bytes_;
  // Bounded by the 16-bit record index space, since a newer value replaces
  // an older one of the same index.
  std::map<uint32_t, std::vector<uint8_t>> pending_;
  // Set when a flush created the file; cleared once its directory entry is
  // on stable storage too.
  bool directory_sync_due_ = false;
  std::string failure_;
};

}  // namespace kvr
