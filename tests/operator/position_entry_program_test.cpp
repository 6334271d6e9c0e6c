// SPDX-License-Identifier: MIT

// Position entries that cannot be taken, through the kvr program on the rig
// of the demo set-up, drilling on bottom at 1500 m: a hook height whose
// reference (bit position plus hook height) does not fit its 32-bit count,
// and a hole depth or bit position outside 0 … 6000 m, typed into either
// editor, are refused with a box naming the value and why, and nothing of
// the positions, the CMOS bytes or the history changes.
#include <gtest/gtest.h>

#include "shared/gb2312.h"
#include "shared/le_bytes.h"
#include "support/kit_fixture.h"
#include "support/run_kvr.h"
#include "support/screen_probe.h"

namespace kvr::test {
namespace {

struct RefusedEntry {
  const char* editor;  // the key that opens it: '0' common settings, Backspace system parameters
  const char* button;  // the value's button
  const char* typed;
  const char* title;  // the box's two lines
  const char* prompt;
};

constexpr const char* kRange = "只能为0至6000米";
constexpr const char* kCounts = "超出计数范围";

const RefusedEntry kRefused[] = {
    {"0", "E", "-25000", "大钩高度错误", kCounts},          // common settings: hook height
    {"0", "C", "6000.01", "钻头位置错误", kRange},          // bit position
    {"0", "C", "-0.5", "钻头位置错误", kRange},             //
    {"0", "D", "-99999", "钻头位置错误", kRange},           // height above bottom: the bit 101499 m deep
    {"0", "D", "1500.1", "钻头位置错误", kRange},           // the bit above the surface
    {"Backspace", "W", "999999", "钻头位置错误", kRange},   // system parameters: bit position
    {"Backspace", "W", "-99999", "钻头位置错误", kRange},   //
    {"Backspace", "U", "6001", "井深错误", kRange},         // hole depth
    {"Backspace", "U", "-1", "井深错误", kRange},           //
    {"Backspace", "[", "-25000", "大钩高度错误", kCounts},  // hook height
    {"Backspace", "[", "999999", "大钩高度错误", kCounts},  //
};

// The question box at column 10, y 100, 20 columns wide, as the kit draws
// it for these two lines, above its answers.
bool box_shows(const IndexedPng& img, const char* title, const char* prompt) {
  KitFixture ref;
  ref.kit._Background = 15;
  ref.kit.message_box(10, 100, 20, 100, gb(title), gb(prompt));
  return !img.pixels.empty() && [&] {
    for (int y = 100; y < 160; ++y)
      for (int x = 80; x < 240; ++x)
        if (img.at(x, y) != ref.screen.at(x, y)) return false;
    return true;
  }();
}

TEST(PositionEntryProgram, EntriesBeyondTheirUnitsAreRefusedWithABoxAndChangeNothing) {
  for (const RefusedEntry& c : kRefused) {
    SCOPED_TRACE(std::string(c.editor) + " " + c.button + " " + c.typed);
    TempDir dir;
    ASSERT_EQ(run_program(dir.path(), KVR_BINARY, {"--write-demo-setup"}).status, 0);
    const std::vector<uint8_t> history = read_bytes(dir / "hsdata.dat");
    const std::string script = std::string("1 dump before.json\n1 key ") + c.editor + "\n2 key " + c.button +
                               "\n2.5 type " + c.typed +
                               "\n3 key Enter\n3.5 key Enter\n4 screenshot refused.png\n4.5 key Enter\n"
                               "5 dump open.json\n5.5 key 5\n7 dump after.json\n7.5 end\n";
    // No rig: nothing but the entry could move a position.
    const RunResult r = run_kvr(dir.path(), script, {"--rig", "none"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(box_shows(read_png(dir / "refused.png"), c.title, c.prompt));
    const auto before = read_json(dir / "before.json");
    for (const char* file : {"open.json", "after.json"}) {
      const auto d = read_json(dir / file);
      for (const char* k : {"JS", "ZTWZ", "ZWGG", "HHH", "LSTHHH"}) EXPECT_EQ(d[k], before[k]) << file << " " << k;
      for (int i : {0, 2, 6}) EXPECT_EQ(d["YYY"][i], before["YYY"][i]) << file << " YYY " << i;
    }
    // The CMOS positions and the history as the entry found them: no
    // record at the 6000 m limit, none rewritten.
    const std::vector<uint8_t> cmos = read_bytes(dir / "cmos.bin");
    ASSERT_EQ(cmos.size(), 128u);
    EXPECT_EQ(le::get_i32(&cmos[107]), before["HHH"].get<int32_t>());
    EXPECT_EQ(le::get_i32(&cmos[111]), before["ZTWZ"].get<int32_t>());
    EXPECT_EQ(le::get_i32(&cmos[115]), before["JS"].get<int32_t>());
    EXPECT_EQ(read_bytes(dir / "hsdata.dat"), history);
  }
}

}  // namespace
}  // namespace kvr::test
