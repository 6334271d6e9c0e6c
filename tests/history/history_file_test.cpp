// SPDX-License-Identifier: MIT

// "hsdata.dat" and "hsstop.dat" byte for byte: creation, record positions,
// growth at the 6000 m record, and loads of short, long and damaged files.
#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <filesystem>
#include <random>

#include "history/curve.h"
#include "shared/le_bytes.h"
#include "support/history/history_rig.h"

namespace kvr::test {
namespace {

namespace fs = std::filesystem;

// Compares what the store leaves in its two files, and what it loads from them, with bytes
// computed by the tests. Files are put in place and the hole depth JS is set before loaddisk,
// because the load reads both. JS counts 100000 to the metre and a record covers 0.1 m, so JS /
// 10000 gives the number of finished records. Records go in through set_record and savedata and
// come back through loaddata and load_added_time. The helper here is true for an empty vector, so
// its callers check the size as well.
bool all_zero(const std::vector<uint8_t>& bytes) {
  for (uint8_t b : bytes)
    if (b != 0) return false;
  return true;
}

// A history file whose record j holds sample_record(j), `records` long.
std::vector<uint8_t> sample_history(uint32_t records) {
  std::vector<uint8_t> bytes(records * kRecordBytes);
  for (uint32_t j = 0; j < records; ++j) {
    // Encoding goes through the same function the production code offers, while reads in the tests
    // below go through loaddata.
    RecordBytes r = encode_record(sample_record(j));
    std::copy(r.begin(), r.end(), bytes.begin() + j * kRecordBytes);
  }
  return bytes;
}

TEST(HistoryFile, MissingFilesAreCreatedAllZero) {
  HistoryRig rig;
  ASSERT_EQ(rig.store.loaddisk(1), 1);
  std::vector<uint8_t> data = read_bytes(rig.history_file());
  // 60000 records of 24 bytes; the stop-time file has 60000 entries of 4 bytes.
  EXPECT_EQ(data.size(), 1440000u);
  EXPECT_TRUE(all_zero(data));
  std::vector<uint8_t> stops = read_bytes(rig.stop_file());
  EXPECT_EQ(stops.size(), 240000u);
  EXPECT_TRUE(all_zero(stops));
}

TEST(HistoryFile, RecordGoesToItsOffsetAndNowhereElse) {
  HistoryRig rig;
  ASSERT_EQ(rig.store.loaddisk(1), 1);
  rig.set_record({1.0f, -2.5f, 3.25f, 123.4f, 1500.0f, 80.5f}, 0.75f);
  rig.store.savedata(12345);

  std::vector<uint8_t> data = read_bytes(rig.history_file());
  ASSERT_EQ(data.size(), 1440000u);
  for (size_t i = 0; i < data.size(); ++i) {
    // Record 12345 starts at 12345 * 24 = 296280 and its last byte is 296303. Everything outside
    // that span must still be zero.
    if (i < 296280 || i > 296303) {
      ASSERT_EQ(data[i], 0) << "byte " << i;
    }
  }
  // Field order is the order of tab; each field little-endian.
  const uint8_t one_le[4] = {0x00, 0x00, 0x80, 0x3F};
  // 1.0f has the bit pattern 0x3F800000, so its low byte comes first in the file. Spelling out the
  // bytes checks the order without relying on the le helpers.
  EXPECT_TRUE(std::equal(one_le, one_le + 4, data.begin() + 296280));
  const float expected[6] = {1.0f, -2.5f, 3.25f, 123.4f, 1500.0f, 80.5f};
  for (int k = 0; k < 6; ++k) EXPECT_EQ(le::get_f32(&data[296280 + 4 * k]), expected[k]) << "field " << k;

  std::vector<uint8_t> stops = read_bytes(rig.stop_file());
  ASSERT_EQ(stops.size(), 240000u);
  for (size_t i = 0; i < stops.size(); ++i) {
    // The stop time of the same record fills bytes 49380 to 49383.
    if (i < 4 * 12345 || i >= 4 * 12345 + 4) {
      ASSERT_EQ(stops[i], 0) << "byte " << i;
    }
  }
  EXPECT_EQ(le::get_f32(&stops[4 * 12345]), 0.75f);
}

TEST(HistoryFile, RecordAtTheDepthCapLengthensTheFileByOneRecord) {
  HistoryRig rig;
  ASSERT_EQ(rig.store.loaddisk(1), 1);
  rig.set_record(sample_record(60000), 1.5f);
  rig.store.savedata(60000);
  // The created file holds records 0 to 59999, so record 60000 begins exactly at its end and adds
  // 24 bytes, and 4 in the stop-time file.
  EXPECT_EQ(fs::file_size(rig.history_file()), 1440024u);
  EXPECT_EQ(fs::file_size(rig.stop_file()), 240004u);
  float v = 0;
  rig.store.loaddata(3, 60000, &v);
  EXPECT_EQ(rig.store._ErrorNo, 0);
  EXPECT_EQ(v, sample_record(60000)[3]);
}

TEST(HistoryFile, ExistingFileIsLoadedUpToTheHoleDepth) {
  HistoryRig rig;
  // The file reaches past the hole depth on purpose: record 1235 is in it, so reading zero there
  // shows that the load stopped by depth and not for want of data.
  write_bytes(rig.history_file(), sample_history(1300));
  rig.st.JS = 12345000;  // 123.45 m: records 0 … 1233
  ASSERT_EQ(rig.store.loaddisk(1), 1);
  for (uint16_t j : {0, 1, 617, 1233}) {
    for (int k = 0; k < 6; ++k) {
      // Starting from -1 means a call that leaves v untouched cannot pass for a loaded value.
      float v = -1;
      rig.store.loaddata(k, j, &v);
      ASSERT_EQ(rig.store._ErrorNo, 0);
      EXPECT_EQ(v, sample_record(j)[k]) << "record " << j << " field " << k;
    }
  }
  // The record of the current index is loaded too: the first sampling step
  // resumes that step rather than writing it again.
  float v = -1;
  rig.store.loaddata(0, 1234, &v);
  EXPECT_EQ(v, sample_record(1234)[0]);
  rig.store.loaddata(0, 1235, &v);
  EXPECT_EQ(v, 0.0f);
  // An existing file is left as it was.
  EXPECT_EQ(fs::file_size(rig.history_file()), 1300 * kRecordBytes);
}

TEST(HistoryFile, TheCurrentRecordIsLoadedByTheSamplingCyclesIndex) {
  // 1500.99999 m reads as 1501.0 m in single precision: the sampling cycle
  // stands in step 15010, one beyond JS / 10000.
  HistoryRig rig;
  // Again the file holds more than is loaded, up to record 15019, so the zero read at 15011 comes
  // from the depth limit.
  write_bytes(rig.history_file(), sample_history(15020));
  rig.st.JS = 150099999;
  ASSERT_EQ(rig.store.loaddisk(1), 1);
  float v = -1;
  rig.store.loaddata(0, 15010, &v);
  EXPECT_EQ(v, sample_record(15010)[0]);
  rig.store.loaddata(0, 15011, &v);
  EXPECT_EQ(v, 0.0f);
}

TEST(HistoryFile, RecordsBeyondAShortFileLoadAsZero) {
  HistoryRig rig;
  std::vector<uint8_t> bytes = sample_history(10);
  // The seven bytes cover all of field 0 and part of field 1 of record 10. They are not zero, so
  // loading even a piece of the torn record would show.
  bytes.resize(bytes.size() + 7, 0x41);  // and a torn record 10
  write_bytes(rig.history_file(), bytes);
  rig.st.JS = 2000000;  // 20 m: 200 records
  ASSERT_EQ(rig.store.loaddisk(1), 1);
  float v = -1;
  rig.store.loaddata(2, 9, &v);
  EXPECT_EQ(v, sample_record(9)[2]);
  for (int k = 0; k < 6; ++k) {
    rig.store.loaddata(k, 10, &v);
    EXPECT_EQ(v, 0.0f) << "torn record, field " << k;
  }
  rig.store.loaddata(5, 199, &v);
  EXPECT_EQ(v, 0.0f);
  // Loading a short file neither pads it nor cuts off its torn end.
  EXPECT_EQ(fs::file_size(rig.history_file()), bytes.size());
}

TEST(HistoryFile, LongAndGarbageFilesLoadWithoutHarm) {
  HistoryRig rig;
  std::vector<uint8_t> bytes(1440000 + 1000);
  // A fixed seed gives the same garbage on every run.
  std::mt19937 rng(7);
  for (auto& b : bytes) b = static_cast<uint8_t>(rng());
  write_bytes(rig.history_file(), bytes);
  write_bytes(rig.stop_file(), std::vector<uint8_t>(3, 0xFF));
  rig.st.JS = 600000000;  // 6000 m: the whole file
  ASSERT_EQ(rig.store.loaddisk(1), 1);
  float v = 0;
  rig.store.loaddata(4, 59999, &v);
  EXPECT_EQ(rig.store._ErrorNo, 0);
  // The bits are compared because garbage may decode to a NaN, which is not equal even to itself.
  // The offset is field 4 of the last record, 4 * 4 = 16 bytes in.
  EXPECT_EQ(std::bit_cast<uint32_t>(v), std::bit_cast<uint32_t>(le::get_f32(&bytes[59999 * 24 + 16])));
  float stop = -1;
  rig.store.load_added_time(0, &stop);
  EXPECT_EQ(stop, 0.0f);  // the stop-time file is shorter than one entry
  // A whole file of garbage is taken as it is, NaNs and all, and shown without harm.
  rig.st.YYY[yyy::kHoleDepth] = 6000.0f;
  // Draws each of the six fields at the full depth. There is nothing to compare; the test passes
  // if redraw gets through the garbage values.
  for (uint16_t field = 0; field < 6; ++field) {
    rig.st.HNewpos = field;
    rig.st.Newpos = curve_top_for_depth(6000.0f);
    redraw(rig.st, rig.kit, rig.store);
  }
}

TEST(HistoryFile, AHistoryThatIsADirectoryDoesNotStopStartUp) {
  HistoryRig rig;
  fs::create_directory(rig.history_file());
  rig.st.JS = 100000;
  ASSERT_EQ(rig.store.loaddisk(1), 1);
  // Start-up must not remove or replace what stands under the file's name.
  EXPECT_TRUE(fs::is_directory(rig.history_file()));
  float v = -1;
  rig.store.loaddata(0, 5, &v);
  // Index 5 lies within the 10 records that JS gives, so it would have been loaded from a proper
  // file; here it reads as zero.
  EXPECT_EQ(v, 0.0f);
}

TEST(HistoryFile, MissingStopTimeFileIsCreatedAndReadsZero) {
  HistoryRig rig;
  write_bytes(rig.history_file(), sample_history(60000));
  rig.st.JS = 1000000;
  ASSERT_EQ(rig.store.loaddisk(1), 1);
  // The stop-time file is created at full size even though the history file beside it already
  // existed.
  EXPECT_EQ(fs::file_size(rig.stop_file()), 240000u);
  float stop = -1;
  rig.store.load_added_time(50, &stop);
  EXPECT_EQ(rig.store._ErrorNo, 0);
  EXPECT_EQ(stop, 0.0f);
}

TEST(HistoryFile, StopTimesAreLoadedWithTheHistory) {
  HistoryRig rig;
  std::vector<uint8_t> stops(4 * 2000);
  // Entry j sits at 4 * j, with no header before it.
  for (uint32_t j = 0; j < 2000; ++j) le::put_f32(&stops[4 * j], sample_stop_time(j));
  write_bytes(rig.history_file(), sample_history(2000));
  write_bytes(rig.stop_file(), stops);
  rig.st.JS = 10000000;  // 100 m: records 0 … 999
  ASSERT_EQ(rig.store.loaddisk(1), 1);
  float stop = -1;
  rig.store.load_added_time(999, &stop);
  EXPECT_EQ(stop, sample_stop_time(999));
  rig.store.load_added_time(1000, &stop);
  EXPECT_EQ(stop, sample_stop_time(1000));  // the current step's record
  rig.store.load_added_time(1001, &stop);
  EXPECT_EQ(stop, 0.0f);  // beyond the valid history: not loaded
}

TEST(HistoryFile, SavedRecordsComeBackAtTheNextStart) {
  // Declared outside the block so that the copies outlive the first rig.
  TempDir keep;
  {
    HistoryRig rig;
    ASSERT_EQ(rig.store.loaddisk(1), 1);
    for (uint16_t j : {0, 1, 500, 999}) {
      rig.set_record(sample_record(j), sample_stop_time(j));
      rig.store.savedata(j);
    }
    // Copied while the first store is still alive, so the records must have reached the files by
    // the time savedata returned, not only when the store is destroyed.
    fs::copy_file(rig.history_file(), keep / kHistoryFileName);
    fs::copy_file(rig.stop_file(), keep / kStopTimeFileName);
  }
  HistoryRig rig;
  // The copies must be in place before loaddisk, which would otherwise create zero files.
  fs::copy_file(keep / kHistoryFileName, rig.history_file());
  fs::copy_file(keep / kStopTimeFileName, rig.stop_file());
  // 100 m gives records 0 to 999, so the highest index saved above is the last finished record.
  rig.st.JS = 10000000;
  ASSERT_EQ(rig.store.loaddisk(1), 1);
  for (uint16_t j : {0, 1, 500, 999}) {
    float v = 0, stop = 0;
    rig.store.loaddata(5, j, &v);
    rig.store.load_added_time(j, &stop);
    EXPECT_EQ(v, sample_record(j)[5]);
    EXPECT_EQ(stop, sample_stop_time(j));
  }
}

}  // namespace
}  // namespace kvr::test
