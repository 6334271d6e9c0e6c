// SPDX-License-Identifier: MIT

// The simulated rig through the emulated board: determinism, and one hour
// of drilling read the way the instrument reads the board.
#include "sim/rig_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "acquisition/hook_height.h"
#include "acquisition/pm515.h"
#include "acquisition/sampling.h"
#include "shared/state.h"
#include "sim/demo_setup.h"
#include "sim/emulated_pm515.h"

namespace kvr::sim {
namespace {

// Runs RigModel against an emulated board and checks what the board shows against the rig's own
// truth. RigModel sets the analog codes and sends encoder pulses as its time advances; BoardReader
// then reads them through the driver and rebuilds load, flow, gas and hook height. Counters must
// be started before the rig first advances, because an unprogrammed counter ignores pulses. The
// tests cover repeatability, the starting state, held channels and a full hour of drilling.
constexpr uint16_t kBase = 0x100;

// Reads the board as the instrument's sampling cycle does: the four
// conversions, both encoder counters through the driver's correction, the
// pulse difference of each counter added to the hook counter, the hook
// height through the demo calibration table.
struct BoardReader {
  // Must run before the rig advances, so that the counters catch the first pulse and HHH starts
  // from the rig's own position. The counters deliver only changes, so a wrong starting HHH would
  // shift each later hook height.
  explicit BoardReader(EmulatedPm515& board, const RigModel& rig) : driver(board) {
    apply_demo_setup(st, rig.config());
    board.outb(kBase + 1, 0);
    board.outb(kBase + 5, 1);
    for (int16_t c = 0; c < 3; ++c) {
      driver.pm515setc(kBase, c, 2);
      driver.pm515writec(kBase, c, 0);
    }
    HHH = rig.instrument_start().HHH;
  }

  void sample() {
    // The index given to scale is not the board channel: gas is index 0 on channel 1, load is 3 on
    // channel 0, and flow is 4 on channel 3.
    gas_pct = Sampler::scale(st, 0, driver.pm515readad(kBase, 1, 1000));
    load_kN = Sampler::scale(st, 3, driver.pm515readad(kBase, 0, 1000));
    flow_pct = Sampler::scale(st, 4, driver.pm515readad(kBase, 3, 1000));
    const int32_t dd2 = driver.pm515readc(kBase, 0);
    const int32_t dd1 = driver.pm515readc(kBase, 1);
    // The counters run downwards, so the pulses since the last pass are the old count minus the
    // new one. Across zero 65536 is added: from 5 to 65533 is 5 + 65536 - 65533 = 8 pulses. This
    // holds only while fewer than 65536 pulses arrive between two passes.
    const int32_t d1 = dd1 <= lstdd1 ? lstdd1 - dd1 : lstdd1 + 65536 - dd1;
    const int32_t d0 = dd2 <= lstdd2 ? lstdd2 - dd2 : lstdd2 + 65536 - dd2;
    const int32_t dir = static_cast<int32_t>(st.XXX[xxx::kDrawworksDirection]);
    // Counter 1 lowers the hook count and counter 0 raises it when dir is 1: 7 pulses on counter 1
    // and 2 on counter 0 change HHH by -5. A dir of -1 would reverse both.
    HHH = HHH - dir * d1 + dir * d0;
    lstdd1 = dd1;
    lstdd2 = dd2;
    hook_m = GETGG(st, HHH);
  }

