// SPDX-License-Identifier: MIT

// What the demo reads at start: "rigsim.dat", the rig simulator's saved
// state. A snapshot that reads whole but holds a state no rig gets into —
// cases its fuzz target and a reading of the code turned up — is refused,
// and the rig starts afresh with a note, rather than being driven: a clock
// ahead of the steps taken (the rig's time went back at its first step),
// a mud parcel with 1638 % gas (what the rig saved next could not be
// restored), a hook height that is not a number or far off the drum
// (undefined conversions to the encoder count), a deepest rock layer far
// above the surface (the rock generator would run on without end), a drum
// the instrument's calibration refuses, a count of joints beyond an int.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "shared/le_bytes.h"
#include "sim/emulated_pm515.h"
#include "sim/persistent_rig.h"
#include "sim/rig_model.h"
#include "sim/rig_state_file.h"
#include "support/run_kvr.h"

namespace kvr::sim {
namespace {

using Bytes = std::vector<uint8_t>;

// Offsets in the payload (docs/formats/rigsim.md): the configuration's
// floats from byte 32, the rock's layer count at 92 and its layers from 96;
// the truth's time 200 bytes before the end, its hook height 175, its
// joints 117; the last mud parcel's gas 224 bytes before the end.
constexpr size_t kLineDiameter = 40, kLayerCount = 92, kFirstLayer = 96;
constexpr size_t kTimeFromEnd = 200, kHookFromEnd = 175, kJointsFromEnd = 117, kLastParcelGasFromEnd = 224;

void put_f64(Bytes& b, size_t at, double v) { le::put_i64(&b[at], std::bit_cast<int64_t>(v)); }
double get_f64(const Bytes& b, size_t at) { return std::bit_cast<double>(le::get_i64(&b[at])); }

Bytes payload_of(const RigModel& rig) {
  StateWriter out;
  rig.save(out);
  return Bytes(out.bytes().begin(), out.bytes().end());
}

struct Case {
  const char* name;
  std::function<void(Bytes&)> edit;
};

TEST(RigStateInput, AStateNoRigGetsIntoIsRefused) {
  EmulatedPm515 board;
  RigModel rig(board);
  rig.advance_to(30.0);
  const Bytes good = payload_of(rig);
  const size_t end = good.size();
  // The offsets hold what they are said to.
  ASSERT_EQ(get_f64(good, end - kTimeFromEnd), 30.0);
  ASSERT_EQ(get_f64(good, end - kHookFromEnd), rig.truth().hook_height_m);
  ASSERT_EQ(le::get_u32(&good[end - kJointsFromEnd]), 0u);
  ASSERT_EQ(le::get_f32(&good[kLineDiameter]), rig.geometry().line_diameter_mm);
  ASSERT_EQ(get_f64(good, kFirstLayer), get_f64(good, 76)) << "the first layer begins at the column's top";
  ASSERT_NEAR(get_f64(good, end - kLastParcelGasFromEnd + 8), rig.truth().hole_depth_m, 0.01)
      << "the last parcel left the bottom in the last second";
  const Case cases[] = {
      {"clock ahead of the steps", [&](Bytes& b) { put_f64(b, end - kTimeFromEnd, 1e6); }},
      {"1638 % gas in the mud", [&](Bytes& b) { put_f64(b, end - kLastParcelGasFromEnd, 1638.69); }},
      {"hook height not a number",
       [&](Bytes& b) { put_f64(b, end - kHookFromEnd, std::numeric_limits<double>::quiet_NaN()); }},
      {"hook height far off the drum", [&](Bytes& b) { put_f64(b, end - kHookFromEnd, 1e300); }},
      {"deepest layer far above the surface",
       [&](Bytes& b) { put_f64(b, kFirstLayer + (le::get_u32(&b[kLayerCount]) - 1) * 32 + 8, -1e300); }},
      {"a wire line of no diameter", [&](Bytes& b) { le::put_f32(&b[kLineDiameter], 0.0f); }},
      {"joints beyond an int", [&](Bytes& b) { le::put_u32(&b[end - kJointsFromEnd], 0xFFFFFFFFu); }},
  };
  {
    StateReader in(good);
    EmulatedPm515 other_board;
    RigModel other(other_board);
    ASSERT_TRUE(other.load(in)) << "the state as saved is taken";
  }
  for (const Case& c : cases) {
    Bytes edited = good;
    c.edit(edited);
    ASSERT_NE(edited, good) << c.name;
    EmulatedPm515 other_board;
    RigModel other(other_board);
    StateReader in(edited);
    EXPECT_FALSE(other.load(in)) << c.name;
    EXPECT_EQ(other.truth().time_s, 0.0) << c.name << ": a refused state leaves the model as it was";
  }
}

TEST(RigStateInput, TheDemoStartsAfreshWithANoteOnARefusedState) {
  test::TempDir dir;
  EmulatedPm515 board;
  RigModel rig(board);
  rig.advance_to(30.0);
  RigStateFile file(dir / RigStateFile::kFileName);
  ASSERT_TRUE(file.save(rig, true)) << file.error();
  // The same state with its clock moved ahead, sealed as a whole snapshot.
  Bytes payload = payload_of(rig);
  put_f64(payload, payload.size() - kTimeFromEnd, 1e6);
  Bytes bytes = test::read_bytes(dir / RigStateFile::kFileName);
  const size_t slot = RigStateFile::kSlotBytes;  // the first snapshot has sequence 1: slot 1
  ASSERT_EQ(bytes.size(), slot + RigStateFile::kHeaderBytes + payload.size());
  std::copy(payload.begin(), payload.end(), bytes.begin() + static_cast<long>(slot + RigStateFile::kHeaderBytes));
  le::put_u32(&bytes[slot + 20], crc32(payload));
  test::write_bytes(dir / RigStateFile::kFileName, bytes);

  EmulatedPm515 demo_board;
  PersistentRig demo(demo_board, RigConfig{}, dir.path());
  EXPECT_FALSE(demo.restored());
  EXPECT_EQ(demo.start_note(), "rigsim.dat holds no usable rig state: the simulated rig starts afresh at 1500.0 m");
  EXPECT_EQ(demo.model().truth().time_s, 0.0);
  EXPECT_EQ(demo.model().truth().hole_depth_m, 1500.0);
}

}  // namespace
}  // namespace kvr::sim
