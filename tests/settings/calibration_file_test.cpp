// SPDX-License-Identifier: MIT

// "JCBM.dat": 36 little-endian 32-bit entries, read whole, short or long,
// and written so that a power cut never leaves a torn table.
#include "settings/calibration_file.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/run_kvr.h"

namespace kvr::test {
namespace {

// Round-trips a 36-entry table through save_JCBM and load_JCBM, and feeds the loader hand-made
// files of the wrong length. Each test works in its own temporary directory and fills the table
// beforehand where the old contents matter, so an entry the loader leaves alone can be told from
// one it reads.
std::array<int32_t, 36> sample_table() {
  std::array<int32_t, 36> t{};
  // Entry 35 is 127295 - 0x40000000, stored as 3F F1 01 C0, so a negative value with its top byte
  // in use makes the round trip too.
  for (int i = 0; i < 36; ++i) t[i] = 3637 * i - (i == 35 ? 0x40000000 : 0);
  return t;
}

TEST(CalibrationFile, MissingFileLeavesTheTable) {
  TempDir dir;
  State st;
  st.JCBM = sample_table();
  load_JCBM(st, dir.path());
  EXPECT_EQ(st.JCBM, sample_table());
}

TEST(CalibrationFile, SavedTableIsLittleEndianAndReadsBack) {
  TempDir dir;
  State st;
  st.JCBM = sample_table();
  ASSERT_TRUE(save_JCBM(st, dir.path()));
  const std::vector<uint8_t> file = read_bytes(dir / "JCBM.dat");
  ASSERT_EQ(file.size(), 144u);
  // Entry 1 = 3637 = 0x00000E35 at bytes 4..7.
  EXPECT_EQ(file[4], 0x35);
  EXPECT_EQ(file[5], 0x0E);
  EXPECT_EQ(file[6], 0x00);
  EXPECT_EQ(file[7], 0x00);
  EXPECT_FALSE(std::filesystem::exists(dir / "JCBM.dat.new"));

  State other;
  load_JCBM(other, dir.path());
  EXPECT_EQ(other.JCBM, sample_table());
}

TEST(CalibrationFile, ShortFileOverwritesOnlyTheBytesItHolds) {
  TempDir dir;
  // Entry 0 = 0, entry 1 = 0x01020304, then two bytes of entry 2.
  write_bytes(dir / "JCBM.dat", {0, 0, 0, 0, 0x04, 0x03, 0x02, 0x01, 0xAA, 0xBB});
  State st;
  st.JCBM = sample_table();
  // Four different bytes show which are replaced: AA BB land in the low half, 11 22 stay on top.
  st.JCBM[2] = 0x11223344;
  load_JCBM(st, dir.path());
  EXPECT_EQ(st.JCBM[0], 0);
  EXPECT_EQ(st.JCBM[1], 0x01020304);
  EXPECT_EQ(st.JCBM[2], 0x1122BBAA);
  for (int i = 3; i < 36; ++i) EXPECT_EQ(st.JCBM[i], sample_table()[i]) << i;
}

TEST(CalibrationFile, LongFileIsReadTo144Bytes) {
  TempDir dir;
  std::vector<uint8_t> bytes(200, 0xFF);
  for (int i = 0; i < 144; ++i) bytes[i] = 0;
  // Byte 140 = 35 * 4 is the low byte of the last entry.
  bytes[140] = 7;
  write_bytes(dir / "JCBM.dat", bytes);
  State st;
  st.JCBM = sample_table();
  load_JCBM(st, dir.path());
  EXPECT_EQ(st.JCBM[0], 0);
  EXPECT_EQ(st.JCBM[35], 7);
}

TEST(CalibrationFile, SaveIntoAMissingDirectoryFailsAndChangesNothing) {
  TempDir dir;
  State st;
  // Saving does not create the directory it is given.
  EXPECT_FALSE(save_JCBM(st, dir / "absent"));
  EXPECT_FALSE(std::filesystem::exists(dir / "absent"));
}

}  // namespace
}  // namespace kvr::test
