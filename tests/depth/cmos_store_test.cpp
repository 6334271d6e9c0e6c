// The CMOS store over its bytes: byte order, writes of changed bytes only,
// the edge of the address space, and the pace of the flushes.
#include "settings/cmos_store.h"

#include <gtest/gtest.h>

#include "depth/memory_cmos.h"

namespace kvr::test {
namespace {

TEST(CmosStore, ReadsLittleEndianValues) {
  MemoryCmos bytes;
  // Low byte first, 40 0D 03 00 is 0x00030D40, or 200000. FE FF FF FF at 107 is -2 in two's
  // complement, so the sign has to survive putting the bytes together.
  bytes.bytes[115] = 0x40;
  bytes.bytes[116] = 0x0D;
  bytes.bytes[117] = 0x03;
  bytes.bytes[118] = 0x00;
  bytes.bytes[107] = 0xFE;
  bytes.bytes[108] = 0xFF;
  bytes.bytes[109] = 0xFF;
  bytes.bytes[110] = 0xFF;
  CmosStore cmos(bytes);
  EXPECT_EQ(cmos.loadcmos(115), 200000);  // 2 m of hole depth
  EXPECT_EQ(cmos.loadcmos(120), 0);       // no password
  EXPECT_EQ(cmos.loadcmos(107), -2);
}

TEST(CmosStore, AValueIsWrittenInOneBlockOfItsChangedBytes) {
  MemoryCmos bytes;
  CmosStore cmos(bytes);
  cmos.savecmos(115, 200000);  // 40 0D 03 00: the top byte stays 0
  EXPECT_EQ(bytes.blocks, 1);
  EXPECT_EQ(bytes.writes, (std::vector<uint8_t>{115, 116, 117}));
  // 200001 is 41 0D 03 00, so one more address joins the three already logged.
  cmos.savecmos(115, 200001);  // only the low byte changes
  EXPECT_EQ(bytes.blocks, 2);
  EXPECT_EQ(bytes.writes.back(), 115);
  EXPECT_EQ(bytes.writes.size(), 4u);
}

TEST(CmosStore, SavedValueIsWhatTheBytesAndTheNextStoreHold) {
  MemoryCmos bytes;
  {
    CmosStore cmos(bytes);
    cmos.savecmos(111, -123456789);
    EXPECT_EQ(cmos.loadcmos(111), -123456789);
  }
  // -123456789 is 0xF8A432EB, laid out low byte first over 111 to 114.
  EXPECT_EQ(bytes.bytes[111], 0xEB);
  EXPECT_EQ(bytes.bytes[112], 0x32);
  EXPECT_EQ(bytes.bytes[113], 0xA4);
  EXPECT_EQ(bytes.bytes[114], 0xF8);
  // A second store over the same bytes has nothing of the first one's memory, so the value must
  // come from the bytes.
  CmosStore again(bytes);
  EXPECT_EQ(again.loadcmos(111), -123456789);
}

TEST(CmosStore, WritesOnlyTheBytesThatChange) {
  MemoryCmos bytes;
  CmosStore cmos(bytes);
  cmos.savecmos(115, 200000);
  EXPECT_EQ(bytes.writes.size(), 3u);  // the top byte was already 0
  // The log is emptied so that the checks below count only the later saves.
  bytes.writes.clear();
  cmos.savecmos(115, 200000);
  EXPECT_TRUE(bytes.writes.empty());
  cmos.savecmos(115, 200001);
  ASSERT_EQ(bytes.writes.size(), 1u);
  EXPECT_EQ(bytes.writes[0], 115);
}

TEST(CmosStore, AddressesBeyond127DoNotExistAndNeverWrapToTheClock) {
  MemoryCmos bytes;
  // Marks in the clock's first bytes, which an address running past the end and starting again at
  // 0 would read or overwrite.
  bytes.bytes[0] = 0x11;
  bytes.bytes[1] = 0x22;
  bytes.bytes[126] = 0x78;
  bytes.bytes[127] = 0x56;
  CmosStore cmos(bytes);
  // The value would span 126 to 129. The two addresses that do not exist count as 0, so 78 56 00
  // 00 gives 0x5678.
  EXPECT_EQ(cmos.loadcmos(126), 0x5678);
  EXPECT_EQ(cmos.loadcmos(65535), 0);
  cmos.savecmos(65535, -1);
  // The bytes are FF FF FF 7F: the first two land at 126 and 127, the others are dropped. Two
  // writes in all also show that the save to 65535 wrote nothing.
  cmos.savecmos(126, 0x7FFFFFFF);
  EXPECT_EQ(bytes.bytes[0], 0x11);
  EXPECT_EQ(bytes.bytes[1], 0x22);
  EXPECT_EQ(bytes.bytes[126], 0xFF);
  EXPECT_EQ(bytes.bytes[127], 0xFF);
  EXPECT_EQ(bytes.writes.size(), 2u);
}

TEST(CmosStore, FlushesAtMostOnceASecondWhileBytesWait) {
  MemoryCmos bytes;
  CmosStore cmos(bytes);
  // The time is passed in as seconds, so the test sets the pace without waiting.
  cmos.sync_if_due(10.0);
  EXPECT_EQ(bytes.syncs, 0);  // nothing waiting

  cmos.savecmos(107, 1);
  cmos.sync_if_due(10.0);
  EXPECT_EQ(bytes.syncs, 1);  // the first change goes out at once
  EXPECT_FALSE(cmos.unsynced());

  cmos.savecmos(107, 2);
  cmos.sync_if_due(10.5);
  cmos.sync_if_due(10.99);
  EXPECT_EQ(bytes.syncs, 1);
  EXPECT_TRUE(cmos.unsynced());
  // Exactly one second after the flush at 10.0 is due; 10.99 was not.
  cmos.sync_if_due(11.0);
  EXPECT_EQ(bytes.syncs, 2);

  cmos.sync_if_due(30.0);
  EXPECT_EQ(bytes.syncs, 2);  // clean again

  cmos.savecmos(107, 3);
  cmos.sync();  // shut-down, or before a halt
  EXPECT_EQ(bytes.syncs, 3);
  // A direct sync ignores the pace, but with nothing waiting it does not reach the medium.
  cmos.sync();
  EXPECT_EQ(bytes.syncs, 3);
}

TEST(CmosStore, RefusedWritesAreKeptAndWrittenAgainOnceTheMediumTakesThem) {
  MemoryCmos bytes;
  CmosStore cmos(bytes);
  bytes.refuse_writes = true;
  // The first refusal is reported on standard error, and the capture ends where the text is
  // fetched below.
  testing::internal::CaptureStderr();
  cmos.savecmos(115, 200000);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("cannot write CMOS: refused"), std::string::npos);
  cmos.savecmos(111, 0x01020304);
  cmos.sync_if_due(5.0);
  EXPECT_EQ(cmos.loadcmos(115), 200000) << "the store keeps the value";
  EXPECT_EQ(bytes.bytes[115], 0);
  EXPECT_TRUE(cmos.write_trouble().failing());
  // Two refused saves and a refused retry are one episode, because no good write came between
  // them.
  EXPECT_EQ(cmos.write_trouble().episodes(), 1);
  EXPECT_TRUE(cmos.unsynced());

