// SPDX-License-Identifier: MIT

// Input that passes through the dialogs, seen from outside the kvr program:
// a click a question box has used is gone once the box closes, and the
// password windows never show what is typed into them.
#include <gtest/gtest.h>

#include <string>

#include "support/png_reader.h"
#include "support/run_kvr.h"
#include "support/screen_probe.h"

namespace kvr::test {
namespace {

TEST(DialogInput, ClickUsedByTheQuestionBoxIsNotTakenForALaterEnter) {
  TempDir dir;
  // The catalytic reading at the top of its range (code 0): the question
  // "切换到热导传感器吗？" opens. A click on "通道检查" (code 13) answers it;
  // the Enter typed afterwards, before the next tick, chooses the
  // highlighted button, "鸣音开关".
  const std::string script =
      "0.5 adc 1 0\n2 dump asked.json\n3 click " + button_centre(13) + "\n3.4 key Enter\n6 dump after.json\n7 end\n";
  RunResult r = run_kvr(dir.path(), script);
  ASSERT_EQ(r.status, 0) << r.err;
  const auto asked = read_json(dir / "asked.json"), after = read_json(dir / "after.json");
  ASSERT_GT(asked["YYY"][5].get<float>(), 4.8f);
  EXPECT_EQ(after["XXX"][19].get<float>(), 1.0f) << "the click answered the question yes";
  EXPECT_EQ(after["ZT"].get<int>() & 0x10, 0x10) << "Enter toggled the beeper";
  EXPECT_EQ(after["DELAYTIME"].get<int>(), 100) << "the channel check is not open";
}

// The entry field of the password windows (column 33, y 227, six
// characters of 8 × 16 pixels) is the same picture for two entries of the
// same length: each typed character is one mark, whatever its digit.
bool same_field(const IndexedPng& a, const IndexedPng& b) {
  if (a.pixels.empty() || b.pixels.empty()) return false;
  for (int y = 227; y < 243; ++y)
    for (int x = 264; x < 312; ++x)
      if (a.at(x, y) != b.at(x, y)) return false;
  return true;
}

int field_ink(const IndexedPng& img) {
  int n = 0;
  for (int y = 227; y < 243 && !img.pixels.empty(); ++y)
    for (int x = 264; x < 312; ++x) n += img.at(x, y) == 1;
  return n;
}

std::string backspaces(double t, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += std::to_string(t) + " key Backspace\n";
  return s;
}

TEST(DialogInput, PasswordWindowsShowOneMarkPerTypedCharacter) {
  TempDir dir;
  const std::string script =
      // "请设置新口令": 111111 and 11111 typed, 111111 confirmed in the
      // field and declined; then 482913 typed, confirmed and stored.
      "1 key 6\n2 type 111111\n3 screenshot new_ones.png\n3.5 key Backspace\n4 screenshot new_five.png\n"
      "4.5 type 1\n4.6 key Enter\n5 screenshot new_ones_done.png\n5.5 key Esc\n"
      "6 key 6\n7 type 482913\n8 screenshot new_secret.png\n8.5 key Enter\n9 screenshot new_secret_done.png\n"
      "9.5 key Enter\n"
      // "请输入原口令": the secret, then 111111; left with Esc twice.
      "10 key 6\n11 type 482913\n12 screenshot old_secret.png\n" +
      backspaces(12.5, 6) +
      "13 type 111111\n14 screenshot old_ones.png\n14.5 key Esc\n14.6 key Esc\n"
      // "请输入口令" before clearing the data: the same, then Esc twice.
      "15 key 8\n16 type 482913\n17 screenshot check_secret.png\n" +
      backspaces(17.5, 6) + "18 type 111111\n19 screenshot check_ones.png\n19.5 key Esc\n19.6 key Esc\n20 end\n";
  RunResult r = run_kvr(dir.path(), script);
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<uint8_t> cmos = read_bytes(dir / "cmos.bin");
  ASSERT_GE(cmos.size(), 124u);
  EXPECT_EQ(uint32_t{cmos[120]} | uint32_t{cmos[121]} << 8 | uint32_t{cmos[122]} << 16 | uint32_t{cmos[123]} << 24,
            482913u)
      << "the value typed is the value stored";

  const auto png = [&](const char* name) { return read_png(dir / name); };
  const IndexedPng new_ones = png("new_ones.png"), new_five = png("new_five.png");
  EXPECT_GT(field_ink(new_ones), 20);
  EXPECT_FALSE(same_field(new_ones, new_five)) << "one mark per character";
  EXPECT_TRUE(same_field(png("new_secret.png"), new_ones)) << "new password shown";
  EXPECT_TRUE(same_field(png("new_secret_done.png"), png("new_ones_done.png"))) << "confirmed entry shown";
  EXPECT_TRUE(same_field(png("old_secret.png"), png("old_ones.png"))) << "old password shown";
  EXPECT_TRUE(same_field(png("check_secret.png"), png("check_ones.png"))) << "password shown";
}

}  // namespace
}  // namespace kvr::test
