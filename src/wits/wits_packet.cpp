// SPDX-License-Identifier: MIT

#include "wits/wits_packet.h"

#include <cmath>
#include <cstdio>
#include <optional>
#include <utility>

namespace kvr::wits {
namespace {

// No item line of a sender comes near this; the reader gives up on longer
// ones.
constexpr size_t kMaxLine = 256;

// Always four digits, as the reader expects: 108 becomes "0108".
std::string code_text(ItemCode code) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%04u", static_cast<unsigned>(code % 10000));
  return buf;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The range of a whole-number type; nullopt for the others.
std::optional<std::pair<double, double>> integer_range(ItemCode code) {
  // A code without a type counts as a float and so has no whole-number range.
  switch (item_type(code).value_or(ItemType::kFloat)) {
    case ItemType::kShort:
      return std::pair{-32768.0, 32767.0};
    case ItemType::kLong:
      return std::pair{-2147483648.0, 2147483647.0};
    case ItemType::kText:
    case ItemType::kFloat:
      break;
  }
  return std::nullopt;
}

}  // namespace

PacketBuilder& PacketBuilder::number(ItemCode code, double value, int decimals) {
  // A value that can't be written is left out without a message, and the chain of calls goes on.
  if (!std::isfinite(value) || item_type(code) == ItemType::kText) return *this;
  if (const auto range = integer_range(code)) {
    // Rounded before the range test: for a short, 32767.4 is sent as 32767, while 32767.6 becomes
    // 32768 and is left out.
    const double whole = std::round(value);
    if (whole < range->first || whole > range->second) return *this;
    items_.push_back({code, std::to_string(static_cast<long long>(whole))});
    return *this;
  }
  if (decimals < 0) decimals = 0;
  if (decimals > 6) decimals = 6;
  char buf[64];
  int n = std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
  // snprintf returns the length it needed, so a number too long for the buffer is dropped whole
  // instead of sent cut short.
  if (n <= 0 || static_cast<size_t>(n) >= sizeof buf) return *this;  // beyond any sensor's range
  std::string text(buf, static_cast<size_t>(n));
  // A small negative value can round to zero and keep its sign: -0.004 with two decimals gives
  // "-0.00", sent as "0.00".
  if (text.front() == '-' && text.find_first_not_of("-0.") == std::string::npos) text.erase(0, 1);
  items_.push_back({code, std::move(text)});
  return *this;
}

PacketBuilder& PacketBuilder::digits6(ItemCode code, int high, int middle, int low) {
  char buf[16];
  // Keeps the last two digits of each part, so 2024, 3, 7 gives "240307". Adding 100 brings a
  // negative remainder back into 0 to 99, which holds the width at six.
  std::snprintf(buf, sizeof buf, "%02d%02d%02d", (high % 100 + 100) % 100, (middle % 100 + 100) % 100,
                (low % 100 + 100) % 100);
  items_.push_back({code, buf});
  return *this;
}

PacketBuilder& PacketBuilder::text_item(ItemCode code, std::string_view value) {
  if (item_type(code) == ItemType::kText && fits_well_identifier(value)) items_.push_back({code, std::string(value)});
  return *this;
}

std::string PacketBuilder::text() const {
  std::string out = "&&\r\n";
  for (const Item& item : items_) out += code_text(item.code) + item.value + "\r\n";
  out += "!!\r\n";
  return out;
}

// The unfinished line and packet are kept between calls, so bytes may arrive cut at any point, and
// one call may complete several packets or none.
std::vector<PacketReader::Packet> PacketReader::feed(std::string_view bytes) {
  std::vector<Packet> done;
  for (char c : bytes) {
    if (c == '\n') {
      if (!line_too_long_) {
        if (!line_.empty() && line_.back() == '\r') line_.pop_back();
        take_line(line_, done);
      }
      line_.clear();
      line_too_long_ = false;
    } else if (!line_too_long_) {
      line_ += c;
      // An overlong line gives up its whole packet: the rest of the line is skipped, and later
      // lines are ignored until the next "&&".
      if (line_.size() > kMaxLine) {
        line_.clear();
        line_too_long_ = true;
        in_packet_ = false;
        current_ = {};
      }
    }
  }
  return done;
}

void PacketReader::take_line(std::string_view line, std::vector<Packet>& done) {
  if (line == "&&") {
    in_packet_ = true;
    // A new start inside an open packet discards the unfinished one, whose end was lost.
    current_ = {};
    return;
  }
  if (!in_packet_) return;
  if (line == "!!") {
    done.push_back(std::move(current_));
    current_ = {};
    in_packet_ = false;
    return;
  }
  // Needs at least one character after the code, so a bare "0108" is a bad line, as is an empty
  // one. "01081234.5" gives code 108 and value "1234.5".
  if (line.size() > 4 && is_digit(line[0]) && is_digit(line[1]) && is_digit(line[2]) && is_digit(line[3])) {
    const auto code =
        static_cast<ItemCode>((line[0] - '0') * 1000 + (line[1] - '0') * 100 + (line[2] - '0') * 10 + (line[3] - '0'));
    current_.items.push_back({code, std::string(line.substr(4))});
  } else {
    current_.bad_lines.emplace_back(line);
  }
}

}  // namespace kvr::wits
