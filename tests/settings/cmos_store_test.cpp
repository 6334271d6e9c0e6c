// SPDX-License-Identifier: MIT

// The CMOS store over its bytes: byte order, writes of changed bytes only,
// held in memory and handed over once a second of the clock, the edge of
// the address space, and the pace of the flushes.
#include "settings/cmos_store.h"

#include <gtest/gtest.h>

#include "support/memory_cmos.h"

namespace kvr::test {
namespace {

TEST(CmosStore, ReadsLittleEndianValues) {
  MemoryCmos bytes;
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

TEST(CmosStore, ChangedBytesGoOutTogetherOnceASecondOfTheClock) {
  MemoryCmos bytes;
  CmosStore cmos(bytes);
  cmos.savecmos(115, 200000);  // 40 0D 03 00: the top byte stays 0
  EXPECT_TRUE(bytes.writes.empty()) << "held in memory";
  EXPECT_EQ(cmos.loadcmos(115), 200000);
  cmos.sync_if_due(0.0, 0.0);  // the first change goes out at once
  EXPECT_EQ(bytes.blocks, 1);
  EXPECT_EQ(bytes.writes, (std::vector<uint8_t>{115, 116, 117}));
  EXPECT_EQ(bytes.syncs, 1);

  // Every pass changes a value; the clock's next second hands over the span
  // of everything that changed, in one block, whatever the wall says.
  bytes.writes.clear();
  for (int pass = 1; pass < 100; ++pass) {
    cmos.savecmos(115, 200000 + pass);
    cmos.save_byte(107, static_cast<uint8_t>(pass));
    cmos.sync_if_due(pass / 100.0, 0.01);
  }
  EXPECT_TRUE(bytes.writes.empty());
  cmos.sync_if_due(1.0, 0.01);
  EXPECT_EQ(bytes.blocks, 2);
  ASSERT_EQ(bytes.writes.size(), 9u);  // 107 … 115
  EXPECT_EQ(bytes.writes.front(), 107);
  EXPECT_EQ(bytes.bytes[107], 99);
  EXPECT_EQ(bytes.bytes[115], 0x40 + 99);
  EXPECT_EQ(bytes.syncs, 1) << "flushed no more than once a second of wall time";
  EXPECT_TRUE(cmos.unsynced());
}

TEST(CmosStore, SavedValueIsWhatTheBytesAndTheNextStoreHold) {
  MemoryCmos bytes;
  {
    CmosStore cmos(bytes);
    cmos.savecmos(111, -123456789);
    EXPECT_EQ(cmos.loadcmos(111), -123456789);
    cmos.sync();
  }
  EXPECT_EQ(bytes.bytes[111], 0xEB);
  EXPECT_EQ(bytes.bytes[112], 0x32);
  EXPECT_EQ(bytes.bytes[113], 0xA4);
  EXPECT_EQ(bytes.bytes[114], 0xF8);
  CmosStore again(bytes);
  EXPECT_EQ(again.loadcmos(111), -123456789);
}

TEST(CmosStore, WritesOnlyTheBytesThatChange) {
  MemoryCmos bytes;
  CmosStore cmos(bytes);
  cmos.savecmos(115, 200000);
  cmos.sync();
  EXPECT_EQ(bytes.writes.size(), 3u);  // the top byte was already 0
  bytes.writes.clear();
  cmos.savecmos(115, 200000);
  cmos.sync();
  EXPECT_TRUE(bytes.writes.empty());
  EXPECT_EQ(bytes.syncs, 1) << "nothing waited";
  cmos.savecmos(115, 200001);
  cmos.sync();
  ASSERT_EQ(bytes.writes.size(), 1u);
  EXPECT_EQ(bytes.writes[0], 115);
}

// Battery-backed CMOS RAM keeps a write the moment it is made: each value's
// changed bytes go to it at once, in one block, and cost no flush.
TEST(CmosStore, ABackendDurableAtOnceIsHandedEachValueAtOnce) {
  MemoryCmos bytes;
  bytes.at_once = true;
  CmosStore cmos(bytes);
  cmos.savecmos(115, 200000);
  EXPECT_EQ(bytes.blocks, 1);
  EXPECT_EQ(bytes.writes, (std::vector<uint8_t>{115, 116, 117}));
  cmos.savecmos(107, 1);
  EXPECT_EQ(bytes.blocks, 2);
  EXPECT_EQ(bytes.writes.back(), 107);
  EXPECT_EQ(bytes.writes.size(), 4u);
}

TEST(CmosStore, AddressesBeyond127DoNotExistAndNeverWrapToTheClock) {
  MemoryCmos bytes;
  bytes.bytes[0] = 0x11;
  bytes.bytes[1] = 0x22;
  bytes.bytes[126] = 0x78;
  bytes.bytes[127] = 0x56;
  CmosStore cmos(bytes);
  EXPECT_EQ(cmos.loadcmos(126), 0x5678);
  EXPECT_EQ(cmos.loadcmos(65535), 0);
  cmos.savecmos(65535, -1);
  cmos.savecmos(126, 0x7FFFFFFF);
  cmos.sync();
  EXPECT_EQ(bytes.bytes[0], 0x11);
  EXPECT_EQ(bytes.bytes[1], 0x22);
  EXPECT_EQ(bytes.bytes[126], 0xFF);
  EXPECT_EQ(bytes.bytes[127], 0xFF);
  EXPECT_EQ(bytes.writes.size(), 2u);
}

TEST(CmosStore, FlushesAtMostOnceASecondWhileBytesWait) {
  MemoryCmos bytes;
  CmosStore cmos(bytes);
  cmos.sync_if_due(10.0, 10.0);
  EXPECT_EQ(bytes.syncs, 0);  // nothing waiting

  cmos.savecmos(107, 1);
  cmos.sync_if_due(10.0, 10.0);
  EXPECT_EQ(bytes.syncs, 1);  // the first change goes out at once
  EXPECT_FALSE(cmos.unsynced());

  cmos.savecmos(107, 2);
  cmos.sync_if_due(10.5, 10.5);
  cmos.sync_if_due(10.99, 10.99);
  EXPECT_EQ(bytes.syncs, 1);
  EXPECT_TRUE(cmos.unsynced());
  cmos.sync_if_due(11.0, 11.0);
  EXPECT_EQ(bytes.syncs, 2);
  EXPECT_EQ(bytes.bytes[107], 2);

  cmos.sync_if_due(30.0, 30.0);
  EXPECT_EQ(bytes.syncs, 2);  // clean again

  cmos.savecmos(107, 3);
  cmos.sync();  // shut-down, or before a halt
  EXPECT_EQ(bytes.syncs, 3);
  EXPECT_EQ(bytes.bytes[107], 3);
  cmos.sync();
  EXPECT_EQ(bytes.syncs, 3);
}

TEST(CmosStore, RefusedWritesAreKeptAndWrittenAgainOnceTheMediumTakesThem) {
  MemoryCmos bytes;
  CmosStore cmos(bytes);
  bytes.refuse_writes = true;
  cmos.savecmos(115, 200000);
  testing::internal::CaptureStderr();
  cmos.sync_if_due(0.0, 0.0);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("cannot write CMOS: refused"), std::string::npos);
  cmos.savecmos(111, 0x01020304);
  cmos.sync_if_due(5.0, 5.0);
  EXPECT_EQ(cmos.loadcmos(115), 200000) << "the store keeps the value";
  EXPECT_EQ(bytes.bytes[115], 0);
  EXPECT_TRUE(cmos.write_trouble().failing());
  EXPECT_EQ(cmos.write_trouble().episodes(), 1);
  EXPECT_TRUE(cmos.unsynced());

  // The medium takes writes again: the next hand-over brings every byte
  // since the last good flush along, and the episode is over.
  bytes.refuse_writes = false;
  cmos.savecmos(107, 7);
  cmos.sync_if_due(6.0, 5.5);
  EXPECT_EQ(bytes.bytes[115], 0x40);
  EXPECT_EQ(bytes.bytes[111], 0x04);
  EXPECT_EQ(bytes.bytes[114], 0x01);
  EXPECT_EQ(bytes.bytes[107], 7);
  EXPECT_FALSE(cmos.write_trouble().failing());
  EXPECT_TRUE(cmos.unsynced()) << "the flush is not due yet";
  cmos.sync();
  EXPECT_FALSE(cmos.unsynced());
}

TEST(CmosStore, WithNothingNewTheNextHandOverWritesTheKeptBytesAgain) {
  MemoryCmos bytes;
  CmosStore cmos(bytes);
  bytes.refuse_writes = true;
  cmos.savecmos(115, 200000);
  cmos.sync_if_due(0.0, 0.0);
  bytes.refuse_writes = false;
  cmos.sync_if_due(1.0, 0.5);
  EXPECT_EQ(bytes.bytes[116], 0x0D);
  EXPECT_FALSE(cmos.write_trouble().failing());
  cmos.sync_if_due(1.2, 1.0);
  EXPECT_FALSE(cmos.unsynced());
}

TEST(CmosStore, ARefusedFlushEndsOnlyWithAGoodFlush) {
  MemoryCmos bytes;
  CmosStore cmos(bytes);
  bytes.refuse_syncs = true;
  cmos.savecmos(115, 200000);
  cmos.sync();
  EXPECT_TRUE(cmos.write_trouble().failing());
  cmos.savecmos(115, 300000);
  cmos.sync_if_due(1.0, 0.5);  // taken, but not yet flushed
  EXPECT_TRUE(cmos.write_trouble().failing());
  EXPECT_EQ(bytes.bytes[116], 0x93);
  bytes.refuse_syncs = false;
  bytes.writes.clear();
  cmos.sync_if_due(100.0, 100.0);
  EXPECT_EQ(bytes.writes, (std::vector<uint8_t>{115, 116, 117})) << "written again in full before the flush";
  EXPECT_FALSE(cmos.write_trouble().failing());
  EXPECT_EQ(cmos.write_trouble().episodes(), 1);
  EXPECT_FALSE(cmos.unsynced());
}

}  // namespace
}  // namespace kvr::test
