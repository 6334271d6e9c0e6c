// SPDX-License-Identifier: MIT

#include "wits/wits_dictionary.h"

#include <array>

namespace kvr::wits {
namespace {

// Answers questions about WITS items from one constant table: an item's name, its type, and
// whether a text can serve as the well identifier. Both item lookups go through find(), and a code
// outside the table comes back as an empty name or no type rather than as an error. The types
// steer PacketBuilder, which picks whole numbers, decimals or text by them, so changing a type
// here changes what is sent. Nothing is modified at run time, so calls may come in any order.
struct Entry {
  ItemCode code;
  ItemType type;
  std::string_view name;
};

// Items of records 01 and 02, their types and names, as the Wellsite
// Information Transfer Specification (WITS, the IADC's rig-site data
// exchange format) lists them in its pre-defined records "General
// Time-Based" and "Drilling - Depth Based"; taken from the public WITS
// dictionary of github.com/mwdstd/mwdstdwits (src/wits-dictionary.ts). The
// spare items this instrument fills carry its own names after the
// dictionary's.
constexpr std::array<Entry, 81> kItems = {{
    {101, ItemType::kText, "Well Identifier"},
    {102, ItemType::kShort, "Sidetrack/Hole Sect No."},
    {103, ItemType::kShort, "Record Identifier"},
    {104, ItemType::kLong, "Sequence Identifier"},
    {105, ItemType::kLong, "Date"},
    {106, ItemType::kLong, "Time"},
    {107, ItemType::kShort, "Activity Code"},
    {108, ItemType::kFloat, "Depth Bit (meas)"},
    {109, ItemType::kFloat, "Depth Bit (vert)"},
    {110, ItemType::kFloat, "Depth Hole (meas)"},
    {111, ItemType::kFloat, "Depth Hole (vert)"},
    {112, ItemType::kFloat, "Block Position"},
    {113, ItemType::kFloat, "Rate of Penetration (avg)"},
    {114, ItemType::kFloat, "Hookload (avg)"},
    {115, ItemType::kFloat, "Hookload (max)"},
    {116, ItemType::kFloat, "Weight-on-Bit (surf,avg)"},
    {117, ItemType::kFloat, "Weight-on-Bit (surf,max)"},
    {118, ItemType::kFloat, "Rotary Torque (surf,avg)"},
    {119, ItemType::kFloat, "Rotary Torque (surf,max)"},
    {120, ItemType::kShort, "Rotary Speed (surf,avg)"},
    {121, ItemType::kFloat, "Standpipe Pressure (avg)"},
    {122, ItemType::kFloat, "Casing (Choke) Pressure"},
    {123, ItemType::kShort, "Pump Stroke Rate #1"},
    {124, ItemType::kShort, "Pump Stroke Rate #2"},
    {125, ItemType::kShort, "Pump Stroke Rate #3"},
    {126, ItemType::kFloat, "Tank Volume (active)"},
    {127, ItemType::kFloat, "Tank Volume Change (act)"},
    {128, ItemType::kShort, "Mud Flow Out %"},
    {129, ItemType::kFloat, "Mud Flow Out (avg)"},
    {130, ItemType::kFloat, "Mud Flow In (avg)"},
    {131, ItemType::kFloat, "Mud Density Out (avg)"},
    {132, ItemType::kFloat, "Mud Density In (avg)"},
    {133, ItemType::kFloat, "Mud Temperature Out (avg)"},
    {134, ItemType::kFloat, "Mud Temperature In (avg)"},
    {135, ItemType::kFloat, "Mud Conductivity Out (avg)"},
    {136, ItemType::kFloat, "Mud Conductivity In (avg)"},
    {137, ItemType::kLong, "Pump Stroke Count (cum)"},
    {138, ItemType::kShort, "Lag Strokes"},
    {139, ItemType::kFloat, "Depth Returns (meas)"},
    {140, ItemType::kFloat, "Gas (avg)"},
    {141, ItemType::kFloat, "< SPARE 1 >"},
    {142, ItemType::kFloat, "< SPARE 2 >"},
    {143, ItemType::kFloat, "< SPARE 3 >"},
    {144, ItemType::kFloat, "< SPARE 4 >"},
    {145, ItemType::kFloat, "< SPARE 5 >"},
    {201, ItemType::kText, "Well Identifier"},
    {202, ItemType::kShort, "Sidetrack/Hole Sect No."},
    {203, ItemType::kShort, "Record Identifier"},
    {204, ItemType::kLong, "Sequence Identifier"},
    {205, ItemType::kLong, "Date"},
    {206, ItemType::kLong, "Time"},
    {207, ItemType::kShort, "Activity Code"},
    {208, ItemType::kFloat, "Depth Hole (meas)"},
    {209, ItemType::kFloat, "Depth Hole (vert)"},
    {210, ItemType::kFloat, "Rate of Penetration (avg)"},
    {211, ItemType::kFloat, "Weight-on-Bit (surf,avg)"},
    {212, ItemType::kFloat, "Hookload (avg)"},
    {213, ItemType::kFloat, "Standpipe Pressure (avg)"},
    {214, ItemType::kFloat, "Rotary Torque (surf,avg)"},
    {215, ItemType::kShort, "Rotary Speed (surf,avg)"},
    {216, ItemType::kLong, "Bit Revolutions (cum)"},
    {217, ItemType::kFloat, "Mud Density In (avg)"},
    {218, ItemType::kFloat, "ECD at Total Depth"},
    {219, ItemType::kFloat, "Mud Flow In (avg)"},
    {220, ItemType::kFloat, "Mud Flow Out (avg)"},
    {221, ItemType::kShort, "Mud Flow Out %"},
    {222, ItemType::kFloat, "Tank Volume (active)"},
    {223, ItemType::kFloat, "Cost/Distance (inst)"},
    {224, ItemType::kFloat, "Cost/Distance (cum)"},
    {225, ItemType::kFloat, "Bit Drilled Time"},
    {226, ItemType::kFloat, "Bit Drilled Distance"},
    {227, ItemType::kFloat, "Corr. Drilling Exponent"},
    {228, ItemType::kFloat, "< SPARE 1 > drilling time of the 0.1 m"},
    {229, ItemType::kFloat, "< SPARE 2 > gas peak of the 0.1 m"},
    {230, ItemType::kFloat, "< SPARE 3 > lag (returns) depth"},
    {231, ItemType::kFloat, "< SPARE 4 >"},
    {232, ItemType::kFloat, "< SPARE 5 >"},
    {233, ItemType::kFloat, "< SPARE 6 >"},
    {234, ItemType::kFloat, "< SPARE 7 >"},
    {235, ItemType::kFloat, "< SPARE 8 >"},
    {236, ItemType::kFloat, "< SPARE 9 >"},
}};

// Goes through the table from the front, so the order of the entries doesn't matter, but of two
// with the same code the second would never be found. The pointer leads into the constant table
// and stays valid for the whole run. The array's size has to follow the entries: a number larger
// than the list would leave zeroed entries at the end, which code 0 would then match.
const Entry* find(ItemCode code) {
  for (const Entry& e : kItems)
    if (e.code == code) return &e;
  return nullptr;
}

}  // namespace

// The view points at a string literal in the table, so callers may keep it without copying. Codes
// between the records are unknown too: 145 has a name, 146 has none, and the next is 201.
std::string_view item_name(ItemCode code) {
  const Entry* e = find(code);
  return e ? e->name : std::string_view{};
}

bool fits_well_identifier(std::string_view text) {
  // The empty test has to come first, since front() and back() may not be called on an empty view.
  // The length is counted in bytes, which equals characters once the loop below has let only ASCII
  // through: 16 pass, 17 do not.
  if (text.empty() || text.size() > kWellIdentifierLength || text.front() == ' ' || text.back() == ' ') return false;
  // Bytes of 0x80 and above are refused whether char is signed or not: signed they are negative
  // and fall below the space, unsigned they lie above '~'. Carriage return and line feed are
  // refused as control characters; inside a value they would end the item's line early and break
  // the packet's framing.
  for (char c : text)
    if (c < ' ' || c > '~') return false;
  return true;
}

std::optional<ItemType> item_type(ItemCode code) {
  const Entry* e = find(code);
  // An unknown code is kept apart from a float item here, and it is for the caller to decide what
  // it means: PacketBuilder writes a number under such a code as a float, but leaves a text out.
  if (!e) return std::nullopt;
  return e->type;
}

}  // namespace kvr::wits
