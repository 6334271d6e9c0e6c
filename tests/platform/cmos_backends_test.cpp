// SPDX-License-Identifier: MIT

// The two CMOS backends: the 128-byte file and the nvram device (here a
// plain file standing in for /dev/nvram).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "platform/file_cmos.h"
#include "platform/file_faults.h"
#include "platform/files.h"
#include "platform/nvram_cmos.h"
#include "settings/cmos_store.h"
#include "support/run_kvr.h"

namespace kvr::test {
namespace {

// Byte i holds i + 1, so a value tells its own place and a read from the wrong address shows. The
// longest run used here is 200; from index 255 on the values would wrap to 0 and begin again.
std::vector<uint8_t> counting_bytes(size_t n) {
  std::vector<uint8_t> b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i + 1);
  return b;
}

// Opening is enough to create the file: it is read back from disk before any write or sync.
TEST(FileCmos, MissingFileIsCreatedWith128ZeroBytes) {
  TempDir dir;
  std::string error;
  auto cmos = FileCmos::open(dir / "cmos.bin", &error);
  ASSERT_TRUE(cmos) << error;
  EXPECT_EQ(read_bytes(dir / "cmos.bin"), std::vector<uint8_t>(128, 0));
  EXPECT_EQ(cmos->read(115), 0);
}

// Addresses 0 to 9 hold 1 to 10, and address 10 is the first past the end. Reading there gives 0
// and is not a failure.
TEST(FileCmos, ShortFileReadsZeroBeyondItsEndAndGrowsWhenWritten) {
  TempDir dir;
  write_bytes(dir / "cmos.bin", counting_bytes(10));
  auto cmos = FileCmos::open(dir / "cmos.bin", nullptr);
  ASSERT_TRUE(cmos);
  EXPECT_EQ(cmos->read(9), 10);
  EXPECT_EQ(cmos->read(10), 0);
  EXPECT_EQ(cmos->read(127), 0);
  // The file grows only as far as the byte written: address 120 makes it 121 bytes, not 128, with
  // zeros in the gap from 10 to 119.
  cmos->write(120, 0xAB);
  const std::vector<uint8_t> file = read_bytes(dir / "cmos.bin");  // written through, no flush needed
  ASSERT_EQ(file.size(), 121u);
  EXPECT_EQ(file[9], 10);
  EXPECT_EQ(file[10], 0);
  EXPECT_EQ(file[120], 0xAB);
  EXPECT_EQ(cmos->take_failure(), "");
}

// Addresses end at 127, whatever the file's length. A write to 200 must be dropped, not appended:
// the last check compares all 200 bytes, so neither growth nor a changed tail would pass.
TEST(FileCmos, LongFileUsesItsFirst128Bytes) {
  TempDir dir;
  write_bytes(dir / "cmos.bin", counting_bytes(200));
  auto cmos = FileCmos::open(dir / "cmos.bin", nullptr);
  ASSERT_TRUE(cmos);
  EXPECT_EQ(cmos->read(127), 128);
  EXPECT_EQ(cmos->read(200), 0);  // no such address
  cmos->write(200, 1);
  EXPECT_EQ(read_bytes(dir / "cmos.bin"), counting_bytes(200));
}

// Only the file itself is created when missing, not its directory. The error carries the path, so
// that the user can see which one was refused.
TEST(FileCmos, UnopenablePathIsReported) {
  TempDir dir;
  std::string error;
  auto cmos = FileCmos::open(dir / "no-such-dir" / "cmos.bin", &error);
  EXPECT_FALSE(cmos);
  EXPECT_NE(error.find("no-such-dir/cmos.bin"), std::string::npos) << error;
}

// The inner block destroys the first store and its backend, so the second pair can get the values
// only from the file.
TEST(FileCmos, ValuesSurviveARestart) {
  TempDir dir;
  {
    auto bytes = FileCmos::open(dir / "cmos.bin", nullptr);
    ASSERT_TRUE(bytes);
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
  // Values are stored low byte first: 200000 is 0x030D40, so 0x40 goes to 115, 0x0D to 116 and
  // 0x03 to 117.
  EXPECT_EQ(file[115], 0x40);
  EXPECT_EQ(file[116], 0x0D);
  EXPECT_EQ(file[117], 0x03);
}

// A disk that refuses the file's writes: the backend says why, and a
// missing file is created whole or not at all (never left empty).
TEST(FileCmos, RefusedWritesAreReportedAndAFileIsCreatedWholeOrNotAtAll) {
  TempDir dir;
  use_fault_layer();
  refuse_writes("cmos.bin", true);
  std::string error;
  // Neither name may remain after the refusal: not cmos.bin, nor cmos.bin.new, the side file used
  // while creating it.
  EXPECT_FALSE(FileCmos::open(dir / "cmos.bin", &error));
  EXPECT_FALSE(std::filesystem::exists(dir / "cmos.bin"));
  EXPECT_FALSE(std::filesystem::exists(dir / "cmos.bin.new"));
  EXPECT_NE(error.find("cmos.bin"), std::string::npos) << error;

  refuse_writes("cmos.bin", false);
  auto cmos = FileCmos::open(dir / "cmos.bin", nullptr);
  ASSERT_TRUE(cmos);
  EXPECT_EQ(cmos->medium(), (dir / "cmos.bin").string());
  // The test takes no result from the write or the sync; the reason for a refusal is fetched
  // afterwards with take_failure.
  refuse_writes("cmos.bin", true);
  cmos->write(115, 0x40);
  cmos->sync();
  // The refusal is lifted before asking, so the reason must have been remembered from the failed
  // write.
  refuse_writes("cmos.bin", false);
  EXPECT_EQ(cmos->take_failure(), "Input/output error");
  EXPECT_EQ(cmos->take_failure(), "") << "asking forgets it";
  EXPECT_EQ(read_bytes(dir / "cmos.bin")[115], 0);
  // The same value again must reach the disk. A backend that skipped it because its own copy
  // already held 0x40 would leave the file at 0.
  cmos->write(115, 0x40);
  EXPECT_EQ(cmos->take_failure(), "");
  EXPECT_EQ(read_bytes(dir / "cmos.bin")[115], 0x40);
}

// The three stale bytes must not end up in the new file, which is still 128 zeros.
TEST(FileCmos, ASideFileLeftByACutIsRemoved) {
  TempDir dir;
  write_bytes(dir / "cmos.bin.new", {1, 2, 3});
  ASSERT_TRUE(FileCmos::open(dir / "cmos.bin", nullptr));
  EXPECT_FALSE(std::filesystem::exists(dir / "cmos.bin.new"));
  EXPECT_EQ(read_bytes(dir / "cmos.bin"), std::vector<uint8_t>(128, 0));
}

// The device has 114 bytes, 128 less the 14 of the clock. Address a lies at offset a - 14: address
// 14 reads the first byte, 1, and address 127 the last, 114.
TEST(NvramCmos, DeviceOffsetZeroIsAddress14AndTheClockIsLeftAlone) {
  TempDir dir;
  const std::filesystem::path device = dir / "nvram";
  write_bytes(device, counting_bytes(114));
  std::string error;
  auto cmos = NvramCmos::open(device.string(), &error);
  ASSERT_TRUE(cmos) << error;
  EXPECT_EQ(cmos->read(14), 1);
  EXPECT_EQ(cmos->read(127), 114);
  // Addresses below 14 would give a negative offset. They read 0 and their writes are dropped,
  // which the comparison of the whole device confirms.
  for (uint8_t a = 0; a < 14; ++a) {
    EXPECT_EQ(cmos->read(a), 0) << int(a);
    cmos->write(a, 0x5A);
  }
  EXPECT_EQ(read_bytes(device), counting_bytes(114));
  cmos->write(107, 0x99);
  cmos->sync();
  const std::vector<uint8_t> file = read_bytes(device);
  EXPECT_EQ(file[107 - 14], 0x99);
  // The neighbour at offset 92 still holds its counting value, 93, so only one byte was changed.
  EXPECT_EQ(file[106 - 14], 107 - 14);
}

// A missing device is an error, where FileCmos would create its file.
TEST(NvramCmos, MissingDeviceIsReported) {
  TempDir dir;
  std::string error;
  auto cmos = NvramCmos::open((dir / "nvram").string(), &error);
  EXPECT_FALSE(cmos);
  EXPECT_NE(error.find("nvram"), std::string::npos) << error;
}

// The CMOS bytes hold the access password (bytes 120–123): a new
// cmos.bin is readable by its owner only, whoever makes it (the
// instrument at its first start, the demo set-up). An existing file keeps
// the mode it has, but a start says once on stderr that others can read it.
TEST(FileCmos, ANewFileIsTheOwnersOnlyAndAnOpenOneIsToldOnce) {
  // Keeps the permission bits and drops the file type. A file that cannot be read by stat gives 0,
  // which matches none of the modes expected below.
  const auto mode_of = [](const std::filesystem::path& file) {
    struct stat info {};
    return ::stat(file.c_str(), &info) == 0 ? info.st_mode & 07777 : 0u;
  };
  // Counts occurrences, stepping past each match, so a name twice on one line counts as two.
  const auto lines_naming = [](const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size()) ++n;
    return n;
  };
  // A password set and changed: every hand-over of the bytes.
  const std::string set_password = "1 key 6\n1.5 type 1234\n2 key Enter\n2.5 key Enter\n3 end\n";
  TempDir fresh;
  RunResult r = run_kvr(fresh.path(), set_password);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(mode_of(fresh / "cmos.bin"), 0600u);
  EXPECT_EQ(lines_naming(r.err, "cmos.bin"), 0) << r.err;

  TempDir demo;
  r = run_program(demo.path(), KVR_BINARY, {"--write-demo-setup"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(mode_of(demo / "cmos.bin"), 0600u);

  TempDir open;
  write_bytes(open / "cmos.bin", std::vector<uint8_t>(128, 0));
  // The mode is set explicitly, so the umask of whoever runs the tests does not matter.
  ASSERT_EQ(::chmod((open / "cmos.bin").c_str(), 0644), 0);
  r = run_kvr(open.path(), set_password);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(mode_of(open / "cmos.bin"), 0644u) << "an existing file's mode is the installer's";
  // Exactly one mention, although the script hands the bytes over more than once.
  EXPECT_EQ(lines_naming(r.err, "cmos.bin"), 1) << r.err;
  EXPECT_NE(r.err.find("password"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace kvr::test
