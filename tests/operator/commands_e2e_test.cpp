// SPDX-License-Identifier: MIT

// The operator commands from outside: the kvr program run headless with a
// script, checked through its state dumps, screenshots and CMOS file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/png_reader.h"
#include "support/run_kvr.h"
#include "support/screen_probe.h"

namespace kvr::test {
namespace {

// Ink of lamp i's glyph (colour 4): the disc "●" has about twice the ring "○".
int lamp_ink(const IndexedPng& img, int i) {
  const int x = 8 * (57 + 9 * (i % 3)), y = 50 + 20 * (i / 3);
  return count(img, x, y, x + 15, y + 15, 4);
}

int32_t cmos_password(const std::filesystem::path& dir) {
  const std::vector<uint8_t> b = read_bytes(dir / "cmos.bin");
  if (b.size() < 124) return 0;
  return static_cast<int32_t>(uint32_t{b[120]} | uint32_t{b[121]} << 8 | uint32_t{b[122]} << 16 |
                              uint32_t{b[123]} << 24);
}

// The panel's figures settle within the first second; screenshots to
// compare are taken from the second second on.
// The main menu's area, and the password window at column 30, y 200,
// 20 columns by 80 pixels, with its "否" button.
constexpr int kMenuX0 = 24, kMenuY0 = 370, kMenuX1 = 614, kMenuY1 = 443;
constexpr int kWinX0 = 240, kWinY0 = 200, kWinX1 = 399, kWinY1 = 279;
constexpr int kNoCentreX = 240 + 22 + 24, kNoCentreY = 200 + 27 + 18 + 4 + 12;

TEST(CommandsProgram, KeysAndClicksToggleTheStatusBitsAndLamps) {
  // Keys '1'…'4' are buttons 1…4 and lamps 1…4 (hook loaded, pump,
  // printing, beeper). Each is switched on by its key and off by a click.
  for (int i = 1; i <= 4; ++i) {
    TempDir dir;
    std::ostringstream script;
    script << "1 dump d0.json\n1 screenshot s0.png\n"
           << "2 key " << i << "\n3 dump d1.json\n3 screenshot s1.png\n"
           << "4 click " << button_centre(i) << "\n5 dump d2.json\n5 screenshot s2.png\n6 end\n";
    RunResult r = run_kvr(dir.path(), script.str());
    ASSERT_EQ(r.status, 0) << r.err;
    const int bit = 1 << i;
    const int zt0 = read_json(dir / "d0.json")["ZT"].get<int>();
    const int zt1 = read_json(dir / "d1.json")["ZT"].get<int>();
    const int zt2 = read_json(dir / "d2.json")["ZT"].get<int>();
    EXPECT_EQ(zt0 & bit, 0) << "key " << i;
    EXPECT_EQ(zt1, zt0 | bit) << "key " << i;
    EXPECT_EQ(zt2, zt0) << "key " << i;
    const IndexedPng s0 = read_png(dir / "s0.png"), s1 = read_png(dir / "s1.png"), s2 = read_png(dir / "s2.png");
    EXPECT_GT(lamp_ink(s1, i), lamp_ink(s0, i) + 15) << "lamp " << i;
    EXPECT_EQ(lamp_ink(s2, i), lamp_ink(s0, i)) << "lamp " << i;
  }
}

TEST(CommandsProgram, PasswordWindowDeclinedThenConfirmed) {
  TempDir dir;
  // With no password stored the change asks only for the new one. First
  // 12.5, confirmed in the field and declined with "否"; then 12.5 and Enter
  // twice, which stores 12 (the entry is truncated).
  const std::string script =
      "2 screenshot main.png\n"
      "2 dump before.json\n"
      "3 key 6\n4 type 12.5\n4.5 adc 3 4095\n5 screenshot typed.png\n5.5 dump open.json\n6 key Enter\n"
      "7 screenshot question.png\n"
      "8 click " +
      std::to_string(kNoCentreX) + " " + std::to_string(kNoCentreY) + "\n" +
      "9 screenshot declined.png\n"
      "10 key 6\n11 type 12.5\n12 key Enter\n13 key Enter\n14 screenshot confirmed.png\n15 end\n";
  RunResult r = run_kvr(dir.path(), script);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(cmos_password(dir.path()), 12);

  const IndexedPng main = read_png(dir / "main.png"), typed = read_png(dir / "typed.png"),
                   question = read_png(dir / "question.png"), declined = read_png(dir / "declined.png"),
                   confirmed = read_png(dir / "confirmed.png");
  // While the window is open the menu is the keypad; afterwards it shows the
  // command labels again and the window's area is as it was.
  EXPECT_FALSE(same_area(main, typed, kMenuX0, kMenuY0, kMenuX1, kMenuY1));
  EXPECT_TRUE(same_area(main, declined, kMenuX0, kMenuY0, kMenuX1, kMenuY1));
  EXPECT_TRUE(same_area(main, confirmed, kMenuX0, kMenuY0, kMenuX1, kMenuY1));
  EXPECT_FALSE(same_area(main, typed, kWinX0, kWinY0, kWinX1, kWinY1));
  EXPECT_TRUE(same_area(main, declined, kWinX0, kWinY0, kWinX1, kWinY1));
  // The title bar (colour 1) across the window's top.
  EXPECT_GT(count(typed, 244, 204, 395, 225, 1), 1000);
  // The question's buttons are drawn only after the entry.
  EXPECT_FALSE(same_area(typed, question, 262, 249, 388, 273));
  // Sampling and the clock go on while the window waits: the return flow
  // follows its channel, and the time box changes between the screenshots.
  const double flow_before = read_json(dir / "before.json")["YYY"][16].get<double>();
  const double flow_open = read_json(dir / "open.json")["YYY"][16].get<double>();
  EXPECT_GT(std::abs(flow_open - flow_before), 50.0) << flow_before << " -> " << flow_open;
  EXPECT_FALSE(same_area(typed, question, 552, 20, 616, 36));
}

TEST(CommandsProgram, GuardedCommandWaitsForThePassword) {
  TempDir dir;
  // Password 1234 set, then key '8' (clear data) opens the password window,
  // a wrong number closes it without anything else happening.
  const std::string script =
      "2 screenshot main.png\n"
      "2 key 6\n3 type 1234\n4 key Enter\n5 key Enter\n"
      "6 key 8\n7 screenshot asked.png\n8 type 1\n9 key Enter\n10 key Enter\n11 screenshot after.png\n12 end\n";
  RunResult r = run_kvr(dir.path(), script);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(cmos_password(dir.path()), 1234);
  const IndexedPng main = read_png(dir / "main.png"), asked = read_png(dir / "asked.png"),
                   after = read_png(dir / "after.png");
  EXPECT_FALSE(same_area(main, asked, kWinX0, kWinY0, kWinX1, kWinY1));
  EXPECT_TRUE(same_area(main, after, kWinX0, kWinY0, kWinX1, kWinY1));
}

TEST(CommandsProgram, MasterCodeFromTheSettingsFile) {
  TempDir dir;
  { std::ofstream(dir / "kvr.conf") << "master_code = 482913\n"; }
  ::chmod((dir / "kvr.conf").c_str(), 0600);
  const std::string script =
      "1 key 6\n2 type 1234\n3 key Enter\n4 key Enter\n"    // set 1234
      "5 key 6\n6 type 482913\n7 key Enter\n8 key Enter\n"  // master code as the old one
      "9 type 55\n10 key Enter\n11 key Enter\n12 end\n";    // new password 55
  RunResult r = run_kvr(dir.path(), script);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(cmos_password(dir.path()), 55);
}

TEST(CommandsProgram, SettingsFileOthersCanReadIsRefusedAtStartUp) {
  TempDir dir;
  { std::ofstream(dir / "site.conf") << "master_code = 482913\n"; }
  ::chmod((dir / "site.conf").c_str(), 0644);
  const std::string script =
      "1 key 6\n2 type 1234\n3 key Enter\n4 key Enter\n"
      "5 key 6\n6 type 482913\n7 key Enter\n8 key Enter\n9 end\n";
  RunResult r = run_kvr(dir.path(), script, {"--settings", (dir / "site.conf").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("site.conf"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("chmod 600"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("482913"), std::string::npos) << r.err;
  // Without the master code the change was refused: 1234 stays.
  EXPECT_EQ(cmos_password(dir.path()), 1234);
}

}  // namespace
}  // namespace kvr::test