  // The medium takes writes again: the next value brings every byte since
  // the last good flush along, and the episode is over.
  bytes.refuse_writes = false;
  cmos.savecmos(107, 7);
  EXPECT_EQ(bytes.bytes[115], 0x40);
  EXPECT_EQ(bytes.bytes[111], 0x04);
  EXPECT_EQ(bytes.bytes[114], 0x01);
  EXPECT_EQ(bytes.bytes[107], 7);
  EXPECT_FALSE(cmos.write_trouble().failing());
  cmos.sync();
  EXPECT_FALSE(cmos.unsynced());
}

TEST(CmosStore, WithNothingNewTheDueFlushWritesTheKeptBytesAgain) {
  MemoryCmos bytes;
  CmosStore cmos(bytes);
  bytes.refuse_writes = true;
  cmos.savecmos(115, 200000);
  // No save follows, so only the due flush can bring the kept bytes to the medium.
  bytes.refuse_writes = false;
  cmos.sync_if_due(1.0);
  EXPECT_EQ(bytes.bytes[116], 0x0D);
  EXPECT_FALSE(cmos.write_trouble().failing());
  EXPECT_FALSE(cmos.unsynced());
}

TEST(CmosStore, ARefusedFlushEndsOnlyWithAGoodFlush) {
  MemoryCmos bytes;
  CmosStore cmos(bytes);
  bytes.refuse_syncs = true;
  cmos.savecmos(115, 200000);
  cmos.sync();
  EXPECT_TRUE(cmos.write_trouble().failing());
  cmos.savecmos(115, 300000);  // taken, but not yet flushed
  EXPECT_TRUE(cmos.write_trouble().failing());
  // 300000 is 0x000493E0, so 0x93 at 116 shows that the bytes were taken, while the trouble lasts
  // until a flush succeeds.
  EXPECT_EQ(bytes.bytes[116], 0x93);
  bytes.refuse_syncs = false;
  bytes.writes.clear();
  cmos.sync_if_due(100.0);
  // The medium holds these bytes already, yet they go out again because no flush has confirmed
  // them. Address 118 is not among them, as its byte was 0 throughout.
  EXPECT_EQ(bytes.writes, (std::vector<uint8_t>{115, 116, 117})) << "written again in full before the flush";
  EXPECT_FALSE(cmos.write_trouble().failing());
  EXPECT_EQ(cmos.write_trouble().episodes(), 1);
  EXPECT_FALSE(cmos.unsynced());
}

}  // namespace
}  // namespace kvr::test
