// SPDX-License-Identifier: MIT

// The history load: "hsdata.dat" and its companion "hsstop.dat", loaded
// through the store for a hole depth JS, then drawn as the curve window
// shows them. The input is a bundle of three parts: JS (4 bytes,
// little-endian; a short part reads as zeros), "hsdata.dat", "hsstop.dat"
// (absent: a fresh instrument creates it).
//
// Promises checked: the files are only read (an absent one is created as
// zeros); every record loaded holds exactly the file's bytes, and records
// beyond a short file's end, or a torn last record, hold zeros.
#include "fuzz_support.h"
#include "history/curve.h"
#include "history/history_record.h"
#include "history/history_store.h"
#include "shared/le_bytes.h"

using namespace kvr;

namespace {

uint32_t bits_of(float v) { return std::bit_cast<uint32_t>(v); }

// Field `at` bytes into record j of a file of `record_bytes` records, as the
// load must give it: zeros unless the whole record is in the file.
uint32_t expected_bits(const fuzz::Bytes& file, size_t record_bytes, uint32_t j, size_t at) {
  const size_t start = static_cast<size_t>(j) * record_bytes;
  if (file.size() < start + record_bytes) return 0;
  return le::get_u32(file.data() + start + at);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::Scratch scratch;
  scratch.clear();
  auto parts = fuzz::split_bundle(data, size, 3);
  fuzz::Bytes js = parts[0].value_or(fuzz::Bytes());
  js.resize(4);
  const auto& records = parts[1];
  const auto& stops = parts[2];
  if (records) scratch.put(kHistoryFileName, *records);
  if (stops) scratch.put(kStopTimeFileName, *stops);

  fuzz::KitWorld world;
  State st;
  st.JS = le::get_i32(js.data());
  HistoryStore store(st, world.kit, scratch.dir());
  fuzz::require(store.loaddisk(1) == 1, "the history store is had");

  const fuzz::Bytes records_now = scratch.get(kHistoryFileName).value_or(fuzz::Bytes());
  const fuzz::Bytes stops_now = scratch.get(kStopTimeFileName).value_or(fuzz::Bytes());
  if (records) fuzz::require(records_now == *records, "loading leaves hsdata.dat as it was");
  if (stops) fuzz::require(stops_now == *stops, "loading leaves hsstop.dat as it was");
  if (!records) fuzz::require(records_now == fuzz::Bytes(kCreatedRecords * kRecordBytes), "a new hsdata.dat is zeros");
  if (!stops) fuzz::require(stops_now == fuzz::Bytes(kCreatedRecords * kStopTimeBytes), "a new hsstop.dat is zeros");

  // Records 0 … JS/10000 are in memory; a negative depth has none.
  const int64_t last = st.JS >= 0 ? st.JS / 10000 : -1;
  const uint32_t loaded = static_cast<uint32_t>(std::min<int64_t>(last + 1, HistoryStore::kEntries));
  for (uint32_t j = 0; j < loaded; ++j) {
    for (int k = 0; k < kRecordFields; ++k) {
      float v = -1.0f;
      store.loaddata(k, static_cast<uint16_t>(j), &v);
      fuzz::require(bits_of(v) == expected_bits(records_now, kRecordBytes, j, 4 * k), "a record loads as stored");
    }
    float t = -1.0f;
    store.load_added_time(static_cast<uint16_t>(j), &t);
    fuzz::require(bits_of(t) == expected_bits(stops_now, kStopTimeBytes, j, 0), "a stop time loads as stored");
  }

  // The curve window over the loaded records, each field in turn, at the
  // scroll position that follows the hole depth.
  st.YYY[yyy::kHoleDepth] = static_cast<float>(st.JS / 100000.0);
  st.Newpos = curve_top_for_depth(st.YYY[yyy::kHoleDepth]);
  for (uint16_t field = 0; field < 6; ++field) {
    st.HNewpos = field;
    redraw(st, world.kit, store);
  }
  store.free_blocks();
  return 0;
}
