// The two CMOS backends: the 128-byte file and the nvram device (here a
// plain file standing in for /dev/nvram).
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/file_cmos.h"
#include "platform/files.h"
#include "platform/nvram_cmos.h"
#include "settings/cmos_store.h"
#include "support/run_kvr.h"

namespace kvr::test {
namespace {

// Byte i holds i + 1, so a value tells which offset it came from, and up to 255 bytes none is 0
// and mistaken for a byte that is not there.
std::vector<uint8_t> counting_bytes(size_t n) {
  std::vector<uint8_t> b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i + 1);
  return b;
}

TEST(FileCmos, MissingFileIsCreatedWith128ZeroBytes) {
  TempDir dir;
  std::string error;
  auto cmos = FileCmos::open(dir / "cmos.bin", &error);
  ASSERT_TRUE(cmos) << error;
  // Read from the disk while the backend is still open: opening alone has to create the file,
  // without a write or a flush.
  EXPECT_EQ(read_bytes(dir / "cmos.bin"), std::vector<uint8_t>(128, 0));
  EXPECT_EQ(cmos->read(115), 0);
}

TEST(FileCmos, ShortFileReadsZeroBeyondItsEndAndGrowsWhenWritten) {
  TempDir dir;
  // Ten bytes, 1 to 10: offset 9 is the last one in the file and offset 10 the first beyond it.
  write_bytes(dir / "cmos.bin", counting_bytes(10));
  auto cmos = FileCmos::open(dir / "cmos.bin", nullptr);
  ASSERT_TRUE(cmos);
  EXPECT_EQ(cmos->read(9), 10);
  EXPECT_EQ(cmos->read(10), 0);
  EXPECT_EQ(cmos->read(127), 0);
  cmos->write(120, 0xAB);
  const std::vector<uint8_t> file = read_bytes(dir / "cmos.bin");  // written through, no flush needed
  // Writing address 120 makes the file 121 bytes long, not 128, and the gap from 10 to 119 reads
  // as zeros.
  ASSERT_EQ(file.size(), 121u);
  EXPECT_EQ(file[9], 10);
  EXPECT_EQ(file[10], 0);
  EXPECT_EQ(file[120], 0xAB);
  EXPECT_EQ(cmos->take_failure(), "");
}

TEST(FileCmos, LongFileUsesItsFirst128Bytes) {
  TempDir dir;
  write_bytes(dir / "cmos.bin", counting_bytes(200));
  auto cmos = FileCmos::open(dir / "cmos.bin", nullptr);
  ASSERT_TRUE(cmos);
  EXPECT_EQ(cmos->read(127), 128);
  EXPECT_EQ(cmos->read(200), 0);  // no such address
  cmos->write(200, 1);
  // Neither the opening nor the write to address 200 may touch the file, although it does have a
  // byte at offset 200 - 1 and more before it.
  EXPECT_EQ(read_bytes(dir / "cmos.bin"), counting_bytes(200));
}

TEST(FileCmos, UnopenablePathIsReported) {
  TempDir dir;
  std::string error;
  auto cmos = FileCmos::open(dir / "no-such-dir" / "cmos.bin", &error);
  EXPECT_FALSE(cmos);
  EXPECT_NE(error.find("no-such-dir/cmos.bin"), std::string::npos) << error;
}

TEST(FileCmos, ValuesSurviveARestart) {
  TempDir dir;
  {
    auto bytes = FileCmos::open(dir / "cmos.bin", nullptr);
    ASSERT_TRUE(bytes);
    // The store works on the backend by reference, so the backend is declared first and outlives
    // it. Both end with this block, before the file is opened again.
    CmosStore cmos(*bytes);
    cmos.savecmos(115, 200000);
    cmos.savecmos(120, 4711);
    cmos.sync();
  }
  auto bytes = FileCmos::open(dir / "cmos.bin", nullptr);
  ASSERT_TRUE(bytes);
  CmosStore cmos(*bytes);
  EXPECT_EQ(cmos.loadcmos(115), 200000);
  EXPECT_EQ(cmos.loadcmos(120), 4711);
  const std::vector<uint8_t> file = read_bytes(dir / "cmos.bin");
  // 200000 is 0x030D40, stored low byte first: 40 at 115, 0D at 116, 03 at 117.
  EXPECT_EQ(file[115], 0x40);
  EXPECT_EQ(file[116], 0x0D);
  EXPECT_EQ(file[117], 0x03);
}

// A disk that refuses the file's writes: the backend says why, and a
// missing file is created whole or not at all (never left empty).
TEST(FileCmos, RefusedWritesAreReportedAndAFileIsCreatedWholeOrNotAtAll) {
  TempDir dir;
  // The refusal goes by file name and stays until it is switched off, so it is lifted again before
  // the test goes on.
  refuse_writes("cmos.bin", true);
  std::string error;
  EXPECT_FALSE(FileCmos::open(dir / "cmos.bin", &error));
  EXPECT_FALSE(std::filesystem::exists(dir / "cmos.bin"));
  // The side file used while creating must not stay behind either.
  EXPECT_FALSE(std::filesystem::exists(dir / "cmos.bin.new"));
  EXPECT_NE(error.find("cmos.bin"), std::string::npos) << error;

  refuse_writes("cmos.bin", false);
  auto cmos = FileCmos::open(dir / "cmos.bin", nullptr);
  ASSERT_TRUE(cmos);
  EXPECT_EQ(cmos->medium(), (dir / "cmos.bin").string());
  refuse_writes("cmos.bin", true);
  cmos->write(115, 0x40);
  cmos->sync();
  refuse_writes("cmos.bin", false);
  EXPECT_EQ(cmos->take_failure(), "Input/output error");
  EXPECT_EQ(cmos->take_failure(), "") << "asking forgets it";
  EXPECT_EQ(read_bytes(dir / "cmos.bin")[115], 0);
  // The same value as the refused one: the backend must not take it for already written and skip
  // it.
  cmos->write(115, 0x40);
  EXPECT_EQ(cmos->take_failure(), "");
  EXPECT_EQ(read_bytes(dir / "cmos.bin")[115], 0x40);
}

TEST(FileCmos, ASideFileLeftByACutIsRemoved) {
  TempDir dir;
  // Three bytes of an unfinished file must not become the contents; the new file has 128 zeros
  // instead.
  write_bytes(dir / "cmos.bin.new", {1, 2, 3});
  ASSERT_TRUE(FileCmos::open(dir / "cmos.bin", nullptr));
  EXPECT_FALSE(std::filesystem::exists(dir / "cmos.bin.new"));
  EXPECT_EQ(read_bytes(dir / "cmos.bin"), std::vector<uint8_t>(128, 0));
}

TEST(NvramCmos, DeviceOffsetZeroIsAddress14AndTheClockIsLeftAlone) {
  TempDir dir;
  const std::filesystem::path device = dir / "nvram";
  // The device has 114 bytes, the 128 addresses less the 14 of the clock, so address a lies at
  // offset a - 14 and address 127 at offset 113, which holds 114.
  write_bytes(device, counting_bytes(114));
  std::string error;
  auto cmos = NvramCmos::open(device.string(), &error);
  ASSERT_TRUE(cmos) << error;
  EXPECT_EQ(cmos->read(14), 1);
  EXPECT_EQ(cmos->read(127), 114);
  // Clock addresses read as 0 and drop what is written. The comparison after the loop would show a
  // write that slipped through to another offset.
  for (uint8_t a = 0; a < 14; ++a) {
    EXPECT_EQ(cmos->read(a), 0) << int(a);
    cmos->write(a, 0x5A);
  }
  EXPECT_EQ(read_bytes(device), counting_bytes(114));
  cmos->write(107, 0x99);
  cmos->sync();
  const std::vector<uint8_t> file = read_bytes(device);
  EXPECT_EQ(file[107 - 14], 0x99);
  // The neighbour below, offset 92, still holds its 93, so the write hit one byte only.
  EXPECT_EQ(file[106 - 14], 107 - 14);
}

// A missing device is an error, where FileCmos would create a missing file.
TEST(NvramCmos, MissingDeviceIsReported) {
  TempDir dir;
  std::string error;
  auto cmos = NvramCmos::open((dir / "nvram").string(), &error);
  EXPECT_FALSE(cmos);
  EXPECT_NE(error.find("nvram"), std::string::npos) << error;
}

}  // namespace
}  // namespace kvr::test
