// SPDX-License-Identifier: MIT

// The rig simulator across runs of the program: a saved and loaded rig goes
// on as the unbroken one does, the state file survives a torn write, and a
// restored rig takes up the instrument's hook counter.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "acquisition/pm515.h"
#include "sim/emulated_pm515.h"
#include "sim/persistent_rig.h"
#include "sim/rig_model.h"
#include "sim/rig_state_file.h"
#include "support/run_kvr.h"

namespace kvr::sim {
namespace {

void start_counters(EmulatedPm515& board) {
  Pm515 driver(board);
  for (int16_t c = 0; c < 3; ++c) {
    driver.pm515setc(0x100, c, 2);
    driver.pm515writec(0x100, c, 0);
  }
}

// Everything the rig shows the outside world at one moment.
struct Seen {
  RigTruth truth;
  std::vector<uint16_t> codes;
};

Seen seen(const RigModel& rig, const EmulatedPm515& board) {
  Seen s{rig.truth(), {}};
  for (int ch = 0; ch < 4; ++ch) s.codes.push_back(board.adc_code(ch));
  return s;
}

void expect_same(const Seen& a, const Seen& b, double at_s) {
  const RigTruth &x = a.truth, &y = b.truth;
  EXPECT_EQ(x.time_s, y.time_s) << at_s;
  EXPECT_EQ(x.phase, y.phase) << at_s;
  EXPECT_EQ(x.hole_depth_m, y.hole_depth_m) << at_s;
  EXPECT_EQ(x.bit_depth_m, y.bit_depth_m) << at_s;
  EXPECT_EQ(x.hook_height_m, y.hook_height_m) << at_s;
  EXPECT_EQ(x.hook_load_kN, y.hook_load_kN) << at_s;
  EXPECT_EQ(x.gas_pct, y.gas_pct) << at_s;
  EXPECT_EQ(x.encoder_count, y.encoder_count) << at_s;
  EXPECT_EQ(x.joints_drilled, y.joints_drilled) << at_s;
  EXPECT_EQ(x.drilling_s, y.drilling_s) << at_s;
  EXPECT_EQ(x.pumped_s, y.pumped_s) << at_s;
  EXPECT_TRUE(x.bottoms_up_m == y.bottoms_up_m || (std::isnan(x.bottoms_up_m) && std::isnan(y.bottoms_up_m))) << at_s;
  EXPECT_EQ(a.codes, b.codes) << at_s;
}

TEST(RigState, ALoadedRigGoesOnAsTheUnbrokenOne) {
  // The unbroken rig, one look a second for an hour.
  EmulatedPm515 board_a;
  RigModel a(board_a);
  std::vector<Seen> unbroken;
  for (int s = 1; s <= 60 * 60; ++s) {
    a.advance_to(s);
    unbroken.push_back(seen(a, board_a));
  }
  // A second rig is saved in the middle of its first connection, with the
  // empty hook going up (at a whole second, where the unbroken rig was
  // looked at), and loaded into a rig of another seed on another
  // board; its clock starts again at 0.
  EmulatedPm515 board_b;
  RigModel b(board_b);
  double t = 0;
  while (b.truth().phase != RigPhase::kHoistEmpty) b.advance_to(t += 0.01);
  b.advance_to(std::ceil(t) + 1.0);
  StateWriter out;
  b.save(out);

  EmulatedPm515 board_c;
  RigConfig other;
  other.seed = 99;
  RigModel c(board_c, other);
  StateReader in(out.bytes());
  ASSERT_TRUE(c.load(in));
  EXPECT_EQ(c.config().seed, 1u) << "the saved rig wins over the configured one";
  EXPECT_EQ(seen(c, board_c).codes, seen(b, board_b).codes) << "the board shows the loaded rig at once";
  const double t_break = c.truth().time_s;
  ASSERT_LE(t_break + 600, 60 * 60) << "the unbroken run covers the comparison";
  for (int s = 1; s <= 600; ++s) {
    c.advance_to(s);
    expect_same(seen(c, board_c), unbroken[static_cast<size_t>(std::lround(t_break) + s - 1)], t_break + s);
    if (HasFailure()) return;
  }
  EXPECT_GE(c.truth().joints_drilled, 1);
}

TEST(RigState, ShortForeignOrTrailingBytesAreNoState) {
  EmulatedPm515 board;
  RigModel rig(board);
  rig.advance_to(30);
  StateWriter out;
  rig.save(out);
  std::vector<uint8_t> bytes(out.bytes().begin(), out.bytes().end());

  RigModel other(board);
  for (size_t cut : {size_t{0}, size_t{17}, bytes.size() / 2, bytes.size() - 1}) {
    StateReader in(std::span<const uint8_t>(bytes.data(), cut));
    EXPECT_FALSE(other.load(in)) << "cut at " << cut;
  }
  bytes.push_back(0);
  StateReader longer(bytes);
  EXPECT_FALSE(other.load(longer));
  EXPECT_EQ(other.truth().time_s, 0.0) << "a refused state leaves the model as it was";
}

TEST(RigStateFile, TheNewestWholeSnapshotWins) {
  test::TempDir dir;
  const auto path = dir / RigStateFile::kFileName;
  EmulatedPm515 board;
  RigModel rig(board);
  {
    RigModel fresh(board);
    EXPECT_EQ(RigStateFile(path).restore(fresh), RigStateFile::Found::kMissing);
  }
  RigStateFile file(path);
  for (double t : {10.0, 20.0, 30.0}) {
    rig.advance_to(t);
    ASSERT_TRUE(file.save(rig)) << file.error();
  }
  auto restored_time = [&] {
    RigModel r(board);
    const auto found = RigStateFile(path).restore(r);
    return found == RigStateFile::Found::kRestored ? r.truth().time_s : -1.0;
  };
  EXPECT_EQ(restored_time(), 30.0);

  // A power cut in the middle of the newest write (sequence 3, slot 1):
  // the snapshot before it is whole.
  std::vector<uint8_t> bytes = test::read_bytes(path);
  ASSERT_GT(bytes.size(), RigStateFile::kSlotBytes + 1000);
  bytes[RigStateFile::kSlotBytes + RigStateFile::kHeaderBytes + 500] ^= 0x40;
  test::write_bytes(path, bytes);
  EXPECT_EQ(restored_time(), 20.0);

  // The next save goes on from the newest snapshot it can read.
  RigModel r(board);
  RigStateFile again(path);
  ASSERT_EQ(again.restore(r), RigStateFile::Found::kRestored);
  r.advance_to(5);
  ASSERT_TRUE(again.save(r));
  EXPECT_EQ(restored_time(), 25.0);

  for (size_t n : {size_t{0}, size_t{10}, size_t{3000}}) {
    test::write_bytes(path, std::vector<uint8_t>(n, 0x5A));
    RigModel g(board);
    EXPECT_EQ(RigStateFile(path).restore(g), RigStateFile::Found::kDamaged) << n << " bytes";
  }
}

TEST(PersistentRig, SavesEverySecondAndTakesUpTheInstrumentsCounter) {
  test::TempDir dir;
  const RigConfig config;
  int32_t counter_at_cut = 0;
  {
    EmulatedPm515 board;
    PersistentRig rig(board, config, dir.path());
    EXPECT_FALSE(rig.restored());
    for (int k = 1; k <= 550; ++k) rig.pass(k * 0.01, 0);  // 5.5 s, then the process dies
    counter_at_cut = static_cast<int32_t>(rig.model().truth().encoder_count);
  }
  int64_t saved_count = 0;
  {
    EmulatedPm515 board;
    RigModel saved(board);
    ASSERT_EQ(RigStateFile(dir / RigStateFile::kFileName).restore(saved), RigStateFile::Found::kRestored);
    EXPECT_EQ(saved.truth().time_s, 5.0) << "the state saved at the last whole second";
    saved_count = saved.truth().encoder_count;
  }
  // The drilling hook went down in the half second after the last save.
  ASSERT_LT(counter_at_cut, saved_count);

  // Restarts with the hook counter an instrument may have stored: the
  // rig's own count, the count at the cut, and one of another rig.
  auto net_sent = [&](int32_t instrument_HHH) {
    EmulatedPm515 board;
    start_counters(board);
    PersistentRig rig(board, config, dir.path());
    EXPECT_TRUE(rig.restored());
    rig.pass(0.01, instrument_HHH);
    // Counters count down from 0: raising pulses on counter 0, lowering on 1.
    auto sent = [&](int c) { return int64_t{(65536 - board.counter_value(c)) % 65536}; };
    return sent(0) - sent(1);
  };
  const int64_t same = net_sent(static_cast<int32_t>(saved_count));
  EXPECT_EQ(net_sent(counter_at_cut) - same, saved_count - counter_at_cut)
      << "the rig sends back up what the instrument counted after the save";
  EXPECT_EQ(net_sent(counter_at_cut + 1000000), same) << "a counter far from the rig is left alone";
}

}  // namespace
}  // namespace kvr::sim
