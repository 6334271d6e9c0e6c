// SPDX-License-Identifier: MIT

// The settings screens from outside: the kvr program run headless with a
// script, checked through its files, state dumps and screenshots.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

#include "settings/parameter_file.h"
#include "shared/gb2312.h"
#include "shared/le_bytes.h"
#include "support/kit_fixture.h"
#include "support/png_reader.h"
#include "support/run_kvr.h"
#include "support/screen_probe.h"

namespace kvr::test {
namespace {

// The date and time boxes of the main screen as the kit draws them for
// the given texts.
bool clock_boxes_show(const IndexedPng& img, const std::string& date_utf8, const std::string& time) {
  KitFixture ref;
  ref.kit._Background = 15;
  ref.kit._Box(408, 14, 136, 30);
  ref.kit.outxys(52, 20, 1, gb(date_utf8));
  ref.kit._Box(544, 14, 80, 30);
  ref.kit.outxys(69, 20, 1, time);
  if (img.pixels.empty()) return false;
  for (int y = 14; y < 44; ++y)
    for (int x = 408; x < 624; ++x)
      if (img.at(x, y) != ref.screen.at(x, y)) return false;
  return true;
}

float file_float(const std::filesystem::path& file, size_t offset) {
  const std::vector<uint8_t> b = read_bytes(file);
  if (b.size() < offset + 4) return std::numeric_limits<float>::quiet_NaN();
  return le::get_f32(&b[offset]);
}

// Centre of main-menu button j.
std::string menu_button(int j) {
  std::ostringstream s;
  s << 24 + (j % 7) * 592 / 7 + 42 << " " << 370 + (j / 7) * 40 + 17;
  return s.str();
}

void write_password(const std::filesystem::path& dir, int32_t password) {
  std::vector<uint8_t> cmos(128, 0);
  le::put_i32(&cmos[120], password);
  write_bytes(dir / "cmos.bin", cmos);
}

// A drawworks turning the right way and, unless told otherwise, the drum
// of the worked example.
void write_drum(const std::filesystem::path& dir, float d = 25) {
  State st;
  st.XXX[xxx::kDrumDiameter] = 500;
  st.XXX[xxx::kDrumLength] = 1000;
  st.XXX[xxx::kLineDiameter] = d;
  st.XXX[xxx::kLinesStrung] = 10;
  st.XXX[xxx::kEncoderResolution] = 600;
  st.XXX[xxx::kDrawworksDirection] = 1;
  ASSERT_TRUE(save_parameters(st, dir));
}

const std::vector<std::string> kStartAtSix = {"--start", "2024-03-15T09:05:06"};

TEST(SettingsProgram, SystemEditorSetsTheIntervalAndAClockSettingThatSurvivesARestart) {
  TempDir dir;
  const std::string script = R"(
0.8 adc 3 2048
1 key Backspace
1.5 dump open.json
2 key J
2.2 type 0.5
2.4 adc 3 4095
2.6 dump typing.json
3 key Enter
3.5 key Enter
4 dump interval.json
4 key M
4.5 type 240401
5 key Enter
5.5 key Enter
6 key N
6.5 type 101500
7 key Enter
7.5 key Enter
8 screenshot set.png
8.5 key 9
9 end
)";
  RunResult r = run_kvr(dir.path(), script, kStartAtSix);
  ASSERT_EQ(r.status, 0) << r.err;

  // Opened at 09:05:07 on 15 March 2024.
  const auto open = read_json(dir / "open.json");
  EXPECT_EQ(open["XXX"][12].get<double>(), 240315.0);
  EXPECT_EQ(open["XXX"][13].get<double>(), 90507.0);
  // Sampling went on under the input window: the return flow followed its channel.
  EXPECT_GT(std::abs(read_json(dir / "typing.json")["YYY"][16].get<double>() - open["YYY"][16].get<double>()), 50.0);
  const auto interval = read_json(dir / "interval.json");
  EXPECT_EQ(interval["XXX9"].get<int>(), 5);
  EXPECT_EQ(interval["XXX"][9].get<double>(), 0.5);
  EXPECT_EQ(file_float(dir / "system.dat", 36), 0.5f);
  EXPECT_EQ(file_float(dir / "system.dat", 48), 240401.0f);
  EXPECT_EQ(file_float(dir / "system.dat", 52), 101500.0f);
  EXPECT_EQ(read_bytes(dir / "system.dat").size(), 192u);

