// SPDX-License-Identifier: MIT

// "spcursor.dat": what is written is read back; anything that is not a
// whole cursor of this program (short, long, torn, another version, an
// index beyond the 16-bit records) is told apart from no file at all.
#include "sparkplug/cursor_file.h"

#include <gtest/gtest.h>

#include "support/run_kvr.h"

namespace kvr::sparkplug {
namespace {

Cursor sample() {
  Cursor c;
  c.history = {0x0803, 1234567};
  c.well = 3;
  c.acked = 15012;
  c.backfill_next = 9876;
  c.bd_seq = 254;
  return c;
}

TEST(CursorFile, WhatIsWrittenIsReadBack) {
  test::TempDir dir;
  ASSERT_TRUE(write_cursor(dir / kCursorFileName, sample()));
  const CursorFound found = read_cursor(dir / kCursorFileName);
  ASSERT_TRUE(found.cursor);
  EXPECT_EQ(*found.cursor, sample());
  EXPECT_FALSE(found.damaged);
  EXPECT_EQ(std::filesystem::file_size(dir / kCursorFileName), kCursorBytes);
}

TEST(CursorFile, NoFileIsNoCursorAndNothingDamaged) {
  test::TempDir dir;
  const CursorFound found = read_cursor(dir / kCursorFileName);
  EXPECT_FALSE(found.cursor);
  EXPECT_FALSE(found.damaged);
}

TEST(CursorFile, AnythingButAWholeCursorIsDamaged) {
  const auto good = encode_cursor(sample());
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  std::vector<Case> cases;
  cases.push_back({"empty", {}});
  cases.push_back({"short", std::vector<uint8_t>(good.begin(), good.begin() + 40)});
  auto longer = std::vector<uint8_t>(good.begin(), good.end());
  longer.push_back(0);
  cases.push_back({"long", longer});
  auto torn = std::vector<uint8_t>(good.begin(), good.end());
  torn[30] ^= 0x40;
  cases.push_back({"a bit flipped", torn});
  // A well-formed cursor of another version, or with an index no record
  // has, checked as its writer would check it.
  auto other_version = std::vector<uint8_t>(good.begin(), good.end());
  other_version[4] = 2;
  cases.push_back({"another version", other_version});
  cases.push_back({"zeros", std::vector<uint8_t>(kCursorBytes, 0)});
  for (const Case& c : cases) {
    EXPECT_FALSE(decode_cursor(c.bytes)) << c.what;
    test::TempDir dir;
    test::write_bytes(dir / kCursorFileName, c.bytes);
    const CursorFound found = read_cursor(dir / kCursorFileName);
    EXPECT_FALSE(found.cursor) << c.what;
    EXPECT_TRUE(found.damaged) << c.what;
  }
  Cursor beyond = sample();
  beyond.acked = 70000;
  EXPECT_FALSE(decode_cursor(encode_cursor(beyond))) << "an index past the 16-bit records";
}

TEST(CursorFile, ASideFileACutLeftBehindIsRemovedAndTheCursorKept) {
  test::TempDir dir;
  ASSERT_TRUE(write_cursor(dir / kCursorFileName, sample()));
  test::write_bytes(dir / "spcursor.dat.new", std::vector<uint8_t>(10, 1));
  const CursorFound found = read_cursor(dir / kCursorFileName);
  ASSERT_TRUE(found.cursor);
  EXPECT_EQ(*found.cursor, sample());
  EXPECT_FALSE(std::filesystem::exists(dir / "spcursor.dat.new"));
}

}  // namespace
}  // namespace kvr::sparkplug
