// SPDX-License-Identifier: MIT

// The four programs of the build and the small files their tests run them
// on: a printer stream of one page and a well's history of a few records.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "history/history_record.h"
#include "shared/le_bytes.h"
#include "support/run_kvr.h"

namespace kvr::test {

inline std::string program_path(const std::string& name) { return std::string(KVR_PROGRAM_DIR) + "/" + name; }

// A line of text as the instrument prints it: one page.
inline std::vector<uint8_t> one_page_stream() {
  const std::string text = "KVR 1500.00\r\n";
  return {text.begin(), text.end()};
}

// A history file as the instrument creates it (60000 records) with records
// 1 … written - 1 written: field k of record j holds j + k.
inline std::vector<uint8_t> written_history(size_t written, size_t records = kCreatedRecords) {
  std::vector<uint8_t> bytes(records * kRecordBytes, 0);
  for (size_t j = 1; j < written && j < records; ++j)
    for (int k = 0; k < kRecordFields; ++k)
      le::put_f32(&bytes[j * kRecordBytes + 4 * static_cast<size_t>(k)], static_cast<float>(j + k));
  return bytes;
}

}  // namespace kvr::test