  // The clock display follows at once: 1 April 2024 was a Monday.
  EXPECT_TRUE(clock_boxes_show(read_png(dir / "set.png"), "24-04-01 星期一", "10:15:00"));

  // Restarted on the same virtual start, the clock runs from the setting:
  // opened one second in, against 7.5 s when it was set.
  r = run_kvr(dir.path(), "0.8 screenshot again.png\n1 key Backspace\n1.5 dump again.json\n2 end\n", kStartAtSix);
  ASSERT_EQ(r.status, 0) << r.err;
  const auto again = read_json(dir / "again.json");
  EXPECT_EQ(again["XXX"][12].get<double>(), 240401.0);
  EXPECT_NEAR(again["XXX"][13].get<double>(), 101453.5, 0.6);
  EXPECT_TRUE(clock_boxes_show(read_png(dir / "again.png"), "24-04-01 星期一", "10:14:53"));
}

TEST(SettingsProgram, ClickOnAMainMenuButtonOnlyClosesTheEditor) {
  // "清除数据" would ask for the password; "通道检查" sends the code of Enter,
  // which must not open the current value either.
  for (int button : {8, 13}) {
    TempDir dir;
    write_password(dir.path(), 1234);
    // The panel's figures settle within the first second.
    const std::string script = "1.5 screenshot main.png\n2 key Backspace\n3 screenshot editor.png\n4 click " +
                               menu_button(button) + "\n5 screenshot after.png\n5 dump after.json\n6 end\n";
    RunResult r = run_kvr(dir.path(), script);
    ASSERT_EQ(r.status, 0) << r.err;
    const IndexedPng main = read_png(dir / "main.png"), editor = read_png(dir / "editor.png"),
                     after = read_png(dir / "after.png");
    EXPECT_FALSE(same_area(main, editor, 16, 14, 407, 359)) << button;
    // The panel is back, the menu as it was, and no window opened.
    EXPECT_TRUE(same_area(main, after, 16, 14, 407, 359)) << button;
    EXPECT_TRUE(same_area(main, after, 24, 370, 614, 443)) << button;
    EXPECT_EQ(read_json(dir / "after.json")["DELAYTIME"].get<int>(), 100) << button;
  }
}

TEST(SettingsProgram, CommonEditorSetsTheBitFromTheHeightAboveBottomAndSavesOnlyTheLagTime) {
  TempDir dir;
  // Hole depth 1500 m from the system editor, then the common editor:
  // lag time 30 min, then the four values that stay out of the file.
  const std::string script = R"(
1 key Backspace
1.5 key U
2 type 1500
2.5 key Enter
3 key Enter
3.5 key 9
4 key 0
4.5 dump common.json
4.6 screenshot common.png
5 key B
5.2 type 30
5.4 key Enter
5.6 key Enter
6 key A
6.2 type 9.5
6.4 key Enter
6.6 key Enter
7 key D
7.2 type 2.5
7.3 adc 3 4095
7.4 key Enter
7.5 dump window.json
7.6 key Enter
8 key E
8.2 type 1
8.4 key Enter
8.6 key Enter
9 key 5
9.5 dump after.json
10 end
)";
  RunResult r = run_kvr(dir.path(), script);
  ASSERT_EQ(r.status, 0) << r.err;
  const auto common = read_json(dir / "common.json");
  EXPECT_EQ(common["DS"].get<int>(), 1);  // the switch comes first
  EXPECT_EQ(common["YYY"][0].get<double>(), 1500.0);
  EXPECT_GT(std::abs(read_json(dir / "window.json")["YYY"][16].get<double>() - common["YYY"][16].get<double>()), 50.0);
  const auto after = read_json(dir / "after.json");
  EXPECT_EQ(after["ZTWZ"].get<int>(), 149750000);
  EXPECT_EQ(after["YYY"][2].get<double>(), 1497.5);
  EXPECT_EQ(after["YYY"][3].get<double>(), 9.5);
  EXPECT_EQ(after["CDXG"].get<int>(), 1);
  EXPECT_EQ(after["DS"].get<int>(), 1);

