// SPDX-License-Identifier: MIT

// The memory store: per-entry access, rejected accesses, block allocation,
// and the start-up load's progress window.
#include <filesystem>
#include <limits>

#include "history/load_progress.h"
#include "shared/gb2312.h"
#include "support/history/history_rig.h"

namespace kvr::test {
namespace {

namespace fs = std::filesystem;

// Exercises a history store that keeps six float fields and an added time per entry, and the
// progress display of its load. Store tests build a fresh HistoryRig, so nothing carries over
// between them, and normally call loaddisk(1) to obtain the blocks before reading or saving. Reads
// deliver through a pointer and report through _ErrorNo, so destinations are seeded with a value
// that a missing write would leave visible. The depth in rig.st.JS must be set before a load,
// since it decides how many records are read and how often progress_shown runs.
TEST(HistoryStore, SavedRecordIsInMemory) {
  HistoryRig rig;
  ASSERT_EQ(rig.store.loaddisk(1), 1);
  rig.set_record({4.5f, 0.25f, 33.0f, 98.7f, 1200.0f, 60.0f}, 2.5f);
  rig.store.savedata(777);
  EXPECT_EQ(rig.store._ErrorNo, 0);
  const float expected[6] = {4.5f, 0.25f, 33.0f, 98.7f, 1200.0f, 60.0f};
  for (int k = 0; k < 6; ++k) {
    float v = -1;
    rig.store.loaddata(k, 777, &v);
    EXPECT_EQ(rig.store._ErrorNo, 0);
    EXPECT_EQ(v, expected[k]) << "field " << k;
  }
  float stop = -1;
  rig.store.load_added_time(777, &stop);
  EXPECT_EQ(stop, 2.5f);
}

TEST(HistoryStore, UnwrittenEntriesAreZero) {
  HistoryRig rig;
  ASSERT_EQ(rig.store.loaddisk(1), 1);
  float v = -1, stop = -1;
  // 60159 is the last valid index: a 235 KB block holds 240640 bytes, or 60160 four-byte floats.
  rig.store.loaddata(1, 60159, &v);
  rig.store.load_added_time(60159, &stop);
  EXPECT_EQ(v, 0.0f);
  EXPECT_EQ(stop, 0.0f);
}

struct Rejected {
  int field;
  uint16_t index;
};

TEST(HistoryStore, AccessOutsideTheStoreLeavesTheDestinationAndSetsTheError) {
  HistoryRig rig;
  ASSERT_EQ(rig.store.loaddisk(1), 1);
  // The first two cases use a valid field with an index just past the end and the largest
  // uint16_t; the other three use a valid index with a field outside 0 to 5.
  const Rejected cases[] = {{0, 60160}, {5, 65535}, {6, 0}, {-1, 10}, {100, 60159}};
  for (const Rejected& c : cases) {
    float v = 42.0f;
    rig.store.loaddata(0, 0, &v);  // a good access first: the error number goes back to 0
    ASSERT_EQ(rig.store._ErrorNo, 0);
    // The good read overwrote v, so the sentinel is set again before the rejected one.
    v = 42.0f;
    rig.store.loaddata(c.field, c.index, &v);
    EXPECT_NE(rig.store._ErrorNo, 0) << "field " << c.field << " index " << c.index;
    EXPECT_EQ(v, 42.0f) << "field " << c.field << " index " << c.index;
  }
  float stop = 42.0f;
  rig.store.load_added_time(60160, &stop);
  EXPECT_NE(rig.store._ErrorNo, 0);
  EXPECT_EQ(stop, 42.0f);
}

TEST(HistoryStore, SaveBeyondTheStoreIsRejectedInMemory) {
  HistoryRig rig;
  ASSERT_EQ(rig.store.loaddisk(1), 1);
  rig.set_record({1, 2, 3, 4, 5, 6}, 7);
  rig.store.savedata(60160);
  EXPECT_NE(rig.store._ErrorNo, 0);
  // The last valid entry saves normally and puts the error number back to 0, so a rejected save
  // does not block later ones.
  rig.store.savedata(60159);
  EXPECT_EQ(rig.store._ErrorNo, 0);
}

TEST(HistoryStore, NothingCanBeReadBeforeTheBlocksExistOrAfterTheyAreFreed) {
  HistoryRig rig;
  float v = 42.0f;
  rig.store.loaddata(0, 0, &v);
  EXPECT_NE(rig.store._ErrorNo, 0);
  EXPECT_EQ(v, 42.0f);

  ASSERT_EQ(rig.store.loaddisk(1), 1);
  EXPECT_EQ(rig.store._LargestXMS, 0);
  rig.store.free_blocks();
  // Freeing returns all six blocks to the free count, and a handle of 0 marks a block as not held.
  EXPECT_EQ(rig.store._LargestXMS, 6 * HistoryStore::kBlockKb);
  for (int16_t h : rig.store.HAND) EXPECT_EQ(h, 0);
  rig.store.loaddata(3, 0, &v);
  EXPECT_NE(rig.store._ErrorNo, 0);
  EXPECT_EQ(v, 42.0f);
}

TEST(HistoryStore, SixBlocksNeed1410Kb) {
  {
    HistoryRig rig;
    rig.store._LargestXMS = 1410;
    EXPECT_EQ(rig.store.loaddisk(1), 1);
    for (int16_t h : rig.store.HAND) EXPECT_NE(h, 0);
    EXPECT_EQ(rig.store._LargestXMS, 0);
  }
  {
    HistoryRig rig;
    rig.store._LargestXMS = 1409;
    EXPECT_EQ(rig.store.loaddisk(1), 0);
    for (int k = 0; k < 5; ++k) EXPECT_NE(rig.store.HAND[k], 0) << k;
    EXPECT_EQ(rig.store.HAND[5], 0);
    // 1409 - 1175 leaves 234 KB, one short of the sixth block. The five blocks already taken stay
    // held after the refusal.
    EXPECT_EQ(rig.store._LargestXMS, 1409 - 5 * 235);
    // Refused before the file is touched.
    EXPECT_FALSE(fs::exists(rig.history_file()));
  }
}

TEST(HistoryStore, LoadWithoutAllocationUsesTheBlocksAlreadyHeld) {
  HistoryRig rig;
  ASSERT_EQ(rig.store.loaddisk(1), 1);
  rig.set_record({9, 9, 9, 9, 9, 9}, 9);
  rig.store.savedata(3);
  // A second load (1 m: records 0 … 9) reads the file into the same blocks.
  rig.st.JS = 100000;
  ASSERT_EQ(rig.store.loaddisk(0), 1);
  // Still 0 KB free, so the second load took no further blocks.
  EXPECT_EQ(rig.store._LargestXMS, 0);
  float v = 0;
  rig.store.loaddata(2, 3, &v);
  EXPECT_EQ(v, 9.0f);
}

TEST(LoadProgress, PercentOfTheHoleDepth) {
  EXPECT_EQ(load_percent_text(12345000, 0), "  0%");
  // JS counts 10000 per 0.1 m record, so 12345000 is 1234.5 records and record 1000 is at 81%.
  EXPECT_EQ(load_percent_text(12345000, 1000), " 81%");
  EXPECT_EQ(load_percent_text(20000000, 1000), " 50%");
  EXPECT_EQ(load_percent_text(600000000, 59000), " 98%");
  EXPECT_EQ(load_percent_text(600000000, 0), "  0%");
}

struct LoadCase {
  int32_t JS;
  std::vector<std::string> shown;
};

TEST(LoadProgress, PercentagesShownAtEveryThousandRecords) {
  // 9999 is less than one record, so nothing is shown. 20000000 gives 2000 records, with steps at
  // 0 and 1000 but none at 2000.
  const LoadCase cases[] = {
      {9999, {}},
      {12345000, {"  0%", " 81%"}},
      {20000000, {"  0%", " 50%"}},
      {600000000, {}},  // filled in below: 0, 1, 3, … 98
  };
  // Taken by value because the deepest case gets its 60 expected texts added here.
  for (LoadCase c : cases) {
    if (c.JS == 600000000)
      for (uint32_t j = 0; j < 60000; j += 1000) c.shown.push_back(load_percent_text(c.JS, j));
    HistoryRig rig;
    std::vector<std::string> shown;
    rig.store.progress_shown = [&](const std::string& t) { shown.push_back(t); };
    rig.st.JS = c.JS;
    ASSERT_EQ(rig.store.loaddisk(1), 1);
    EXPECT_EQ(shown, c.shown) << "JS " << c.JS;
  }
}

TEST(LoadProgress, WindowIsOnTheScreenDuringTheLoadAndGoneAfter) {
  HistoryRig rig;
  // A uniform colour under the window lets the final loop detect any pixel that was not restored.
  rig.screen.pixels.fill(3);
  rig.st.JS = 12345000;
  int checked = 0;
  const long frames_before = rig.display->frames_presented();
  rig.store.progress_shown = [&](const std::string&) {
    ++checked;
    // The first percentage is presented before the files are read, so the
    // operator sees the window while a slow disk reads.
    if (checked == 1) {
      EXPECT_EQ(rig.display->frames_presented(), frames_before + 1);
      EXPECT_FALSE(rig.screen.dirty);
    }
    // The frame of the box and its white face.
    EXPECT_EQ(rig.screen.at(240, 200), rig.kit._BoxLineColor);
    EXPECT_EQ(rig.screen.at(242, 240), rig.kit._Background);
    // The title bar, with title glyphs in the title colour on it.
    EXPECT_EQ(rig.screen.at(245, 205), rig.kit._TitleBk);
    int title_pixels = 0;
    for (int y = 208; y < 224; ++y)
      for (int x = 244; x < 396; ++x) title_pixels += rig.screen.at(x, y) == rig.kit._TitleColor;
    EXPECT_GT(title_pixels, 50);
    // The percentage: black glyphs on white at column 37, row 226.
    int black = 0, white = 0;
    // The area is 32 by 16 pixels, room for four 8-pixel characters such as "  0%"; x 296 is
    // column 37 times 8.
    for (int y = 226; y < 242; ++y)
      for (int x = 296; x < 328; ++x) {
        black += rig.screen.at(x, y) == 0;
        white += rig.screen.at(x, y) == 15;
      }
    EXPECT_GT(black, 20);
    EXPECT_GT(white, 200);
  };
  ASSERT_EQ(rig.store.loaddisk(1), 1);
  // Records 0 and 1000 of 1234 each report once. Without this count, a callback that never ran
  // would let its checks pass unnoticed.
  EXPECT_EQ(checked, 2);
  for (int y = 200; y < 250; ++y)
    for (int x = 240; x < 400; ++x) ASSERT_EQ(rig.screen.at(x, y), 3) << x << "," << y;
}

}  // namespace
}  // namespace kvr::test
