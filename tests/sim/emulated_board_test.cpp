// SPDX-License-Identifier: MIT

// The emulated PM515 at register level, on its own and under the driver.
#include <gtest/gtest.h>

#include "acquisition/pm515.h"
#include "sim/emulated_pm515.h"
#include "sim/pit_counter.h"

namespace kvr::sim {
namespace {

// Drives the emulated board both by raw port reads and writes and through the Pm515 driver, and
// compares the two views. Inputs are staged with calls such as hold_adc, set_din and
// inject_pulses, then read back at offsets from kBase. An analog reading takes three steps in
// order: write the channel to offset 0, read offset 0 to start, then poll bit 0 of offset 1 until
// it clears. A counter needs its control word and then its count before pulses move it.
constexpr uint16_t kBase = 0x100;

// Programs counter c in mode 2 with count 0, as start-up does.
void start_counter(Pm515& driver, int16_t c) {
  driver.pm515setc(kBase, c, 2);
  driver.pm515writec(kBase, c, 0);
}

// Takes two successive reads of the data port as low byte, then high byte, so the counter must be
// in low/high access with no half-read value pending. It sends no latch command itself; if one was
// sent before, these two reads return the latched count.
uint16_t read_unlatched(EmulatedPm515& board, int c) {
  const uint16_t port = static_cast<uint16_t>(kBase + 8 + c);
  const uint8_t low = board.inb(port);
  const uint8_t high = board.inb(port);
  return static_cast<uint16_t>(high << 8 | low);
}

TEST(EmulatedBoard, IdleBoardReadsTheRestingCodes) {
  EmulatedPm515 board;
  Pm515 driver(board);
  for (uint16_t ch = 0; ch < 16; ++ch) {
    const uint16_t expected = ch == 5 ? 3640 : ch == 6 ? 3260 : ch == 7 ? 3560 : 2048;
    EXPECT_EQ(driver.pm515readad(kBase, ch, 1000), expected) << "channel " << ch;
  }
  EXPECT_EQ(driver.pm515iw(kBase), 0);
  for (int16_t c = 0; c < 3; ++c) start_counter(driver, c);
  // The driver's counter reads lag one call behind, so a single round could hide a wrong value
  // that later rounds would show.
  for (int i = 0; i < 3; ++i) {
    for (int16_t c = 0; c < 3; ++c) EXPECT_EQ(driver.pm515readc(kBase, c), 0);
  }
}

TEST(EmulatedBoard, ConversionIsBusyForAFewPollsAndLatchesAtTheEnd) {
  EmulatedPm515 board;
  board.hold_adc(3, 1234);
  board.outb(kBase + 0, 3);
  (void)board.inb(kBase + 0);
  // Each pass reads the result word before the status byte, so the word is checked while the
  // conversion still runs. The busy bit must stay set for exactly kConversionPolls status reads.
  for (int i = 0; i < EmulatedPm515::kConversionPolls; ++i) {
    EXPECT_EQ(board.inw(kBase + 2) & 0x0FFF, 0) << "result must not appear before the conversion ends";
    EXPECT_EQ(board.inb(kBase + 1) & 1, 1);
  }
  EXPECT_EQ(board.inb(kBase + 1) & 1, 0);
  EXPECT_EQ(board.inw(kBase + 2), 0x3000 | 1234);  // channel number in the upper nibble
  // The word is 0x34D2, so the byte reads give 0xD2 here and 0x34 at the next offset.
  EXPECT_EQ(board.inb(kBase + 2), 1234 & 0xFF);
  EXPECT_EQ(board.inb(kBase + 3), (0x3000 | 1234) >> 8);
  EXPECT_EQ(board.conversions(), 1u);
}

TEST(EmulatedBoard, InputIsSampledWhenTheConversionStarts) {
  EmulatedPm515 board;
  board.outb(kBase, 1);
  // The code is set after the channel was selected and is still the one converted, so the sample
  // is taken by the read of offset 0, not by the channel write.
  board.set_model_code(1, 100);
  (void)board.inb(kBase);
  board.set_model_code(1, 200);
  while (board.inb(kBase + 1) & 1) {
  }
  EXPECT_EQ(board.inw(kBase + 2) & 0x0FFF, 100);
}

TEST(EmulatedBoard, HeldChannelOverridesTheModelUntilReleased) {
  EmulatedPm515 board;
  Pm515 driver(board);
  board.set_model_code(0, 1500);
  board.hold_adc(0, 4095);
  // The model's code is kept while the channel is held: 1600 stays hidden behind 4095 and appears
  // on release without being set again.
  board.set_model_code(0, 1600);
  EXPECT_EQ(driver.pm515readad(kBase, 0, 10), 4095);
  board.release_adc(0);
  EXPECT_EQ(driver.pm515readad(kBase, 0, 10), 1600);
  board.hold_adc(2, 60000);  // clipped to the converter's range
  EXPECT_EQ(driver.pm515readad(kBase, 2, 10), 4095);
}

TEST(EmulatedBoard, UnconnectedPortsAndOffsetsFloat) {
  EmulatedPm515 board;
  board.hold_adc(0, 77);
  // 0x0FF lies just below the board and 0x10C just above its last offset, 11, so both edges of the
  // address range are covered.
  for (uint16_t port : {uint16_t{0x0FF}, uint16_t{0x10C}, uint16_t{0x378}, uint16_t{0x000}}) {
    EXPECT_EQ(board.inb(port), 0xFF) << std::hex << port;
    EXPECT_EQ(board.inw(port), 0xFFFF) << std::hex << port;
    board.outb(port, 0x12);
    board.outw(port, 0x1234);
  }
  for (uint16_t off : {4, 5, 11}) EXPECT_EQ(board.inb(kBase + off), 0xFF) << off;
  for (uint16_t off : {0, 1, 4, 8, 11}) EXPECT_EQ(board.inw(kBase + off), 0xFFFF) << off;
  EXPECT_EQ(board.output_word(), 0);
  // The word read at offset 0 above must not start a conversion; the byte read does that.
  EXPECT_EQ(board.conversions(), 0u);
  EXPECT_TRUE(board.offset1_writes().empty());
}

TEST(EmulatedBoard, RecordsTheSingleWritesToOffsetsOneAndFive) {
  EmulatedPm515 board;
  board.outb(kBase + 1, 0);
  board.outb(kBase + 5, 1);
  EXPECT_EQ(board.offset1_writes(), std::vector<uint8_t>{0});
  EXPECT_EQ(board.offset5_writes(), std::vector<uint8_t>{1});
}

TEST(EmulatedBoard, DigitalWordsThroughTheDriver) {
  EmulatedPm515 board;
  Pm515 driver(board);
  driver.pm515obit(kBase, 0, 1);
  driver.pm515obit(kBase, 2, 1);
  EXPECT_EQ(board.output_word(), 0x0005);
  driver.pm515ow(kBase, 0xFF00);
  EXPECT_EQ(board.output_word(), 0xFF00);
  driver.pm515obit(kBase, 2, 0);
  // pm515obit works from the bits it set itself, not from the word pm515ow wrote. Those bits were
  // 0x0005, and clearing bit 2 leaves 0x0001, so the 0xFF00 is gone from the outputs.
  EXPECT_EQ(board.output_word(), 0x0001);
  board.set_din(3, true);
  board.set_din(15, true);
  board.set_din(16, true);  // no such input
  // Bits 3 and 15 give 0x0008 + 0x8000.
  EXPECT_EQ(driver.pm515iw(kBase), 0x8008);
  EXPECT_EQ(driver.pm515ibit(kBase, 3), 1);
  EXPECT_EQ(driver.pm515ibit(kBase, 4), 0);
  board.set_din(3, false);
  EXPECT_EQ(board.din_word(), 0x8000);
}

TEST(EmulatedCounter, Mode2CountsDownOnePerPulseAndWrapsFromZero) {
  EmulatedPm515 board;
  Pm515 driver(board);
  start_counter(driver, 0);
  EXPECT_EQ(driver.ini[0], 0);
  board.inject_pulses(0, 1);
  EXPECT_EQ(read_unlatched(board, 0), 65535);
  // A loaded count of 0 stands for 65536 steps: one pulse gives 65535, 65534 more give 1, and the
  // next gives 0.
  board.inject_pulses(0, 65534);
  EXPECT_EQ(read_unlatched(board, 0), 1);
  board.inject_pulses(0, 1);
  EXPECT_EQ(read_unlatched(board, 0), 0);
  board.inject_pulses(0, 3);
  EXPECT_EQ(read_unlatched(board, 0), 65533);
  board.inject_pulses(0, 0);
  board.inject_pulses(0, -5);  // a counter cannot count back
  EXPECT_EQ(board.counter_value(0), 65533);
  EXPECT_EQ(board.counter_value(1), 0) << "the other counters stay where they are";
}

TEST(EmulatedCounter, Mode2ReloadsANonZeroInitialCount) {
  PitCounter c;
  c.write_control(0x34);  // low/high, mode 2, binary
  c.write_data(5);
  c.write_data(0);
  EXPECT_EQ(c.count(), 5);
  c.pulse(4);
  EXPECT_EQ(c.count(), 1);
  c.pulse(1);
  EXPECT_EQ(c.count(), 5);  // reload, never 0
  // The cycle is 5, 4, 3, 2, 1, so 1000003 whole rounds end at 5 again and the last two pulses
  // leave 3.
  c.pulse(5 * 1000003 + 2);
  EXPECT_EQ(c.count(), 3);
}

TEST(EmulatedCounter, UnprogrammedOrOtherModesDoNotCount) {
  EmulatedPm515 board;
  board.inject_pulses(1, 10);
  EXPECT_EQ(board.counter_value(1), 0) << "no control word yet";
  Pm515 driver(board);
  // Rewriting the control word alone must not start the counting; the count has to follow it.
  driver.pm515setc(kBase, 1, 2);
  board.inject_pulses(1, 10);
  EXPECT_EQ(board.counter_value(1), 0) << "control word written but no count loaded";
  driver.pm515writec(kBase, 1, 0);
  driver.pm515setc(kBase, 1, 0);  // mode 0: not emulated, the counter holds
  driver.pm515writec(kBase, 1, 100);
  board.inject_pulses(1, 10);
  EXPECT_EQ(board.counter_value(1), 100);
}

TEST(EmulatedCounter, ByteAccessModesAndTheLatchCommand) {
  EmulatedPm515 board;
  const uint16_t data = kBase + 9;
  const uint16_t control = kBase + 11;
  board.outb(control, 0x74);  // counter 1, low then high, mode 2
  board.outb(data, 0x34);
  board.outb(data, 0x12);
  EXPECT_EQ(board.counter_value(1), 0x1234);
  board.outb(control, 0x40);  // latch counter 1
  // The 52 pulses take the running count from 0x1234 to 0x1200 behind the latch, which the second
  // pair of reads then shows.
  board.inject_pulses(1, 0x34);
  EXPECT_EQ(read_unlatched(board, 1), 0x1234) << "latched value until both bytes are read";
  EXPECT_EQ(read_unlatched(board, 1), 0x1200);
  board.outb(control, 0x64);  // high byte only
  board.outb(data, 0x0A);
  EXPECT_EQ(board.counter_value(1), 0x0A00);
  // With one-byte access a single read is complete, and it returns the byte that was written, here
  // the high one.
  EXPECT_EQ(board.inb(data), 0x0A);
  board.outb(control, 0x54);  // low byte only
  board.outb(data, 0x99);
  EXPECT_EQ(board.inb(data), 0x99);
  // A second read gives the low byte again, because this mode does not alternate between bytes.
  EXPECT_EQ(board.inb(data), 0x99);
}

TEST(EmulatedCounter, DriverSeesPulsesAfterStartUpSuppression) {
  EmulatedPm515 board;
  Pm515 driver(board);
  start_counter(driver, 0);
  EXPECT_EQ(driver.pm515readc(kBase, 0), 0);
  board.inject_pulses(0, 10);
  EXPECT_EQ(driver.pm515readc(kBase, 0), 0);  // one call behind
  EXPECT_EQ(driver.pm515readc(kBase, 0), 65526);
  // From 65526, the first 65526 pulses reach 0 and the other four wrap to 65532. The next driver
  // read still returns the old count, so a caller needs two reads to see the present one.
  board.inject_pulses(0, 65526 + 4);  // through zero
  EXPECT_EQ(driver.pm515readc(kBase, 0), 65526);
  EXPECT_EQ(driver.pm515readc(kBase, 0), 65532);
}

}  // namespace
}  // namespace kvr::sim