  // The file holds the lag time, beside the date and time fields the
  // system editor filled on opening at 09:05:08 and the drawworks direction
  // as start-up read it (a missing one as +1); nothing else of this run.
  State expected;
  expected.XXX[xxx::kDrawworksDirection] = 1.0f;
  expected.XXX[xxx::kLagTime] = 30.0f;
  expected.XXX[xxx::kDateField] = 240315.0f;
  expected.XXX[xxx::kTimeField] = 90508.0f;
  TempDir ref;
  ASSERT_TRUE(save_parameters(expected, ref.path()));
  EXPECT_EQ(read_bytes(dir / "system.dat"), read_bytes(ref / "system.dat"));
}

TEST(SettingsProgram, RangeSettingsSaveEachCellAndTheArrowsPassOverTheLockedOnes) {
  TempDir dir;
  std::ostringstream script;
  script << "1 key -\n1.5 dump open.json\n1.6 adc 3 4095\n2 key A\n2.2 type 3.5\n2.3 dump window.json\n2.4 key Enter\n"
         << "2.6 key Enter\n";
  for (int i = 0; i < 17; ++i) script << 3 + 0.1 * i << " key Down\n";
  script << "5 screenshot at18.png\n5.5 key Enter\n6 type 7\n6.5 key Enter\n7 key Enter\n7.5 key 9\n8 end\n";
  RunResult r = run_kvr(dir.path(), script.str());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(file_float(dir / "system.dat", 96), 3.5f);
  EXPECT_EQ(file_float(dir / "system.dat", 96 + 12 * 6), 7.0f);  // button 18: weight-on-bit alarm, upper
  EXPECT_EQ(file_float(dir / "system.dat", 96 + 12 * 5 + 8), 0.0f);
  EXPECT_EQ(file_float(dir / "system.dat", 96 + 12 * 3), 4000.0f);
  // Sampling went on under the screen and its input window.
  EXPECT_GT(std::abs(read_json(dir / "window.json")["YYY"][16].get<double>() -
                     read_json(dir / "open.json")["YYY"][16].get<double>()),
            50.0);
  // Button 18 (x 160…239, y 250…279) is the current one, drawn red; 16 and 17 are not.
  const IndexedPng at18 = read_png(dir / "at18.png");
  EXPECT_GT(count(at18, 163, 253, 236, 276, 4), 1000);
  EXPECT_LT(count(at18, 243, 223, 316, 246, 4), 100);
  EXPECT_LT(count(at18, 323, 223, 396, 246, 4), 100);
}

TEST(SettingsProgram, AutomaticCalibrationRestoreAndSave) {
  TempDir dir;
  write_drum(dir.path());
  State linear;
  for (int i = 0; i < 36; ++i) linear.JCBM[i] = 1000 * i;
  std::vector<uint8_t> table(144);
  for (int i = 0; i < 36; ++i) le::put_i32(&table[4 * i], linear.JCBM[i]);
  write_bytes(dir / "JCBM.dat", table);
  const std::string script = R"(
1 key .
1.2 pulses 0 1234
1.5 dump before.json
2 key D
2.5 dump auto.json
2.5 screenshot auto.png
3 key F
3.5 dump restored.json
4 key D
4.5 key E
5 key 9
5.5 dump closed.json
6 end
)";
  RunResult r = run_kvr(dir.path(), script);
  ASSERT_EQ(r.status, 0) << r.err;
  const auto before = read_json(dir / "before.json");
  EXPECT_EQ(before["HHH"].get<int>(), 1234);
  EXPECT_EQ(before["DELAYTIME"].get<int>(), 10);
  const auto automatic = read_json(dir / "auto.json");
  EXPECT_EQ(automatic["JCBM"][1].get<int>(), 3637);
  EXPECT_EQ(automatic["HHH"].get<int>(), 0);
  const auto restored = read_json(dir / "restored.json");
  for (int i = 0; i < 36; ++i) EXPECT_EQ(restored["JCBM"][i].get<int>(), 1000 * i) << i;
  EXPECT_EQ(restored["HHH"].get<int>(), 0);
  const std::vector<uint8_t> saved = read_bytes(dir / "JCBM.dat");
  ASSERT_EQ(saved.size(), 144u);
  EXPECT_EQ(le::get_i32(&saved[4]), 3637);
  for (int i = 1; i < 36; ++i) EXPECT_GT(le::get_i32(&saved[4 * i]), le::get_i32(&saved[4 * i - 4])) << i;
  EXPECT_EQ(read_json(dir / "closed.json")["DELAYTIME"].get<int>(), 100);
}

