// SPDX-License-Identifier: MIT

// WITS level 0 packets: "&&", one line per item (the four-digit record and
// item number, then the value, with nothing between), "!!", every line
// ended by CR LF. Building them for the sender, and reading them back out
// of a byte stream for the receiving check tool.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "wits/wits_dictionary.h"

namespace kvr::wits {

struct Item {
  ItemCode code = 0;
  std::string value;
};

// Collects the items of one packet.
class PacketBuilder {
 public:
  // A number written as the dictionary types the item: with `decimals`
  // places where it is a number with a fraction (as is an item the
  // dictionary does not hold), the nearest whole number where it is a short
  // or a long integer; such a number beyond the type's range is left out
  // (no reading is that large). A value that is not a finite number (NaN,
  // infinity) is left out of the packet: receivers read "nan" as garbage or
  // as a real zero. Negative zero is sent as zero. A text item takes no
  // number.
  PacketBuilder& number(ItemCode code, double value, int decimals);
  // Six digits of a date (YYMMDD) or time (HHMMSS), as the dictionary's
  // date and time items (long integers) want them.
  PacketBuilder& digits6(ItemCode code, int high, int middle, int low);
  // The text of the text item `code` (the well identifier); left out unless
  // it fits one (fits_well_identifier).
  PacketBuilder& text_item(ItemCode code, std::string_view value);

  const std::vector<Item>& items() const { return items_; }
  // The packet: "&&\r\n", the item lines, "!!\r\n".
  std::string text() const;

 private:
  std::vector<Item> items_;
};

// Takes a byte stream in whatever pieces it arrives and hands back the
// whole packets in it. Lines may end in CR LF or LF alone; lines outside a
// packet are skipped, and a packet whose end never came is dropped when
// the next one starts. An over-long line (no receiver sends one) ends the
// packet it is in, so a stream of garbage cannot grow the reader.
class PacketReader {
 public:
  struct Packet {
    std::vector<Item> items;
    // Item lines that are not four digits and a value.
    std::vector<std::string> bad_lines;
  };

  std::vector<Packet> feed(std::string_view bytes);

 private:
  void take_line(std::string_view line, std::vector<Packet>& done);

  std::string line_;
  bool in_packet_ = false;
  bool line_too_long_ = false;
  Packet current_;
};

}  // namespace kvr::wits