  State st;
  Pm515 driver;
  // The last counts start at 0 to match the count loaded into the counters; any other value would
  // appear as false travel on the first pass.
  int32_t HHH = 0, lstdd1 = 0, lstdd2 = 0;
  double gas_pct = 0, load_kN = 0, flow_pct = 0, hook_m = 0;
};

// Gathers the analog codes and then the counter values in a fixed order, so two boards can be
// compared with one equality.
std::vector<uint16_t> codes(const EmulatedPm515& board) {
  std::vector<uint16_t> v;
  for (int ch = 0; ch < EmulatedPm515::kChannels; ++ch) v.push_back(board.adc_code(ch));
  for (int c = 0; c < EmulatedPm515::kCounters; ++c) v.push_back(board.counter_value(c));
  return v;
}

// Without this the counters would ignore the rig's pulses, and comparing them would prove nothing
// about the encoder.
void start_counters(EmulatedPm515& board) {
  Pm515 driver(board);
  for (int16_t c = 0; c < 3; ++c) {
    driver.pm515setc(kBase, c, 2);
    driver.pm515writec(kBase, c, 0);
  }
}

TEST(RigModel, SameSeedGivesTheSameCodesHoweverTimeIsSliced) {
  EmulatedPm515 board_a, board_b, board_c;
  for (auto* b : {&board_a, &board_b, &board_c}) start_counters(*b);
  RigConfig other;
  other.seed = 2;
  RigModel a(board_a), b(board_b), c(board_c, other);
  bool seeds_differ = false;
  double t_b = 0.0;
  for (int s = 1; s <= 20 * 60; ++s) {  // twenty minutes, compared every second
    for (int k = 1; k <= 100; ++k) a.advance_to(s - 1 + k * 0.01);
    while (t_b < s) {  // uneven slices, landing on every whole second
      // The clamp makes the last slice end on the second: 0.37, 0.74, then 1.0 instead of 1.11.
      // Both rigs are therefore compared at the same time.
      t_b = std::min<double>(s, t_b + 0.37);
      b.advance_to(t_b);
    }
    c.advance_to(s);
    ASSERT_EQ(codes(board_a), codes(board_b)) << "at " << s << " s";
    // The board's counters wrap at 65536, so the full count is compared too.
    ASSERT_EQ(a.truth().encoder_count, b.truth().encoder_count);
    seeds_differ = seeds_differ || codes(board_a) != codes(board_c);
  }
  EXPECT_TRUE(seeds_differ);
  a.advance_to(10.0);  // never backwards
  EXPECT_DOUBLE_EQ(a.truth().time_s, 1200.0);
}

TEST(RigModel, StartsDrillingOnBottomWithTheSuppliesAtNominal) {
  EmulatedPm515 board;
  RigModel rig(board);
  const RigTruth& t = rig.truth();
  EXPECT_EQ(t.phase, RigPhase::kDrilling);
  EXPECT_DOUBLE_EQ(t.hole_depth_m, 1500.0);
  EXPECT_DOUBLE_EQ(t.bit_depth_m, 1500.0);
  EXPECT_TRUE(t.on_bottom);
  const InstrumentStart start = rig.instrument_start();
  // The instrument's depths are integers with 100000 to the metre, so 1500 m is 150000000.
  EXPECT_EQ(start.JS, 150000000);
  EXPECT_EQ(start.ZTWZ, 150000000);
  EXPECT_EQ(start.HHH, t.encoder_count);
  EXPECT_NEAR(rig.geometry().hook_height_m(start.HHH), 10.7, 0.001);
  rig.advance_to(60.0);
  EXPECT_EQ(board.adc_code(5), 3640);
  EXPECT_EQ(board.adc_code(6), 3260);
  EXPECT_EQ(board.adc_code(7), 3560);
  for (int ch : {4, 8, 15}) EXPECT_EQ(board.adc_code(ch), 2048);
  EXPECT_EQ(board.counter_value(2), 0);
}

TEST(RigModel, HeldChannelWinsOverTheRig) {
  EmulatedPm515 board;
  RigModel rig(board);
  board.hold_adc(0, 4000);
  rig.advance_to(5.0);
  EXPECT_EQ(board.adc_code(0), 4000);
  // No further advance is needed, as the code the rig set during the hold is already there.
  board.release_adc(0);
  EXPECT_LT(board.adc_code(0), 2048) << "the rig's hook load again";
}

// One simulated hour read through the driver every hundredth of a second,
// as the instrument's sampling cycle would on a virtual clock.
TEST(RigModel, OneHourOfDrillingLooksLikeARig) {
  EmulatedPm515 board;
  RigModel rig(board);
  BoardReader reader(board, rig);
  // A reference, not a copy: it follows the rig through each advance_to below.
  const RigTruth& t = rig.truth();

  double hook_min = 1e9, hook_max = -1e9, hook_err = 0;
  double load_loaded_max = 0, load_empty_min = 1e9, load_err_sum = 0;
  double flow_max = 0, flow_min = 1e9, gas_max = 0, gas_min = 1e9, wob_max = 0;
  double travel_m = 0, last_hook = t.hook_height_m;
  int connections = 0, samples = 0;
  RigPhase last_phase = t.phase;
  // 360000 steps of 0.01 s make 3600 s.
  for (int step = 1; step <= 360000; ++step) {
    rig.advance_to(step * 0.01);
    reader.sample();
    ++samples;
    hook_min = std::min(hook_min, t.hook_height_m);
    hook_max = std::max(hook_max, t.hook_height_m);
    travel_m += std::fabs(t.hook_height_m - last_hook);
    // The counters are read one call behind, so compare with the pass before.
    hook_err = std::max(hook_err, std::fabs(reader.hook_m - last_hook));
    // Updated only after the travel and the hook error have used the previous height.
    last_hook = t.hook_height_m;
    // Load is converted afresh in each pass, so it is compared with the present truth, unlike the
    // hook height.
    load_err_sum += std::fabs(reader.load_kN - t.hook_load_kN);
    if (t.string_on_hook) load_loaded_max = std::max(load_loaded_max, reader.load_kN);
    if (!t.string_on_hook && t.phase == RigPhase::kMakeUp) load_empty_min = std::min(load_empty_min, reader.load_kN);
    flow_max = std::max(flow_max, reader.flow_pct);
    flow_min = std::min(flow_min, reader.flow_pct);
    gas_max = std::max(gas_max, reader.gas_pct);
    gas_min = std::min(gas_min, reader.gas_pct);
    wob_max = std::max(wob_max, t.wob_kN);
    // Counts the change into slips, not the passes spent there, so one connection adds one.
    if (t.phase == RigPhase::kInSlips && last_phase != RigPhase::kInSlips) ++connections;
    last_phase = t.phase;
  }
  reader.sample();
  reader.sample();  // the counters' one-call lag has run out
  const double progress = t.hole_depth_m - 1500.0;
  std::printf(
      "one hour: depth %.2f m -> %.2f m (+%.2f m), %d joints, %d connections\n"
      "  hook %.2f..%.2f m, travel %.1f m, instrument hook error <= %.4f m\n"
      "  hook load loaded <= %.0f kN, empty hook >= %.0f kN, mean |error| %.2f kN, WOB <= %.0f kN\n"
      "  return flow %.1f..%.1f %%, catalytic gas %.2f..%.2f %%\n",
      1500.0, t.hole_depth_m, progress, t.joints_drilled, connections, hook_min, hook_max, travel_m, hook_err,
      load_loaded_max, load_empty_min, load_err_sum / samples, wob_max, flow_min, flow_max, gas_min, gas_max);

  // The match is exact, so one pulse lost or counted twice during the hour, even at a counter
  // wrap, would fail here.
  EXPECT_EQ(reader.HHH, t.encoder_count) << "every pulse reached the hook counter";
  EXPECT_GT(progress, 8.0);
  EXPECT_LT(progress, 35.0);
  // The hook starts at 10.7 m and turns near 1.2 m, so roughly 9.5 m of lowering leads to the
  // first connection.
  EXPECT_GE(connections, 1);
  EXPECT_NEAR(hook_min, 1.2, 0.05);
  EXPECT_GT(hook_max, 10.0);
  EXPECT_LT(hook_max, 12.5);
  EXPECT_LT(hook_err, 0.05) << "the instrument calibrated from the geometry reads the true hook height";
  EXPECT_GT(load_loaded_max, 600.0);
  EXPECT_LT(load_loaded_max, 760.0);
  EXPECT_NEAR(load_empty_min, RigModel::empty_hook_load_kN(), 10.0);
  EXPECT_LT(load_err_sum / samples, 5.0);
  EXPECT_NEAR(flow_max, 62.0, 3.0);
  EXPECT_LT(flow_min, 1.0);
  EXPECT_GT(gas_min, 0.0);
  EXPECT_LT(gas_max, 4.8) << "the catalytic over-limit question must not stall a demo";
}

}  // namespace
}  // namespace kvr::sim
