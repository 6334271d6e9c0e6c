// SPDX-License-Identifier: MIT

// The auto rules and the main menu's keyboard paths through the program,
// with the flow and hook-load channels held at fixed codes.
#include <gtest/gtest.h>

#include "settings/parameter_file.h"
#include "support/run_kvr.h"

namespace kvr {
namespace {

using test::read_json;
using test::run_kvr;
using test::TempDir;

// A/D codes for return flow (0–100 %) and hook load (0–4000 kN) through the
// built-in ranges: value = (2048 − code) × range / 2048.
int flow_code(double pct) { return static_cast<int>(2048 - pct * 20.48 + 0.5); }
int load_code(double kN) { return static_cast<int>(2048 - kN * 0.512 + 0.5); }

void write_auto_parameters(const TempDir& dir, float pump_on_above, float pump_off_below) {
  State st;
  st.XXX[xxx::kAutoSwitch] = 1.0f;  // auto mode
  st.XXX[xxx::kPumpOnUpper] = pump_on_above;
  st.XXX[xxx::kPumpOnLower] = pump_off_below;
  st.XXX[xxx::kHookLoadUpper] = 200.0f;  // hook loaded above 200 kN
  st.XXX[xxx::kHookLoadLower] = 100.0f;  // hook empty below 100 kN
  ASSERT_TRUE(save_parameters(st, dir.path()));
}

int zt_at(const TempDir& dir, const std::string& name) { return read_json(dir / name)["ZT"].get<int>(); }

TEST(AutoRulesProgram, FlowAndHookLoadSetAndClearTheirBitsWithHysteresis) {
  TempDir dir;
  write_auto_parameters(dir, 50.0f, 30.0f);
  std::string s = "0 adc 3 " + std::to_string(flow_code(60)) + "\n0 adc 0 " + std::to_string(load_code(300)) +
                  "\n2 dump on.json\n"
                  "2.5 adc 3 " +
                  std::to_string(flow_code(40)) + "\n2.5 adc 0 " + std::to_string(load_code(150)) +
                  "\n5 dump between.json\n"
                  "5.5 adc 3 " +
                  std::to_string(flow_code(20)) + "\n5.5 adc 0 " + std::to_string(load_code(50)) +
                  "\n8 dump off.json\n"
                  "8.5 adc 3 " +
                  std::to_string(flow_code(40)) + "\n8.5 adc 0 " + std::to_string(load_code(150)) +
                  "\n11 dump between_again.json\n11 end\n";
  auto r = run_kvr(dir.path(), s);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(zt_at(dir, "on.json") & 0x07, 0x07);       // auto, hook loaded, pump on
  EXPECT_EQ(zt_at(dir, "between.json") & 0x07, 0x07);  // between the thresholds: kept
  EXPECT_EQ(zt_at(dir, "off.json") & 0x07, 0x01);
  EXPECT_EQ(zt_at(dir, "between_again.json") & 0x07, 0x01);
}

TEST(AutoRulesProgram, ThresholdsTheWrongWayRoundClearThePump) {
  // Pump on above 30 %, off below 50 %: a flow of 40 % fires both rules,
  // in order, and the bit ends cleared.
  TempDir dir;
  write_auto_parameters(dir, 30.0f, 50.0f);
  auto r = run_kvr(dir.path(), "0 adc 3 " + std::to_string(flow_code(40)) + "\n2 dump d.json\n2 end\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(zt_at(dir, "d.json") & 0x04, 0);
}

TEST(AutoRulesProgram, HookLoadSwitchIsRefusedInAutoMode) {
  TempDir dir;
  write_auto_parameters(dir, 50.0f, 30.0f);
  // Hook load between the thresholds, so only the key could change bit 1.
  auto r = run_kvr(dir.path(), "0 adc 0 " + std::to_string(load_code(150)) +
                                   "\n1 key 1\n2 dump asked.json\n2 key Enter\n3 dump d.json\n3 end\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(zt_at(dir, "asked.json") & 0x02, 0);
  EXPECT_EQ(zt_at(dir, "d.json") & 0x02, 0);
  // The Enter went to the message box, not to the menu (the beeper is still off).
  EXPECT_EQ(zt_at(dir, "d.json") & 0x10, 0);
}

TEST(MainMenuProgram, EnterChoosesTheHighlightedButton) {
  // Right after start-up the highlight is on button 4, "鸣音开关": Enter
  // switches the beeper. Nine steps right bring it to "通道检查", which
  // Enter opens (its fast tick shows in the dump).
  TempDir dir;
  std::string s = "1 key Enter\n2 dump a.json\n";
  for (int i = 0; i < 9; ++i) s += "3 key Right\n";
  s += "4 key Enter\n5 dump b.json\n5 end\n";
  auto r = run_kvr(dir.path(), s);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(zt_at(dir, "a.json") & 0x10, 0x10);
  EXPECT_EQ(read_json(dir / "a.json")["DELAYTIME"], 100);
  EXPECT_EQ(read_json(dir / "b.json")["DELAYTIME"], 10);
}

}  // namespace
}  // namespace kvr
