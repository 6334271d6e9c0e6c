// SPDX-License-Identifier: MIT

// A working instrument for the simulated rig: the parameters and the
// drawworks calibration an operator would have entered for it.
//
// Besides these files the instrument must start at the rig's starting
// position (RigModel::instrument_start(): hole depth, bit position, hook
// counter in CMOS); with a fresh CMOS it would start at 0 m while the rig
// drills at its starting depth. The hook-load thresholds are set between
// the empty hook and the drilling string of the starting depth, so auto
// mode tells "in the slips" from "on the hook" from a starting depth of
// about 500 m on.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "shared/state.h"
#include "sim/rig_model.h"

namespace kvr::sim {

// Sets XXX (the drum geometry xxx::kDrumDiameter … kEncoderResolution and
// kWrapCount, the direction kDrawworksDirection, the pump thresholds
// kPumpOnUpper and kPumpOnLower in % flow, the drilling-time interval
// kDrillingInterval 1 m, the lag time kLagTime, the cuttings interval
// kCuttingsInterval, the hook-load thresholds kHookLoadUpper and
// kHookLoadLower, the print interval kPrintInterval, the bit-bounce
// tolerance kBitBounce, auto mode kAutoSwitch = 1, the catalytic sensor
// kThermalSensor = 0), the built-in AD sensor rows, alarm limits for the
// rig (the rows ad::kGasAlarm, ad::kWeightOnBitAlarm, ad::kReturnMudAlarm)
// and the table JCBM the automatic calibration computes. False, with JCBM
// left alone, when the geometry gives no table.
bool apply_demo_setup(State& st, const RigConfig& config);

// The string weight of the rig at its starting depth (kN): the hook load
// an off-bottom reading there takes, the empty hook and the string hanging
// from it, as the instrument of a rig that has drilled down to that depth
// keeps it in "xzload.dat".
float demo_off_bottom_load_kN(const RigConfig& config);

// Writes "system.dat", "JCBM.dat" and "xzload.dat" of that set-up into dir,
// so that the drilling the demo starts with shows its weight on bit. False
// when the geometry gives no table or a file could not be written.
bool write_demo_setup(const std::filesystem::path& dir, const RigConfig& config = {});

// The 128 CMOS bytes of the demo instrument: where the rig starts (hole
// depth, bit position, hook counter) and the status of a rig drilling on
// bottom (hook loaded, pump on).
std::vector<uint8_t> demo_cmos_bytes(const InstrumentStart& start);

}  // namespace kvr::sim