TEST(SettingsProgram, AutomaticCalibrationRefusesADrumWithoutWireLine) {
  TempDir dir;
  write_drum(dir.path(), 0.0f);
  const std::string script =
      "1 key .\n1.2 pulses 0 1234\n2 key D\n2.5 screenshot refused.png\n3 key Enter\n"
      "3.5 dump after.json\n4 end\n";
  RunResult r = run_kvr(dir.path(), script);
  ASSERT_EQ(r.status, 0) << r.err;
  // The question box with its title bar at column 10, y 100.
  EXPECT_GT(count(read_png(dir / "refused.png"), 84, 104, 235, 125, 1), 2000);
  const auto after = read_json(dir / "after.json");
  EXPECT_EQ(after["HHH"].get<int>(), 1234);
  for (int i = 0; i < 36; ++i) EXPECT_EQ(after["JCBM"][i].get<int>(), 0) << i;
}

TEST(SettingsProgram, HandCalibrationAtWholeMetresReadsBackWithinAPulse) {
  TempDir dir;
  write_drum(dir.path());
  // The hook hoisted metre by metre, a different number of pulses each
  // metre, and "标定" at every mark; then saved.
  std::ostringstream script;
  std::vector<int32_t> mark(36, 0);
  script << "1 key .\n1.2 pulses 0 321\n1.4 key A\n";
  double t = 1.6;
  for (int k = 1; k < 36; ++k) {
    const int pulses = 900 + 13 * k;
    mark[k] = mark[k - 1] + pulses;
    script << t << " pulses 0 " << pulses << "\n" << t + 0.1 << " key B\n" << t + 0.2 << " key A\n";
    t += 0.3;
  }
  script << t << " key E\n" << t + 0.2 << " key 9\n";
  // Then lowered to marks and between marks.
  t += 0.5;
  int32_t hook = mark[35];
  const std::vector<double> heights = {35, 34.5, 20, 12.25, 7, 1, 0.5};
  for (size_t i = 0; i < heights.size(); ++i) {
    const int k = static_cast<int>(heights[i]);
    const double frac = heights[i] - k;
    const int32_t target = mark[k] + static_cast<int32_t>(std::lround(frac * (k < 35 ? mark[k + 1] - mark[k] : 0)));
    if (hook != target) script << t << " pulses 1 " << hook - target << "\n";
    script << t + 0.2 << " dump h" << i << ".json\n";
    hook = target;
    t += 0.5;
  }
  script << t << " end\n";
  RunResult r = run_kvr(dir.path(), script.str());
  ASSERT_EQ(r.status, 0) << r.err;

  const std::vector<uint8_t> saved = read_bytes(dir / "JCBM.dat");
  ASSERT_EQ(saved.size(), 144u);
  for (int k = 0; k < 36; ++k) EXPECT_EQ(le::get_i32(&saved[4 * k]), mark[k]) << k;
  for (size_t i = 0; i < heights.size(); ++i) {
    const int k = static_cast<int>(heights[i]);
    const double one_pulse = 1.0 / (900 + 13 * (k < 35 ? k + 1 : 35));
    EXPECT_NEAR(read_json(dir / ("h" + std::to_string(i) + ".json"))["YYY"][6].get<double>(), heights[i], one_pulse)
        << heights[i];
  }
}

}  // namespace
}  // namespace kvr::test
