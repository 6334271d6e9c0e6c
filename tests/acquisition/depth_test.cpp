// SPDX-License-Identifier: MIT

// Bit position and hole depth: the hook moves the bit while the string
// hangs on it, the hole follows the deepest bit, and the positions go to
// and come back from the CMOS store.
#include "acquisition/depth.h"

#include <gtest/gtest.h>

#include "acquisition/hook_height.h"
#include "platform/file_cmos.h"
#include "support/acquisition/sampling_rig.h"
#include "support/memory_cmos.h"

namespace kvr::test {
namespace {

constexpr int32_t kMetre = 100000;

struct DepthFixture : ::testing::Test {
  DepthFixture() { linear_table(st); }

  // Bit at bit_m, hole at hole_m, hook at hook_m, string on the hook or not.
  void start_at(double hole_m, double bit_m, float hook_m, bool loaded) {
    depth.hook_height_entered(hook_m);
    st.YYY[yyy::kHoleDepth] = static_cast<float>(hole_m);
    depth.GETZT(0);
    st.YYY[yyy::kBitPosition] = static_cast<float>(bit_m);
    depth.GETZT(2);
    st.ZT = loaded ? zt::kHookLoaded : 0;
  }
  // The hook moved by `metres` (up positive), then one position update.
  void move_hook(double metres) {
    st.HHH += static_cast<int32_t>(metres * 1000);
    depth.GETZTWZ();
    depth.GETJS();
  }

