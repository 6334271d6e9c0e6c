// SPDX-License-Identifier: MIT

// The board driver against a scripted port fake: exact port sequences,
// the bounded busy wait, counter correction and suppression, output bits.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "acquisition/pm515.h"
#include "support/acquisition/fake_ports.h"

namespace kvr {
namespace {

using test::FakePorts;
using test::PortAccess;

constexpr uint16_t kBase = 0x100;

TEST(Pm515ReadAd, SelectsSettlesStartsPollsAndMasksTheResult) {
  FakePorts ports;
  ports.queued[0x101] = {1, 1, 0};  // busy for two polls
  ports.constant[0x102] = 0xA7FF;   // upper nibble is noise
  Pm515 board(ports);
  EXPECT_EQ(board.pm515readad(kBase, 7, 1000), 0x7FF);
  // The ports' settling pause lies between the channel's selection and the
  // start of the conversion, with the caller's count.
  const std::vector<PortAccess> expected = {
      {PortAccess::kOutb, 0x100, 7},     {PortAccess::kSettle, 0, 1000}, {PortAccess::kInb, 0x100, 0},
      {PortAccess::kInb, 0x101, 1},      {PortAccess::kInb, 0x101, 1},   {PortAccess::kInb, 0x101, 0},
      {PortAccess::kInw, 0x102, 0xA7FF},
  };
  EXPECT_EQ(ports.log, expected);
}

TEST(Pm515ReadAd, BusyThatNeverClearsEndsAfter10000Polls) {
  FakePorts ports;
  ports.constant[0x101] = 0xFF;  // busy bit stuck
  ports.constant[0x102] = 0xF123;
  Pm515 board(ports);
  EXPECT_EQ(board.pm515readad(kBase, 3, 1000), 0x123);
  EXPECT_EQ(ports.count(PortAccess::kInb, 0x101), 10000u);
  EXPECT_EQ(ports.count(PortAccess::kInw, 0x102), 1u);
}

TEST(Pm515ReadAd, OnlyBitZeroOfTheStatusMeansBusy) {
  FakePorts ports;
  ports.constant[0x101] = 0xFE;
  ports.constant[0x102] = 42;
  Pm515 board(ports);
  EXPECT_EQ(board.pm515readad(kBase, 0, 0), 42);
  EXPECT_EQ(ports.count(PortAccess::kInb, 0x101), 1u);
}

TEST(Pm515SetC, ControlWordCarriesCounterAccessAndMode) {
  FakePorts ports;
  Pm515 board(ports);
  EXPECT_EQ(board.pm515setc(kBase, 0, 2), 2);
  EXPECT_EQ(board.pm515setc(kBase, 1, 2), 2);
  EXPECT_EQ(board.pm515setc(kBase, 2, 2), 2);
  EXPECT_EQ(board.pm515setc(kBase, 4, 0), 0);  // counter number modulo 3
  const std::vector<PortAccess> expected = {
      {PortAccess::kOutb, 0x10B, 0x34},
      {PortAccess::kOutb, 0x10B, 0x74},
      {PortAccess::kOutb, 0x10B, 0xB4},
      {PortAccess::kOutb, 0x10B, 0x70},
  };
  EXPECT_EQ(ports.log, expected);
}

TEST(Pm515WriteC, LoadsLowThenHighAndKeepsTheReadBack) {
  FakePorts ports;
  ports.queued[0x109] = {0x34, 0x12};
  Pm515 board(ports);
  EXPECT_EQ(board.pm515writec(kBase, 1, 0x0001ABCD), 0);
  EXPECT_EQ(board.ini[1], 0x1234);
  const std::vector<PortAccess> expected = {
      {PortAccess::kOutb, 0x109, 0xCD},
      {PortAccess::kOutb, 0x109, 0xAB},
      {PortAccess::kInb, 0x109, 0x34},
      {PortAccess::kInb, 0x109, 0x12},
  };
  EXPECT_EQ(ports.log, expected);
}

// Raw counter readings, one per call, and what each call returns. The
// counter was loaded with a read-back of `ini`.
struct CounterCase {
  const char* name;
  uint16_t ini;
  std::vector<uint16_t> raw;
  std::vector<int32_t> returned;
};

void PrintTo(const CounterCase& c, std::ostream* os) { *os << c.name; }

class Pm515ReadC : public ::testing::TestWithParam<CounterCase> {};

TEST_P(Pm515ReadC, ReturnsTheCorrectedReadingOneCallBehind) {
  const CounterCase& c = GetParam();
  FakePorts ports;
  for (uint16_t r : c.raw) {
    ports.queued[0x108].push_back(r & 0xFF);
    ports.queued[0x108].push_back(r >> 8);
  }
  Pm515 board(ports);
  board.ini[0] = c.ini;
  std::vector<int32_t> got;
  for (size_t i = 0; i < c.raw.size(); ++i) got.push_back(board.pm515readc(kBase, 0));
  EXPECT_EQ(got, c.returned);
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, Pm515ReadC,
    ::testing::Values(
        // The first call returns 0, the next the first reading.
        CounterCase{"first_call_zero", 0, {500, 480, 470}, {0, 500, 480}},
        // A first reading above 0 followed by 0 is returned as 0.
        CounterCase{"first_then_zero", 0, {500, 0}, {0, 0}},
        // A counter that never leaves its read-back reports 0 for ever.
        CounterCase{"never_moves", 65535, {65535, 65535, 65535, 65535}, {0, 0, 0, 0}},
        // Suppression ends at the first differing reading and stays ended:
        // a later reading equal to the read-back is taken as it is.
        CounterCase{"suppression_ends", 65535, {65535, 65530, 65535, 65520, 65510}, {0, 0, 65530, 65530, 65520}},
        // 100, 400, 90: the 400 is replaced by 100.
        CounterCase{"spike_up", 0, {100, 400, 90, 80}, {0, 100, 100, 90}},
        // 100, 20, 90: the 20 is replaced by 100.
        CounterCase{"spike_down", 0, {100, 20, 90, 80}, {0, 100, 100, 90}},
        // 3, 1, 65534: a wrap between the oldest and the newest, no change.
        CounterCase{"wrap", 0, {3, 1, 65534, 65530}, {0, 3, 1, 65534}}),
    [](const ::testing::TestParamInfo<CounterCase>& info) { return std::string(info.param.name); });

TEST(Pm515ReadC, CountersKeepSeparateHistories) {
  FakePorts ports;
  ports.queued[0x108] = {10, 0, 9, 0};
  ports.queued[0x109] = {200, 0, 199, 0};
  Pm515 board(ports);
  EXPECT_EQ(board.pm515readc(kBase, 0), 0);
  EXPECT_EQ(board.pm515readc(kBase, 1), 0);
  EXPECT_EQ(board.pm515readc(kBase, 0), 10);
  EXPECT_EQ(board.pm515readc(kBase, 1), 200);
}

TEST(Pm515Obit, ChangesOneBitOfTheShadowAndWritesTheWord) {
  FakePorts ports;
  Pm515 board(ports);
  board.pm515obit(kBase, 2, 1);
  board.pm515obit(kBase, 0, 1);
  board.pm515obit(kBase, 2, 0);
  EXPECT_EQ(board.iovalue, 0x0001);
  const std::vector<PortAccess> expected = {
      {PortAccess::kOutw, 0x106, 0x0004},
      {PortAccess::kOutw, 0x106, 0x0005},
      {PortAccess::kOutw, 0x106, 0x0001},
  };
  EXPECT_EQ(ports.log, expected);
}

TEST(Pm515Obit, KeepsOtherBitsEvenAfterAWholeWordWrite) {
  FakePorts ports;
  Pm515 board(ports);
  board.pm515obit(kBase, 15, 1);
  board.pm515ow(kBase, 0x00F0);  // the shadow does not follow the word
  EXPECT_EQ(board.iovalue, 0x8000);
  board.pm515obit(kBase, 0, 1);
  EXPECT_EQ(ports.log.back(), (PortAccess{PortAccess::kOutw, 0x106, 0x8001}));
}

TEST(Pm515Ibit, ReadsOneBitOfTheInputWord) {
  FakePorts ports;
  ports.constant[0x106] = 0x8005;
  Pm515 board(ports);
  EXPECT_EQ(board.pm515ibit(kBase, 0), 1);
  EXPECT_EQ(board.pm515ibit(kBase, 1), 0);
  EXPECT_EQ(board.pm515ibit(kBase, 2), 1);
  EXPECT_EQ(board.pm515ibit(kBase, 15), 1);
  EXPECT_EQ(board.pm515iw(kBase), 0x8005);
}

}  // namespace
}  // namespace kvr
