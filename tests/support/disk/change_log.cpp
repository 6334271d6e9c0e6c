// SPDX-License-Identifier: MIT

#include "support/disk/change_log.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace kvr::test {

// Reads the text log of file changes into records and replays them into the successive contents of
// one file. Lookup by number searches in order and gives null for an unknown number; the pointer
// leads into `changes` and holds only while that vector is left alone.
const LoggedChange* ChangeLog::at(uint64_t n) const {
  for (const LoggedChange& c : changes)
    if (c.n == n) return &c;
  return nullptr;
}

ChangeLog read_change_log(const std::filesystem::path& file) {
  std::ifstream in(file);
  if (!in) throw std::runtime_error("no change log " + file.string());
  ChangeLog log;
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string first;
    words >> first;
    if (first == "cut") {
      uint64_t n = 0;
      words >> n;
      log.cut = n;
      continue;
    }
    LoggedChange c;
    c.n = std::stoull(first);
    std::string path;
    words >> c.op >> path;
    c.path = path;
    if (c.op == "rename") {
      words >> path;
      c.to = path;
    } else if (c.op == "write") {
      std::string data;
      words >> c.offset >> c.length >> data;
      // A write's last word is a checksum, hex digits ("0aff" gives 10 and 255) or "-", which
      // gives an empty list of bytes rather than none.
      if (data.rfind("crc32=", 0) == 0) {
        c.crc = static_cast<uint32_t>(std::stoul(data.substr(6), nullptr, 16));
      } else {
        std::vector<uint8_t> bytes;
        for (size_t i = 0; data != "-" && i + 1 < data.size(); i += 2)
          bytes.push_back(static_cast<uint8_t>(std::stoul(data.substr(i, 2), nullptr, 16)));
        c.bytes = std::move(bytes);
      }
    }
    log.changes.push_back(std::move(c));
  }
  return log;
}

std::vector<FileImage> images_of(const ChangeLog& log, const std::filesystem::path& file,
                                 const std::vector<uint8_t>& start) {
  std::vector<FileImage> images{{0, start}};
  for (const LoggedChange& c : log.changes) {
    if (!log.happened(c) || c.path != file) continue;
    // Each image is a full copy, so earlier ones stay as they were.
    std::vector<uint8_t> next = images.back().bytes;
    if (c.op == "truncate" || c.op == "create") {
      next.clear();
    } else if (c.op == "write" && c.bytes) {
      // A write past the end fills the gap with zeros: 2 bytes at offset 6 of a 4-byte file make 8
      // bytes, with 4 and 5 zero.
      if (next.size() < c.offset + c.bytes->size()) next.resize(c.offset + c.bytes->size());
      std::copy(c.bytes->begin(), c.bytes->end(), next.begin() + static_cast<std::ptrdiff_t>(c.offset));
    } else {
      continue;
    }
    images.push_back({c.n, std::move(next)});
  }
  return images;
}

}  // namespace kvr::test
