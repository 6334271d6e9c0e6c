// SPDX-License-Identifier: MIT

// The beeper through the computer's speakers, as the emulated board's
// output bit 2 drives it: kvr in its SDL window on an X server (Xvfb), with
// SDL's disk audio driver as the sound device, which writes every sample
// it plays to a file as time goes by. The start-up self-test sets the bit
// for two seconds when the beep switch is on; the tone must last as long.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "platform/sdl_display.h"
#include "support/run_kvr.h"
#include "support/window/x_server.h"

namespace kvr::test {
namespace {

constexpr double kRate = 22050.0;  // the instrument's sound: 16-bit mono samples, 22050 a second

TEST(Beeper, SoundsForAsLongAsItsOutputBitIsSet) {
  XServer x(640, 480);
  if (!x.failure().empty()) GTEST_SKIP() << "no X server for the window: " << x.failure();
  TempDir dir;
  ASSERT_EQ(run_program(dir.path(), KVR_BINARY, {"--write-demo-setup"}).status, 0);
  // The beep switch on (status bit 4 of CMOS byte 119, which keeps its mark).
  std::vector<uint8_t> cmos = read_bytes(dir / "cmos.bin");
  ASSERT_EQ(cmos.size(), 128u);
  cmos[119] |= 0x80 | 0x10;
  write_bytes(dir / "cmos.bin", cmos);
  std::ofstream(dir / "run.txt") << "5 end\n";

  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", (dir / "sound.raw").c_str(), 1);
  ignore_system_library_leaks();
  // The system clock: the self-test's two seconds are two seconds of sound.
  Child kvr(dir.path(), {KVR_BINARY, "--display", "sdl", "--rig", "none", "--script", "run.txt"});
  const auto status = kvr.wait(60);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  ASSERT_TRUE(status.has_value());
  ASSERT_EQ(*status, 0);

  const std::vector<uint8_t> bytes = read_bytes(dir / "sound.raw");
  std::vector<int16_t> samples(bytes.size() / 2);
  // Little-endian, as the disk driver writes the device's own format.
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
  size_t first = samples.size(), last = 0;
  for (size_t i = 0; i < samples.size(); ++i) {
    if (samples[i] == 0) continue;
    first = std::min(first, i);
    last = i;
  }
  ASSERT_LT(first, samples.size()) << "no sound at all in " << samples.size() << " samples";
  const double span = static_cast<double>(last + 1 - first) / kRate;
  EXPECT_NEAR(span, 2.0, 0.1) << "seconds of tone";
  // One tone all through: a square wave of the beeper's pitch, without a gap.
  long changes = 0, silent = 0;
  for (size_t i = first + 1; i <= last; ++i) {
    changes += (samples[i] > 0) != (samples[i - 1] > 0);
    silent += samples[i] == 0;
  }
  EXPECT_EQ(silent, 0);
  EXPECT_NEAR(static_cast<double>(changes) / span, 2.0 * SdlDisplay::kBeeperHz, 0.05 * 2 * SdlDisplay::kBeeperHz);
  // And silence after it, until the program ended some three seconds later.
  EXPECT_GT(static_cast<double>(samples.size() - 1 - last) / kRate, 2.0);
}

}  // namespace
}  // namespace kvr::test
