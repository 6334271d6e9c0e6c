// SPDX-License-Identifier: MIT

// Start-up in-process: the board's single writes and counter programming,
// and the fatal halt when the history store cannot be had.
#include <gtest/gtest.h>

#include "operator/instrument.h"
#include "platform/file_cmos.h"
#include "platform/virtual_clock.h"
#include "sim/emulated_pm515.h"
#include "support/run_kvr.h"

namespace kvr {
namespace {

struct StartUp : ::testing::Test {
  test::TempDir dir;
  VirtualClock clock{date_time(2024, 3, 15, 9, 5, 7)};
  sim::EmulatedPm515 board;
  std::string error;
  std::unique_ptr<Display> display = make_display("headless", error);
  std::unique_ptr<FileCmos> cmos = FileCmos::open(dir / "cmos.bin", &error);
  Instrument inst{Platform{clock, *display, board, *cmos, dir.path(), std::nullopt}};
};

TEST_F(StartUp, BoardIsWrittenAndItsCountersProgrammedInOrder) {
  ASSERT_FALSE(inst.start());
  EXPECT_EQ(board.offset1_writes(), std::vector<uint8_t>{0});
  EXPECT_EQ(board.offset5_writes(), std::vector<uint8_t>{1});
  // Counters loaded with 0 in mode 2: a pulse takes them to 65535.
  board.inject_pulses(0, 1);
  EXPECT_EQ(board.counter_value(0), 65535);
  EXPECT_EQ(board.counter_value(1), 0);
  EXPECT_EQ(inst.st.XXX9, 10);
  EXPECT_EQ(inst.history.HAND[5], 6);
}

TEST_F(StartUp, TooLittleMemoryForTheHistoryIsFatal) {
  inst.history._LargestXMS = 6 * HistoryStore::kBlockKb - 1;
  testing::internal::CaptureStderr();
  std::optional<int> status = inst.start();
  std::string out = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(status);
  EXPECT_NE(*status, 0);
  EXPECT_NE(out.find("NO XMS\n"), std::string::npos) << out;
  // The board's counters are programmed only after the history is in.
  EXPECT_TRUE(board.offset5_writes().empty());
}

}  // namespace
}  // namespace kvr
