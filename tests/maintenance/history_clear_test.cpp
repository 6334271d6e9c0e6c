// SPDX-License-Identifier: MIT

// Clearing the history from outside: the files and CMOS bytes it leaves,
// the halt that follows (checked through screenshots and dumps taken while
// keys, clicks and board signals arrive), and the next start.
#include "support/maintenance_rig.h"

namespace kvr::test {
namespace {

const std::string kAskTitle = "历史数据清除", kAskText = "本功能耗时至少半分钟，  清除否？";

struct Clear : ::testing::Test {
  Clear() {
    // A calibrated drawworks, so that the hook counter is restored as stored.
    std::vector<uint8_t> table(144);
    for (int i = 0; i < 36; ++i) le::put_i32(table.data() + 4 * i, 1000 * i);
    write_bytes(dir / "JCBM.dat", table);
    write_history(dir.path());
    write_cmos(dir.path(), 12345000, 4321, 0x02);  // 123.45 m, hook counter 4321, hook loaded
  }
  RunResult run(const std::string& script) {
    RunResult r = run_kvr(dir.path(), script);
    EXPECT_EQ(r.status, 0) << r.err;
    return r;
  }
  TempDir dir;
};

nlohmann::json without_passes(nlohmann::json j) {
  j.erase("passes");
  return j;
}

TEST_F(Clear, EmptiesTheHistoryZeroesThePositionsAndHaltsUntilTheNextStart) {
  run("1 key 8\n1.5 screenshot asked.png\n2 key Enter\n2.5 screenshot done.png\n3 key Enter\n"
      "4 screenshot halted1.png\n4 dump halted1.json\n"
      // Keys, clicks and board signals while halted change nothing.
      "5 key 4\n5.2 click " +
      button_centre(1) +
      "\n5.4 key 2\n5.6 adc 0 100\n5.8 pulses 0 5000\n6 press 320 240 right\n"
      "9 screenshot halted2.png\n9 dump halted2.json\n10 end\n");
  EXPECT_TRUE(shows_ask(dir / "asked.png", kAskTitle, kAskText));
  EXPECT_TRUE(shows_ask(dir / "done.png", "数据清除完成", "请重新开机"));

  const IndexedPng halted1 = read_png(dir / "halted1.png");
  EXPECT_EQ(pixels_of(halted1, kTimeBox), time_box_picture("请重开机"));
  EXPECT_EQ(halted1.pixels, read_png(dir / "halted2.png").pixels) << "nothing is drawn any more: no clock, no figures";
  const nlohmann::json h1 = read_json(dir / "halted1.json");
  EXPECT_EQ(without_passes(h1), without_passes(read_json(dir / "halted2.json")));
  for (const char* name : {"JS", "ZTWZ", "HHH", "LSTHHH", "ZWGG"}) EXPECT_EQ(h1[name], 0) << name;
  EXPECT_EQ(h1["YYY"][1], 0.0) << "lag depth";
  EXPECT_EQ(h1["KZJS"], 0.0);
  EXPECT_EQ(h1["iovalue"].get<int>() & 4, 0) << "the beeper is quiet";

  EXPECT_EQ(read_bytes(dir / "hsdata.dat"), std::vector<uint8_t>(1440000, 0));
  EXPECT_EQ(read_bytes(dir / "hsstop.dat"), std::vector<uint8_t>(240000, 0));
  for (int address : {107, 111, 115}) EXPECT_EQ(cmos_value(dir.path(), address), 0) << address;

  // The restart: nothing to load, every position at 0.
  run("1 dump restarted.json\n1 end\n");
  const nlohmann::json r = read_json(dir / "restarted.json");
  EXPECT_EQ(r["YYY"][0], 0.0) << "hole depth";
  EXPECT_EQ(r["YYY"][2], 0.0) << "bit position";
  EXPECT_EQ(r["HHH"], 0);
  EXPECT_EQ(read_bytes(dir / "hsdata.dat"), std::vector<uint8_t>(1440000, 0));
}

TEST_F(Clear, AnsweredNoOrRefusedByThePasswordItChangesNothing) {
  const std::vector<uint8_t> history = read_bytes(dir / "hsdata.dat");
  // No to the question, then password 1234 set and a wrong one typed.
  run("1 key 8\n2 key Esc\n3 key 6\n3.5 type 1234\n4 key Enter\n4.5 key Enter\n"
      "5 key 8\n5.5 type 99\n6 key Enter\n6.5 key Enter\n7 screenshot after.png\n7 key 4\n8 dump d.json\n9 end\n");
  EXPECT_FALSE(shows_ask(dir / "after.png", kAskTitle, kAskText));
  const nlohmann::json d = read_json(dir / "d.json");
  EXPECT_EQ(d["JS"], 12345000);
  EXPECT_EQ(d["ZT"].get<int>() & 0x10, 0x10) << "the instrument runs on";
  EXPECT_EQ(read_bytes(dir / "hsdata.dat"), history);
}

TEST_F(Clear, WithThePasswordTypedItAsksAndClears) {
  run("1 key 6\n1.5 type 1234\n2 key Enter\n2.5 key Enter\n"
      "3 key 8\n3.5 type 1234\n4 key Enter\n4.5 key Enter\n5 screenshot asked.png\n5.5 key Enter\n6 key Enter\n"
      "7 dump d.json\n8 end\n");
  EXPECT_TRUE(shows_ask(dir / "asked.png", kAskTitle, kAskText));
  EXPECT_EQ(read_json(dir / "d.json")["JS"], 0);
  EXPECT_EQ(read_bytes(dir / "hsdata.dat"), std::vector<uint8_t>(1440000, 0));
}

TEST_F(Clear, WhenTheEmptyFilesCannotBeWrittenNothingIsChangedAndTheOperatorIsTold) {
  // A directory where the new history file would be written first.
  std::filesystem::create_directory(dir / "hsstop.dat.new");
  const std::vector<uint8_t> history = read_bytes(dir / "hsdata.dat");
  run("1 key 8\n2 key Enter\n3 screenshot failed.png\n4 key Enter\n5 key 4\n6 dump d.json\n7 end\n");
  EXPECT_TRUE(shows_ask(dir / "failed.png", "数据清除失败", "历史数据未改动"));
  const nlohmann::json d = read_json(dir / "d.json");
  EXPECT_EQ(d["JS"], 12345000);
  EXPECT_EQ(d["HHH"], 4321);
  EXPECT_EQ(d["ZT"].get<int>() & 0x10, 0x10) << "not halted: the instrument runs on";
  EXPECT_EQ(read_bytes(dir / "hsdata.dat"), history);
  EXPECT_FALSE(std::filesystem::exists(dir / "hsdata.dat.new")) << "no side file is left behind";
  EXPECT_EQ(cmos_value(dir.path(), 115), 12345000);
}

}  // namespace
}  // namespace kvr::test