  State st;
  MemoryCmos bytes;
  CmosStore cmos{bytes};
  DepthTracker depth{st, cmos};
};

TEST_F(DepthFixture, LoadedHookLoweredMovesTheBitAndPushesTheHole) {
  start_at(100.0, 99.5, 20.0f, true);
  move_hook(-1.0);
  EXPECT_EQ(st.ZTWZ, 100 * kMetre + kMetre / 2);
  EXPECT_EQ(st.JS, st.ZTWZ);  // the hole follows exactly
  EXPECT_TRUE(st.ZT & zt::kPumpOn);
  EXPECT_EQ(cmos.loadcmos(111), st.ZTWZ);
  EXPECT_EQ(cmos.loadcmos(115), st.JS);
  EXPECT_EQ(cmos.loadcmos(107), st.HHH);
}

TEST_F(DepthFixture, LoadedHookRaisedLiftsTheBitAndLeavesTheHole) {
  start_at(100.0, 100.0, 20.0f, true);
  move_hook(2.0);
  EXPECT_EQ(st.ZTWZ, 98 * kMetre);
  EXPECT_EQ(st.JS, 100 * kMetre);
  EXPECT_FALSE(st.ZT & zt::kPumpOn);
}

TEST_F(DepthFixture, UnloadedHookMovesAloneAndThePickedUpStringMovesWithoutAJump) {
  start_at(100.0, 90.0, 20.0f, false);
  move_hook(-7.0);
  move_hook(3.5);
  EXPECT_EQ(st.ZTWZ, 90 * kMetre);
  st.ZT |= zt::kHookLoaded;
  depth.GETZTWZ();
  EXPECT_EQ(st.ZTWZ, 90 * kMetre);
  move_hook(-0.5);
  EXPECT_EQ(st.ZTWZ, 90 * kMetre + kMetre / 2);
}

TEST_F(DepthFixture, BitAtTheBottomLeavesTheHoleAndThePumpBit) {
  start_at(100.0, 100.0, 20.0f, true);
  depth.GETZTWZ();
  EXPECT_FLOAT_EQ(depth.GETJS(), 100.0f);
  EXPECT_EQ(st.JS, 100 * kMetre);
  EXPECT_FALSE(st.ZT & zt::kPumpOn);
}

TEST_F(DepthFixture, PositionsAreHeldAtThe6000mLimit) {
  constexpr int32_t kLimit = 6000 * kMetre;
  start_at(5999.5, 5999.5, 20.0f, true);
  move_hook(-2.0);  // the string would go 1.5 m beyond the limit
  EXPECT_EQ(st.ZTWZ, kLimit);
  EXPECT_EQ(st.JS, kLimit);
  EXPECT_EQ(cmos.loadcmos(111), kLimit);
  EXPECT_EQ(cmos.loadcmos(115), kLimit);
  EXPECT_EQ(depth.GETZTWZ(), 6000.0f);
  move_hook(0.5);  // and rises from the limit at once
  EXPECT_EQ(st.ZTWZ, kLimit - kMetre / 2);
  EXPECT_EQ(st.JS, kLimit);

  st.YYY[yyy::kJointLength] = 9.5f;  // a joint added at the limit
  depth.pump_on_joint();
  EXPECT_EQ(st.ZTWZ, kLimit);
  for (float entered : {7000.0f, 1e30f, INFINITY}) {
    st.YYY[yyy::kHoleDepth] = st.YYY[yyy::kBitPosition] = entered;
    depth.GETZT(0);
    depth.GETZT(2);
    EXPECT_EQ(st.JS, kLimit) << entered;
    EXPECT_EQ(st.ZTWZ, kLimit) << entered;
  }
  // Positions above the reference point are negative: there is no lower
  // bound but the 32-bit one, which saturates.
  st.ZT = 0;
  st.ZTWZ = -12345;
  EXPECT_FLOAT_EQ(depth.GETZTWZ(), -0.12345f);
  st.YYY[yyy::kJointLength] = -1e30f;
  depth.pump_on_joint();
  EXPECT_EQ(st.ZTWZ, INT32_MIN);
}

TEST_F(DepthFixture, EnteredDepthAndBitPositionTruncate) {
  st.YYY[yyy::kHoleDepth] = 1234.5f;
  depth.GETZT(0);
  EXPECT_EQ(st.JS, 123450000);
  st.YYY[yyy::kHoleDepth] = 0.000019f;  // 1.9 units
  depth.GETZT(0);
  EXPECT_EQ(st.JS, 1);

  start_at(100.0, 50.0, 20.0f, false);
  EXPECT_EQ(st.ZTWZ, 50 * kMetre);
  EXPECT_EQ(st.ZWGG, 70 * kMetre);
  move_hook(-4.0);  // hook not loaded: the bit stays where it was put
  EXPECT_EQ(st.ZTWZ, 50 * kMetre);
}

TEST_F(DepthFixture, GETZTWithAnotherModeChangesNothing) {
  start_at(100.0, 50.0, 20.0f, false);
  const State before = st;
  st.YYY[yyy::kHoleDepth] = 1.0f;
  st.YYY[yyy::kBitPosition] = 2.0f;
  for (int16_t mod : {1, 3, -2, 32767}) depth.GETZT(mod);
  EXPECT_EQ(st.JS, before.JS);
  EXPECT_EQ(st.ZTWZ, before.ZTWZ);
  EXPECT_EQ(st.ZWGG, before.ZWGG);
  EXPECT_EQ(st.HHH, before.HHH);
  EXPECT_EQ(st.LSTHHH, before.LSTHHH);
  EXPECT_EQ(st.ZT, before.ZT);
}

TEST_F(DepthFixture, HookHeightEnteredSetsTheCounterAndKeepsTheBit) {
  start_at(100.0, 80.0, 20.0f, true);
  depth.hook_height_entered(12.25f);
  EXPECT_EQ(st.HHH, 12250);
  EXPECT_EQ(st.LSTHHH, 12250);
  EXPECT_EQ(st.ZWGG, 80 * kMetre + 1225000);
  depth.GETZTWZ();
  EXPECT_EQ(st.ZTWZ, 80 * kMetre);
}

TEST_F(DepthFixture, PumpOnAddsThePendingJointOnce) {
  start_at(100.0, 80.0, 20.0f, true);
  st.YYY[yyy::kJointLength] = 9.55f;
  depth.pump_on_joint();
  EXPECT_EQ(st.ZTWZ, 80 * kMetre + 955000);
  EXPECT_EQ(st.YYY[yyy::kJointLength], 0.0f);
  EXPECT_EQ(st.ZWGG, st.ZTWZ + 20 * kMetre);
  depth.GETZTWZ();  // the loaded hook has not moved: neither does the bit
  EXPECT_EQ(st.ZTWZ, 80 * kMetre + 955000);
  depth.pump_on_joint();
  EXPECT_EQ(st.ZTWZ, 80 * kMetre + 955000);
}

TEST_F(DepthFixture, CalibrationZeroingMakesTheHookThe0mMark) {
  start_at(100.0, 80.0, 20.0f, true);
  st.JCBM[0] = 77;
  depth.calibration_zeroing();
  EXPECT_EQ(st.HHH, 0);
  EXPECT_EQ(st.LSTHHH, 0);
  EXPECT_EQ(st.JCBM[0], 0);
  EXPECT_EQ(st.ZWGG, st.ZTWZ);
  EXPECT_EQ(st.ZTWZ, 80 * kMetre);
}

// ---- what an entry may set ----

struct EntryCase {
  const char* what;
  float metres;
  PositionEntry want;
};

TEST_F(DepthFixture, AnEnteredHoleDepthOrBitPositionLiesWithin0To6000m) {
  start_at(1500.0, 1500.0, 20.0f, true);
  const EntryCase cases[] = {
      {"the surface", 0.0f, PositionEntry::kTaken},
      {"the limit", 6000.0f, PositionEntry::kTaken},
      // −0.00001f is a little under a unit, which truncates to 0.
      {"under a unit above the surface", -0.00001f, PositionEntry::kTaken},
      {"two units above the surface", -0.00002f, PositionEntry::kOutsideTheHole},
      {"a centimetre past the limit", 6000.01f, PositionEntry::kOutsideTheHole},
      {"far above the surface", -99999.0f, PositionEntry::kOutsideTheHole},
      {"far below the limit", 999999.0f, PositionEntry::kOutsideTheHole},
      {"infinity", INFINITY, PositionEntry::kOutsideTheHole},
      {"not a number", NAN, PositionEntry::kOutsideTheHole},
  };
  for (const EntryCase& c : cases) {
    EXPECT_EQ(depth.hole_depth_entry(c.metres), c.want) << c.what;
    EXPECT_EQ(depth.bit_position_entry(c.metres), c.want) << c.what;
  }
}

TEST_F(DepthFixture, AnEnteredBitPositionNeedsAReferenceThatFits) {
  // With the hook counted 21475 m below the reference point, the bit at
  // the surface would put the reference past −2³¹ units; 1 m deeper it fits.
  start_at(1500.0, 1500.0, -21475.0f, true);
  EXPECT_EQ(depth.bit_position_entry(0.0f), PositionEntry::kBeyondTheCounts);
  EXPECT_EQ(depth.bit_position_entry(1.0f), PositionEntry::kTaken);
}

TEST_F(DepthFixture, AnEnteredHookHeightNeedsACounterAndAReferenceThatFit) {
  start_at(1500.0, 1500.0, 20.0f, true);
  const EntryCase cases[] = {
      {"a hook 25 km down from a bit at 1500 m", -25000.0f, PositionEntry::kBeyondTheCounts},
      // The reference, 1500 m + hook height, must stay within ±21474.83648 m.
      {"the lowest hook in whole metres", -22974.0f, PositionEntry::kTaken},
      {"a metre lower", -22975.0f, PositionEntry::kBeyondTheCounts},
      {"the highest hook in whole metres", 19974.0f, PositionEntry::kTaken},
      {"a metre higher", 19975.0f, PositionEntry::kBeyondTheCounts},
      {"far up", 999999.0f, PositionEntry::kBeyondTheCounts},
      {"infinity", -INFINITY, PositionEntry::kBeyondTheCounts},
  };
  for (const EntryCase& c : cases) EXPECT_EQ(depth.hook_height_entry(c.metres), c.want) << c.what;

  // A pulse of 10 µm: 21475 m of hook is beyond the counter's 32 bits
  // although the reference, from a bit at the surface, would still fit.
  linear_table(st, 100000);
  st.YYY[yyy::kBitPosition] = 0.0f;
  depth.GETZT(2);
  EXPECT_EQ(depth.hook_height_entry(-21000.0f), PositionEntry::kTaken);
  EXPECT_EQ(depth.hook_height_entry(-21475.0f), PositionEntry::kBeyondTheCounts);
}

TEST_F(DepthFixture, ClearPositionsStoresDepthBitAndCounterInThatOrderAndFlushes) {
  start_at(100.0, 80.0, 20.0f, true);
  depth.GETZTWZ();
  depth.GETJS();
  cmos.sync();  // the positions so far have been handed over
  bytes.writes.clear();
  const int syncs = bytes.syncs;
  depth.clear_positions();
  EXPECT_EQ(st.JS, 0);
  EXPECT_EQ(st.ZTWZ, 0);
  EXPECT_EQ(st.HHH, 0);
  EXPECT_EQ(st.LSTHHH, 0);
  EXPECT_EQ(st.ZWGG, 0);
  // Only non-zero bytes change: 100 m = 80 96 98 00, 80 m = 00 12 7A 00,
  // 20000 counts = 20 4E 00 00.
  const std::vector<uint8_t> order = {115, 116, 117, 112, 113, 107, 108};
  EXPECT_EQ(bytes.writes, order);
  EXPECT_EQ(cmos.loadcmos(115), 0);
  EXPECT_GT(bytes.syncs, syncs);
  EXPECT_FALSE(cmos.unsynced());
}

// ---- the newest history step at start-up ----

TEST_F(DepthFixture, TheHoleReachesTheNewestStepAtTheFirstDepthThatStandsInIt) {
  struct Case {
    const char* what;
    int32_t JS;
    uint16_t step;
    int32_t want_JS;
  };
  const Case cases[] = {
      {"positions in that step already", 10410001, 1041, 10410001},
      {"positions deeper", 10500000, 1041, 10500000},
      // 104.1 m reads 104.09999… in single precision: step 1040.
      {"a step deeper, where 104.1 m in single precision falls short", 10400000, 1041, 10410001},
      {"where the single-precision depth is exact", 10000000, 1005, 10050000},
      {"the step of the limit, which single precision reaches 24 units early", 599000000, 60000, 599999976},
  };
  for (const Case& c : cases) {
    st.JS = c.JS;
    st.ZTWZ = 1234;
    cmos.savecmos(115, 0);
    cmos.sync();
    const int syncs = bytes.syncs;
    EXPECT_EQ(depth.hole_depth_reached_step(c.step), c.want_JS != c.JS) << c.what;
    EXPECT_EQ(st.JS, c.want_JS) << c.what;
    EXPECT_EQ(depth_index(depth_metres(st.JS)), std::max<uint32_t>(c.step, depth_index(depth_metres(c.JS)))) << c.what;
    EXPECT_EQ(st.ZTWZ, 1234) << c.what << ": the bit stays";
    if (c.want_JS != c.JS) {
      EXPECT_EQ(cmos.loadcmos(115), c.want_JS) << c.what;
      EXPECT_GT(bytes.syncs, syncs) << c.what << ": flushed at once";
      EXPECT_FALSE(cmos.unsynced()) << c.what;
    }
  }
}

// ---- restore at start-up ----

struct RestoreCase {
  const char* what;
  int32_t ZTWZ, HHH, JS;  // as stored
  bool calibrated;
  int32_t want_ZTWZ, want_HHH, want_JS;
};

TEST(DepthRestore, BoundsTheStoredValues) {
  const RestoreCase cases[] = {
      {"in range", 50 * kMetre, 12500, 60 * kMetre, true, 50 * kMetre, 12500, 60 * kMetre},
      {"6000 m exactly", 600000000, 0, 600000000, true, 600000000, 0, 600000000},
      {"beyond 6000 m", 600000001, 0, 600000001, true, 0, 0, 0},
      {"negative", -1, 0, -100, true, 0, 0, 0},
      {"counter above +1000 m", 0, 2000000, 0, true, 0, 1000000, 0},
      {"counter below -1000 m", 0, -2000000, 0, true, 0, -1000000, 0},
      {"uncalibrated table", 5 * kMetre, 12345, 7 * kMetre, false, 5 * kMetre, 0, 7 * kMetre},
  };
  for (const RestoreCase& c : cases) {
    MemoryCmos bytes;
    {
      CmosStore writer(bytes);
      writer.savecmos(111, c.ZTWZ);
      writer.savecmos(107, c.HHH);
      writer.savecmos(115, c.JS);
      writer.sync();
    }
    State st;
    if (c.calibrated) linear_table(st);
    CmosStore cmos(bytes);
    DepthTracker depth(st, cmos);
    depth.GETZT(-1);
    EXPECT_EQ(st.ZTWZ, c.want_ZTWZ) << c.what;
    EXPECT_EQ(st.HHH, c.want_HHH) << c.what;
    EXPECT_EQ(st.LSTHHH, c.want_HHH) << c.what;
    EXPECT_EQ(st.JS, c.want_JS) << c.what;
    EXPECT_EQ(st.ZWGG, c.want_ZTWZ + (c.calibrated ? c.want_HHH * 100 : 0)) << c.what;
  }
}

TEST(DepthRestore, HoleDepthFromTheDocumentedBytes) {
  MemoryCmos bytes;
  bytes.bytes[115] = 0x40;
  bytes.bytes[116] = 0x0D;
  bytes.bytes[117] = 0x03;
  State st;
  CmosStore cmos(bytes);
  DepthTracker depth(st, cmos);
  depth.GETZT(-1);
  EXPECT_EQ(st.JS, 200000);
  EXPECT_FLOAT_EQ(depth.GETJS(), 2.0f);
}

struct StatusCase {
  uint8_t stored;  // CMOS byte 119
  float auto_switch;
  uint8_t want_ZT;
};

TEST(DepthRestore, StatusBitsComeFromByte119AndTheAutoSwitch) {
  const StatusCase cases[] = {
      {0x00, 0.0f, 0x00},  // never written: a fresh start
      {0x9E, 0.0f, 0x1E},  // bits 1–4 as stored
      {0x84, 1.0f, 0x05},  // pump on, auto mode from XXX[xxx::kAutoSwitch]
      {0xBE, 0.0f, 0x00},  // bit 5 is never stored: not ours
      {0x1E, 0.0f, 0x00},  // no mark: not written by this program
      {0xFF, 1.0f, 0x01},  // garbage
  };
  for (const StatusCase& c : cases) {
    MemoryCmos bytes;
    bytes.bytes[119] = c.stored;
    State st;
    st.XXX[xxx::kAutoSwitch] = c.auto_switch;
    CmosStore cmos(bytes);
    DepthTracker depth(st, cmos);
    depth.GETZT(-1);
    EXPECT_EQ(st.ZT, c.want_ZT) << "byte " << int(c.stored);
  }
}

TEST(DepthRestore, StatusBitsSurviveARestartThroughTheCmosFile) {
  TempDir dir;
  {
    auto bytes = FileCmos::open(dir / "cmos.bin", nullptr);
    ASSERT_TRUE(bytes);
    State st;
    CmosStore cmos(*bytes);
    DepthTracker depth(st, cmos);
    depth.GETZT(-1);
    st.ZT |= zt::kHookLoaded | zt::kPrinting | zt::kDrilling;
    depth.store_status_if_changed();
    cmos.sync();
    EXPECT_EQ(bytes->read(119), 0x8A);
  }
  auto bytes = FileCmos::open(dir / "cmos.bin", nullptr);
  ASSERT_TRUE(bytes);
  State st;
  CmosStore cmos(*bytes);
  DepthTracker depth(st, cmos);
  depth.GETZT(-1);
  EXPECT_EQ(st.ZT, zt::kHookLoaded | zt::kPrinting);
}

}  // namespace
}  // namespace kvr::test
