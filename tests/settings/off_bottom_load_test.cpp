// SPDX-License-Identifier: MIT

// "xzload.dat": the string weight kept across restarts.
#include "settings/off_bottom_load.h"

#include <gtest/gtest.h>

#include <cmath>

#include "shared/le_bytes.h"
#include "support/run_kvr.h"

namespace kvr {
namespace {

// Stores a string weight, reads it back and checks the four bytes on disk, then tries contents
// that hold no usable weight.
std::vector<uint8_t> float_bytes(float v) {
  std::vector<uint8_t> b(4);
  le::put_f32(b.data(), v);
  return b;
}

TEST(OffBottomLoadFile, StoredWhenItChangesAndReadBack) {
  test::TempDir dir;
  OffBottomLoadFile file(dir.path());
  EXPECT_FALSE(file.load()) << "missing";
  EXPECT_TRUE(file.store(1234.5f));
  EXPECT_EQ(test::read_bytes(dir / "xzload.dat"), float_bytes(1234.5f));
  // Changing the file behind the object's back makes a second write visible: 1.0 would turn back
  // into 1234.5.
  test::write_bytes(dir / "xzload.dat", float_bytes(1.0f));
  file.store(1234.5f);  // unchanged since it was stored: not written again
  EXPECT_EQ(test::read_bytes(dir / "xzload.dat"), float_bytes(1.0f));
  EXPECT_FALSE(file.store(NAN));  // no string weight
  EXPECT_EQ(test::read_bytes(dir / "xzload.dat"), float_bytes(1.0f));
  // A new object has stored nothing yet, so its 1.0 can only come from the file.
  EXPECT_EQ(OffBottomLoadFile(dir.path()).load(), 1.0f);
}

TEST(OffBottomLoadFile, AWriteTheDiskRefusesIsToldToTheCaller) {
  test::TempDir dir;
  EXPECT_FALSE(OffBottomLoadFile(dir / "no such directory").store(1234.5f));
}

TEST(OffBottomLoadFile, ShortOrNonFiniteContentsAreNoStringWeight) {
  // Three bytes are one short of a float; the other two have the full length but are not finite.
  for (const std::vector<uint8_t>& bytes : {std::vector<uint8_t>{1, 2, 3}, float_bytes(INFINITY), float_bytes(NAN)}) {
    test::TempDir dir;
    test::write_bytes(dir / "xzload.dat", bytes);
    EXPECT_FALSE(OffBottomLoadFile(dir.path()).load());
  }
}

}  // namespace
}  // namespace kvr
