// SPDX-License-Identifier: MIT

// WITS level 0 packets: the grammar the sender writes and the reader that
// takes a stream apart again.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "wits/wits_packet.h"

namespace kvr::wits {
namespace {

// Checks the WITS text in both directions: builder calls chain and collect items that text()
// renders between the marks, and a reader turns such bytes back into items. A line is a four-digit
// code, two digits of record and two of item, with the value directly behind it, so 0105240315 is
// item 05 of record 01 with the date 240315. The builder drops a value it cannot send without
// reporting an error, so the tests look for its absence in items() or text(). The reader carries
// unfinished input from one feed() to the next, so the order of the calls matters.
TEST(WitsPacket, LinesOfCodeAndValueBetweenTheMarksEachEndedByCrLf) {
  PacketBuilder p;
  p.digits6(kDate01, 2024, 3, 15)
      .digits6(kTime01, 9, 5, 7)
      .number(kHoleDepth01, 1500.126, 2)
      .number(kHookload01, 80, 1);
  EXPECT_EQ(p.text(), "&&\r\n0105240315\r\n0106090507\r\n01101500.13\r\n011480.0\r\n!!\r\n");
}

TEST(WitsPacket, NumbersThatAreNotFiniteAreLeftOutAndNegativeZeroIsZero) {
  PacketBuilder p;
  // The sign must be judged after rounding: -0.04 at one decimal would otherwise print as -0.0.
  // Repeated codes are kept as separate lines in call order.
  p.number(kGas01, std::numeric_limits<double>::quiet_NaN(), 2)
      .number(kGas01, std::numeric_limits<double>::infinity(), 2)
      .number(kGas01, -std::numeric_limits<double>::infinity(), 2)
      .number(kWeightOnBit01, -0.04, 1)
      .number(kWeightOnBit01, -0.0, 0)
      .number(kWeightOnBit01, -12.34, 1);
  EXPECT_EQ(p.text(), "&&\r\n01160.0\r\n01160\r\n0116-12.3\r\n!!\r\n");
  EXPECT_EQ(p.text().find("nan"), std::string::npos);
}

// Each value as its item's dictionary type wants it: whole numbers for
// the short and long integers (rounded to the nearest, left out beyond the
// type's range), the decimals asked for where it is a number with a
// fraction, and text only in the text item.
TEST(WitsPacket, ValuesAreWrittenInTheirItemsDictionaryType) {
  struct Case {
    ItemCode code;
    double value;
    const char* sent;  // nullptr: left out
  };
  // The range applies to the rounded value: 32767.4 becomes 32767 and is sent, while 32767.6
  // becomes 32768 and is left out. Halves round away from zero, so -7.5 gives -8.
  const Case cases[] = {
      {kFlowOutPercent01, 61.7, "62"},
      {kFlowOutPercent02, 61.2, "61"},
      {kFlowOutPercent01, -0.4, "0"},
      {kFlowOutPercent01, -7.5, "-8"},
      {kFlowOutPercent01, 32767.4, "32767"},
      {kFlowOutPercent01, 32767.6, nullptr},
      {kFlowOutPercent01, -32768.4, "-32768"},
      {kFlowOutPercent01, 1e38, nullptr},
      {kActivity01, 7, "7"},
      {kSequence01, 2147483647.0, "2147483647"},
      {kSequence02, 2147483648.0, nullptr},
      {kSequence01, 1e38, nullptr},
      {kHoleDepth01, 1500.0, "1500.00"},
      {kWellId01, 12, nullptr},
  };
  for (const Case& c : cases) {
    PacketBuilder p;
    // Two decimals are asked for in every case; the integer items ignore them, and only the depth
    // shows them.
    p.number(c.code, c.value, 2);
    if (c.sent) {
      // An assertion, because the next line reads items()[0], which does not exist if the value
      // was dropped.
      ASSERT_EQ(p.items().size(), 1u) << c.code << " " << c.value;
      EXPECT_EQ(p.items()[0].value, c.sent) << c.code << " " << c.value;
    } else {
      EXPECT_TRUE(p.items().empty()) << c.code << " " << c.value << ": " << p.items()[0].value;
    }
  }
}

TEST(WitsPacket, TheWellIdentifierIsSixteenPrintableCharactersAtMost) {
  for (const std::string ok : {"KVR-1", "A", "KVR-1 East", "0123456789abcdef", "~!@#$%^&*()_+{}|"}) {
    PacketBuilder p;
    p.text_item(kWellId01, ok);
    EXPECT_EQ(p.text(), "&&\r\n0101" + ok + "\r\n!!\r\n") << ok;
  }
  // The second entry has 17 characters, one too many. The one with a line break would put a
  // closing mark inside the packet and end it early for a reader.
  for (const std::string bad : {"", "0123456789abcdefg", " KVR", "KVR ", "KVR\t1", "KVR\r\n!!", "井一", "K\x7f"}) {
    // The predicate and the builder must agree, so both are asked about each bad text.
    EXPECT_FALSE(fits_well_identifier(bad)) << bad;
    PacketBuilder p;
    p.text_item(kWellId02, bad);
    EXPECT_TRUE(p.items().empty()) << bad;
  }
  PacketBuilder p;
  p.text_item(kHoleDepth01, "KVR-1");  // not a text item
  EXPECT_TRUE(p.items().empty());
}

TEST(WitsPacket, AnEmptyPacketIsJustTheMarks) { EXPECT_EQ(PacketBuilder().text(), "&&\r\n!!\r\n"); }

TEST(WitsPacketReader, TakesPacketsInAnyPiecesAndWithEitherLineEnd) {
  const std::string stream = "&&\r\n0108100.00\r\n0110101.50\r\n!!\r\n&&\n0208100.10\n!!\n";
  // One-byte pieces split the marks, the codes and the CR LF pairs; the 49-byte stream in threes
  // ends with a piece of a single byte.
  for (size_t piece : {size_t{1}, size_t{3}, size_t{7}, stream.size()}) {
    // A new reader for each piece size, so that no state from the previous round can complete a
    // packet in this one.
    PacketReader reader;
    std::vector<PacketReader::Packet> got;
    for (size_t at = 0; at < stream.size(); at += piece)
      for (auto& p : reader.feed(std::string_view(stream).substr(at, piece))) got.push_back(std::move(p));
    ASSERT_EQ(got.size(), 2u) << "pieces of " << piece;
    ASSERT_EQ(got[0].items.size(), 2u);
    EXPECT_EQ(got[0].items[0].code, kBitDepth01);
    EXPECT_EQ(got[0].items[0].value, "100.00");
    EXPECT_EQ(got[0].items[1].value, "101.50");
    ASSERT_EQ(got[1].items.size(), 1u);
    EXPECT_EQ(got[1].items[0].code, kHoleDepth02);
  }
}

TEST(WitsPacketReader, SkipsWhatLiesOutsidePacketsAndKeepsBadItemLinesApart) {
  PacketReader reader;
  // The item line before the first mark is ignored, not counted as bad. Inside the packet, 0108
  // has no value and abcd12 no numeric code; neither costs the good line after them. A second
  // opening mark discards the packet still open.
  const auto got = reader.feed(
      "noise before\r\n0108 1.0\r\n&&\r\n0108\r\nabcd12\r\n01121.50\r\n!!\r\nafter\r\n"
      "&&\r\n0110 lost: the sender stopped here\r\n&&\r\n011020.00\r\n!!\r\n");
  ASSERT_EQ(got.size(), 2u);
  ASSERT_EQ(got[0].items.size(), 1u);
  EXPECT_EQ(got[0].items[0].code, kBlockPosition01);
  EXPECT_EQ(got[0].bad_lines, (std::vector<std::string>{"0108", "abcd12"}));
  ASSERT_EQ(got[1].items.size(), 1u);  // the packet that never ended is dropped
  EXPECT_EQ(got[1].items[0].value, "20.00");
}

TEST(WitsPacketReader, AnOverlongLineEndsItsPacketAndCostsNoMemory) {
  PacketReader reader;
  // The line has no end yet, so the reader must give up on it by length, not wait for the line
  // break.
  EXPECT_TRUE(reader.feed("&&\r\n0108" + std::string(100000, '9')).empty());
  EXPECT_TRUE(reader.feed("\r\n!!\r\n").empty());
  // The same reader must recover at the next opening mark.
  const auto got = reader.feed("&&\r\n01081.00\r\n!!\r\n");
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].items.size(), 1u);
}

TEST(WitsDictionary, NamesTheItemsOfRecordsOneAndTwo) {
  // The number is the record times 100 plus the item. One quantity can have different item numbers
  // in the two records, as hole depth does with 110 and 208.
  EXPECT_EQ(item_name(108), "Depth Bit (meas)");
  EXPECT_EQ(item_name(110), "Depth Hole (meas)");
  EXPECT_EQ(item_name(139), "Depth Returns (meas)");
  EXPECT_EQ(item_name(140), "Gas (avg)");
  EXPECT_EQ(item_name(208), "Depth Hole (meas)");
  EXPECT_EQ(item_name(227), "Corr. Drilling Exponent");
  // A number without an entry gives an empty name.
  EXPECT_EQ(item_name(146), "");
  EXPECT_EQ(item_name(301), "");
}

}  // namespace
}  // namespace kvr::wits
